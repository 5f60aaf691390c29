// Costs of the drawing layer that the render engine pays per output frame, so its caching
// decisions can be made on numbers:
//
// - CompositePatch: source-over of a 918×300 overlay patch (the widest card) onto a 1080×1920
//   frame, i.e. what every active cached overlay costs per frame. "FullFrame" composites a
//   whole 1080×1920 transparent overlay image instead (the literal one-image-per-overlay way),
//   "Opacity" the patch at a uniform opacity (a fading label drawn once).
// - CaptionLayoutAndDraw: one two-line caption as the caption overlay draws it: shrink to fit
//   (up to eight layouts), the final layout, then outline pass with a blurred shadow and fill
//   pass into a caption-sized patch. "Latin" and "Chinese" texts. "LayoutOnly" stops after the
//   layouts.
// - TitleCard: the title card's box with its 32-px blurred shadow, strip and text, into a patch.
//
// Frame pixels per second are comparable with the encoder's: 30 fps needs < 33 ms per frame for
// everything together.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/FontCatalog.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ShrinkToFit.h"
#include "Platform/Graphics/TextLayout.h"

namespace {

using namespace kelvara::platform::graphics;

constexpr int W = 1080, H = 1920;

Canvas opaqueFrame() {
  Canvas frame(W, H);
  GraphicsContext c(frame);
  c.fillAll(Color{0.3, 0.35, 0.4, 1});
  return frame;
}

Canvas cardPatch() {
  Canvas patch(918, 300);
  GraphicsContext c(patch);
  c.fill(RoundedRect{Rect{0, 0, 918, 300}, 24}, Color::white(242.0 / 255));
  return patch;
}

void BM_CompositePatch(benchmark::State& state) {
  Canvas frame = opaqueFrame();
  const Canvas patch = cardPatch();
  for (auto _ : state) {
    frame.compositeOver(patch, 81, 120);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompositePatch)->Unit(benchmark::kMicrosecond);

void BM_CompositePatchOpacity(benchmark::State& state) {
  Canvas frame = opaqueFrame();
  const Canvas patch = cardPatch();
  for (auto _ : state) {
    frame.compositeOver(patch, 81, 120, 0.6);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_CompositePatchOpacity)->Unit(benchmark::kMicrosecond);

void BM_CompositeFullFrame(benchmark::State& state) {
  Canvas frame = opaqueFrame();
  Canvas overlay(W, H);
  overlay.compositeOver(cardPatch(), 81, 120);
  for (auto _ : state) {
    frame.compositeOver(overlay, 0, 0);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_CompositeFullFrame)->Unit(benchmark::kMicrosecond);

struct CaptionCase {
  const char* text;
  const char* font;
  const char* language;
  LineBreakMode wrap;
};

const CaptionCase kLatin{"And that is exactly why nobody ever tells you this one simple thing", "Helvetica-Bold", "en",
                         LineBreakMode::byWordWrapping};
const CaptionCase kChinese{"这就是为什么没有人告诉你这件事情的真正原因和背后的故事", "PingFangSC-Semibold", "zh-Hans",
                           LineBreakMode::byCharWrapping};

AttributedText captionText(const CaptionCase& c) {
  AttributedText t;
  t.text = c.text;
  t.font = FontCatalog::shared().resolve(c.font, c.font);
  t.color = Color::white();
  t.languageTag = c.language;
  t.paragraph = ParagraphStyle{c.wrap, TextAlignment::center, 0};
  const auto at = t.text.find(c.wrap == LineBreakMode::byWordWrapping ? "exactly" : "没有人");
  t.colorRanges.push_back(ColorRange{at, at + (c.wrap == LineBreakMode::byWordWrapping ? 7 : 9), Color{1, 0.78, 0.1, 1}});
  return t;
}

void captionLayoutAndDraw(benchmark::State& state, const CaptionCase& c, bool draw) {
  const double width = 0.9 * W - 48;
  AttributedText t = captionText(c);
  Canvas patch(W, 400);  // the caption's band at the bottom of the frame
  const FrameRegion region{0, H - 400, H};
  for (auto _ : state) {
    t.fontSize = shrinkTextToFit(t, 52, width, 2 * 1.4);
    const TextLayout layout(t, TextConstraints{width, t.fontSize * 2 * 1.4});
    if (draw) {
      patch.clear();
      const Size s = layout.suggestedSize();
      const Rect box{(W - (std::ceil(s.width) + 48)) / 2, 110, std::ceil(s.width) + 48, std::ceil(s.height) + 32};
      const Rect textRect{box.x + 24, box.y + 16, s.width, s.height};
      GraphicsContext g(patch, region);
      g.setShadow(Shadow{0, -2, 5, Color::black(0.5)});
      g.strokeText(layout, textRect, 0.24 * t.fontSize, Color::black());
      g.clearShadow();
      g.drawText(layout, textRect);
    }
    benchmark::DoNotOptimize(patch.data());
  }
}

void BM_CaptionLayoutAndDraw_Latin(benchmark::State& state) { captionLayoutAndDraw(state, kLatin, true); }
void BM_CaptionLayoutAndDraw_Chinese(benchmark::State& state) { captionLayoutAndDraw(state, kChinese, true); }
void BM_CaptionLayoutOnly_Latin(benchmark::State& state) { captionLayoutAndDraw(state, kLatin, false); }
void BM_CaptionLayoutOnly_Chinese(benchmark::State& state) { captionLayoutAndDraw(state, kChinese, false); }
BENCHMARK(BM_CaptionLayoutAndDraw_Latin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionLayoutAndDraw_Chinese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionLayoutOnly_Latin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionLayoutOnly_Chinese)->Unit(benchmark::kMillisecond);

void BM_TitleCard(benchmark::State& state) {
  AttributedText t;
  t.text = "The one habit that changed how I work";
  t.font = FontCatalog::shared().resolve("Helvetica-Bold", "Helvetica-Bold");
  t.color = Color::fromBytes(0x0B, 0x0B, 0x0B);
  t.paragraph = ParagraphStyle{LineBreakMode::byWordWrapping, TextAlignment::center, 1.15};
  Canvas patch(W, 500);
  const FrameRegion region{0, 0, H};
  for (auto _ : state) {
    patch.clear();
    const double limit = 0.85 * W - 72;
    t.fontSize = shrinkTextToFit(t, 46, limit, 2 * 1.15);
    const TextLayout layout(t, TextConstraints{limit, t.fontSize * 2 * 1.15});
    const Size s = layout.suggestedSize();
    const double w = std::min(0.85 * W, 72 + std::ceil(s.width));
    const double h = 48 + std::min(t.fontSize * 2 * 1.15, std::ceil(s.height));
    const Rect card{(W - w) / 2, H - 120 - h, w, h};
    GraphicsContext g(patch, region);
    g.save();
    g.setShadow(Shadow{0, -8, 32, Color::black(0.25)});
    g.fill(RoundedRect{card, 24}, Color::white(242.0 / 255));
    g.restore();
    g.save();
    g.clip(RoundedRect{card, 24});
    g.fill(Rect{card.x, card.maxY() - 8, w, 8}, Color{0.98, 0.36, 0.22, 1});
    g.restore();
    g.drawText(layout, Rect{card.x + 36, card.y + 24, s.width, s.height});
    benchmark::DoNotOptimize(patch.data());
  }
}
BENCHMARK(BM_TitleCard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
