// What the render engine's overlays cost per output frame, with their caches warm (each state
// drawn once per clip) and cold (a caption state drawn for the first time):
//
// - FrameOverlays: one frame's overlays as a clip shows them most of the time: a title card (or
//   a template card), a boldWord caption with its spoken word marked, a watermark. The frame
//   times walk through the caption's words, so the marked word changes; after the first pass
//   every state is cached and a frame costs only the patches' compositing.
// - ColdOpenOverlays: a cold-open frame: vignette, letterbox bars, cold-open caption and the
//   "Coming up" label, plus the flash at the cut.
// - CaptionStateCold: a caption drawn for the first time (layout, fit search, outline pass with
//   a blurred shadow, fill pass, into a patch): what a change of marked word costs once.
//
// 30 fps needs everything of a frame (decode, crop, overlays, encode) under 33 ms.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/ColdOpenCaptionOverlay.h"
#include "RenderEngine/Overlays/ContextLabelOverlay.h"
#include "RenderEngine/Overlays/FlashTransitionOverlay.h"
#include "RenderEngine/Overlays/LetterboxBarsOverlay.h"
#include "RenderEngine/Overlays/SubtitleOverlay.h"
#include "RenderEngine/Overlays/TaglineCardOverlay.h"
#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "RenderEngine/Overlays/VignetteOverlay.h"
#include "RenderEngine/Overlays/WatermarkOverlay.h"
#include "RenderEngine/Styles/CardTemplate.h"
#include "RenderEngine/Styles/HexColor.h"
#include "RenderEngine/Styles/TextStyle.h"

namespace {

using namespace kelvara;
using platform::MediaTime;
using platform::graphics::Canvas;
using platform::graphics::Color;

constexpr int W = 1080, H = 1920;
const Color kGold = cgColor("#FFD700");

Canvas videoFrame() {
  Canvas frame(W, H);
  platform::graphics::GraphicsContext c(frame);
  c.fillAll(Color{0.3, 0.35, 0.4, 1});
  return frame;
}

MediaTime frameTime(std::int64_t n) { return MediaTime(20 * n, 600); }

std::shared_ptr<const SubtitleOverlay> boldWordCaption(double start, double end) {
  const TextStyle s = TextStyle::captionPreset(CaptionStylePreset::boldWord, ContentLanguage::english);
  const std::vector<std::string> words{"And", "that", "is", "exactly", "why", "nobody", "ever", "tells", "you", "this"};
  std::vector<CaptionWordWindow> windows;
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const double from = start + (end - start) * double(i) / double(words.size());
    windows.push_back({words[i], from, start + (end - start) * double(i + 1) / double(words.size())});
    text += (i ? " " : "") + words[i];
  }
  return std::make_shared<const SubtitleOverlay>(SubtitleOverlay::Fields{
      .text = text, .fontSize = s.fontSize, .fontName = s.fontName, .fallbackFontName = s.fontName, .languageTag = "en",
      .textColor = cgColor(s.textColorHex), .containerColor = cgColor(s.containerColorHex), .cornerRadius = s.cornerRadius,
      .maxLines = s.maxLines, .bottomMargin = s.bottomMargin, .renderMode = s.renderMode, .uppercase = s.uppercase,
      .entrance = s.entrance, .accentColor = kGold, .wordWindows = windows, .segmentStart = start,
      .outlineColor = cgColor(s.outlineColorHex), .outlineWidthPercent = s.outlineWidthPercent, .shadowColor = cgColor(s.shadowColorHex),
      .shadowBlur = s.shadowBlur, .shadowOffsetY = s.shadowOffsetY});
}

OverlayPointer titleCard() {
  TitleCardOverlay::Fields f;
  f.text = "The one habit that changed how I work";
  f.accentColor = kGold;
  f.fontName = f.fallbackFontName = "Helvetica-Bold";
  return std::make_shared<const TitleCardOverlay>(f);
}

OverlayPointer coverCard() {
  const CardTemplate t = CardTemplate::templateFor(TaglineCardStylePreset::coverCardTopSafe, "#FFD700");
  return std::make_shared<const TaglineCardOverlay>(TaglineCardOverlay::Fields{
      .text = "The one habit that changed how I work", .fontSize = t.fontSize, .fontName = "Helvetica-Bold",
      .fallbackFontName = "Helvetica-Bold", .textColor = cgColor(t.textColorHex), .backgroundColor = cgColor(t.backgroundColorHex),
      .borderColor = std::nullopt, .borderWidth = 0, .cornerRadius = t.cornerRadius, .topMargin = t.topMargin});
}

OverlayPointer watermark() {
  return std::make_shared<const WatermarkOverlay>(WatermarkOverlay::Fields{
      .text = "@kelvara", .fontSize = 24, .textColor = Color::white(), .opacity = 0.6,
      .position = WatermarkOverlay::WatermarkPosition::bottomRight});
}

void compositeFrames(benchmark::State& state, const std::vector<OverlayPointer>& overlays, std::int64_t firstFrame, std::int64_t frames) {
  const Canvas background = videoFrame();
  Canvas frame = background.clone();
  for (std::int64_t n = 0; n < frames; ++n)  // warm every state once
    for (const auto& o : overlays) o->composite(frameTime(firstFrame + n), frame);
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(frame.data(), background.data(), static_cast<std::size_t>(frame.bytesPerRow()) * H);
    state.ResumeTiming();
    for (const auto& o : overlays) o->composite(frameTime(firstFrame + n), frame);
    n = (n + 1) % frames;
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameOverlays_TitleCard(benchmark::State& state) {
  compositeFrames(state, {titleCard(), boldWordCaption(0, 3), watermark()}, 0, 90);
}
void BM_FrameOverlays_CoverCard(benchmark::State& state) {
  compositeFrames(state, {coverCard(), boldWordCaption(0, 3), watermark()}, 0, 90);
}
BENCHMARK(BM_FrameOverlays_TitleCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOverlays_CoverCard)->Unit(benchmark::kMicrosecond);

void BM_ColdOpenOverlays(benchmark::State& state) {
  const MediaTime end = frameTime(75);
  compositeFrames(state,
                  {std::make_shared<const VignetteOverlay>(VignetteOverlay::Fields{MediaTime(0, 600), end, 30}),
                   std::make_shared<const LetterboxBarsOverlay>(LetterboxBarsOverlay::Fields{MediaTime(0, 600), end, 30}),
                   std::make_shared<const ColdOpenCaptionOverlay>(
                       ColdOpenCaptionOverlay::Fields{"The one habit that changed how I work", kGold, "Helvetica-Bold", "Helvetica-Bold"}),
                   std::make_shared<const ContextLabelOverlay>(ContextLabelOverlay::Fields{"Coming up", kGold, MediaTime(0, 600), end, 30,
                                                                                           "Helvetica-Bold", "Helvetica-Bold"}),
                   std::make_shared<const FlashTransitionOverlay>(FlashTransitionOverlay::Fields{end, 30})},
                  0, 75);
}
BENCHMARK(BM_ColdOpenOverlays)->Unit(benchmark::kMicrosecond);

void BM_CaptionStateCold(benchmark::State& state) {
  Canvas frame = videoFrame();
  for (auto _ : state) {
    const auto caption = boldWordCaption(0, 3);  // a new overlay: nothing cached
    caption->composite(frameTime(40), frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptionStateCold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
