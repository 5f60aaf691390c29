// Writes rendered samples for a person to look at (crisp text, CJK glyphs, soft shadows) when
// KELVARA_GRAPHICS_SAMPLES_DIR is set; skipped otherwise. The drawing follows the caption and
// card layouts the render engine uses, so the samples show what clips will look like.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/Graphics/FontCatalog.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ImageFiles.h"
#include "Platform/Graphics/ShrinkToFit.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Graphics/tests/GraphicsTestSupport.h"

using namespace kelvara::platform::graphics;
using namespace kelvara::graphics_test;

namespace {

constexpr int W = 1080, H = 1920;

void background(GraphicsContext& c) {
  c.fillAll(LinearGradient{Point{0, 0}, Point{W, H}, {{0, Color{0.25, 0.32, 0.38, 1}}, {1, Color{0.75, 0.62, 0.50, 1}}}});
  // Radius 300 is half the width of 600, so the ends are half circles joined by 100 of straight
  // side.
  c.fill(RoundedRect{Rect{240, 700, 600, 700}, 300}, Color{0.85, 0.72, 0.62, 1});  // a "face"
}

/// A caption line in the boldWord / minimal style: outlined, shadowed, one word in the accent.
void caption(GraphicsContext& c, const std::string& line, const std::string& marked, const char* font, const char* language, bool cjk,
             double size, double bottom, double outlinePercent, bool box) {
  AttributedText t;
  t.text = line;
  t.font = FontCatalog::shared().resolve(font, font);
  t.color = Color::white();
  t.languageTag = language;
  // Character wrapping lets CJK lines break where there is no space; multiple 0 keeps the face's
  // own line pitch.
  t.paragraph = ParagraphStyle{cjk ? LineBreakMode::byCharWrapping : LineBreakMode::byWordWrapping, TextAlignment::center, 0};
  if (!marked.empty()) {
    const auto at = line.find(marked);
    // Offsets are bytes, end exclusive, and only the first match is coloured: "exactly" in the
    // English line gives 12 to 19. An absent word leaves the line plain. TextLayout throws on a
    // range that splits a character.
    if (at != std::string::npos) t.colorRanges.push_back(ColorRange{at, at + marked.size(), Color{1.0, 0.78, 0.1, 1}});
  }
  // The box's side padding comes off first, so text plus padding stays within 0.9 * W: 972 - 48 =
  // 924.
  const double width = 0.9 * W - 48;
  t.fontSize = shrinkTextToFit(t, size, width, 2 * 1.4);
  // The height budget follows the shrunk size, not the nominal one; text too long even at the 0.6
  // floor is cut to the lines that fit.
  const TextLayout layout(t, TextConstraints{width, t.fontSize * 2 * 1.4});
  const Size s = layout.suggestedSize();
  const Rect boxRect{(W - (std::ceil(s.width) + 48)) / 2, bottom, std::ceil(s.width) + 48, std::ceil(s.height) + 32};
  const Rect textRect{boxRect.x + 24, boxRect.y + 16, s.width, s.height};
  c.save();
  if (box) c.fill(RoundedRect{boxRect, 10}, Color::fromBytes(0x14, 0x14, 0x14));
  if (!box) c.setShadow(Shadow{0, -2, 5, Color::black(0.5)});
  // The fill drawn afterwards covers the inner half of the stroke: 24 percent of 52 is 12.48, of
  // which 6.24 shows. The shadow is cleared in between so that the fill casts none onto the
  // outline.
  c.strokeText(layout, textRect, outlinePercent / 100 * t.fontSize, Color::black());
  c.clearShadow();
  c.drawText(layout, textRect);
  c.restore();
}

void titleCard(GraphicsContext& c, const std::string& title, const char* font, const char* language, bool cjk) {
  AttributedText t;
  t.text = title;
  t.font = FontCatalog::shared().resolve(font, font);
  t.color = Color::fromBytes(0x0B, 0x0B, 0x0B);
  t.languageTag = language;
  t.paragraph = ParagraphStyle{cjk ? LineBreakMode::byCharWrapping : LineBreakMode::byWordWrapping, TextAlignment::center, 1.15};
  const double maxW = 0.85 * W, limit = maxW - 72;
  // Two Helvetica-Bold lines at 1.15 just fill this budget of 2.3 times the size.
  // PingFangSC-Semibold has a pitch of 1.4 * 1.15 = 1.61, so its title gets one line.
  t.fontSize = shrinkTextToFit(t, 46, limit, 2 * 1.15);
  const TextLayout layout(t, TextConstraints{limit, t.fontSize * 2 * 1.15});
  const Size s = layout.suggestedSize();
  const double w = std::min(maxW, 72 + std::ceil(s.width));
  const double h = 48 + std::min(t.fontSize * 2 * 1.15, std::ceil(s.height));
  // y grows upwards, so this leaves 120 free above the card's top edge.
  const Rect card{(W - w) / 2, H - 120 - h, w, h};
  // Save and restore confine the shadow to the card; the accent bar and the text cast none.
  c.save();
  c.setShadow(Shadow{0, -8, 32, Color::black(0.25)});
  c.fill(RoundedRect{card, 24}, Color::white(242.0 / 255));
  c.restore();
  c.save();
  // Trims the bar to the card's rounded top corners; the clip is lifted before the text is drawn.
  c.clip(RoundedRect{card, 24});
  c.fill(Rect{card.x, card.maxY() - 8, w, 8}, Color{0.98, 0.36, 0.22, 1});
  c.restore();
  c.drawText(layout, Rect{card.x + 36, card.y + 24, s.width, s.height});
}

void watermark(GraphicsContext& c, const std::string& text) {
  AttributedText t;
  t.text = text;
  t.font = FontCatalog::shared().resolve("Helvetica", "Helvetica");
  t.fontSize = 24;
  t.color = Color::white(0.6);
  const TextLayout layout(t, TextConstraints{W, H});
  const Size s = layout.suggestedSize();
  // The box ends 20 short of the right edge, whatever the text's width.
  c.drawText(layout, Rect{W - std::ceil(s.width) - 20, 20, std::ceil(s.width), std::ceil(s.height)});
}

}  // namespace

// Checks no pixels: it passes when the samples are drawn and written without an exception.
TEST(GraphicsSamples, WriteForReview) {
  const auto dir = samplesDir();
  if (!dir) GTEST_SKIP() << "set KELVARA_GRAPHICS_SAMPLES_DIR to write samples";
  struct Frame {
    const char* file;
    const char* title;
    const char* line;
    const char* marked;
    const char* heavy;
    const char* language;
    bool cjk;
  };
  const Frame frames[] = {
      {"sample-en.png", "The one habit that changed how I work", "And that is exactly why nobody tells you this", "exactly",
       "Helvetica-Bold", "en", false},
      {"sample-zh-Hans.png", "改变我工作方式的一个习惯", "这就是为什么没有人告诉你这件事情的真正原因", "没有人", "PingFangSC-Semibold",
       "zh-Hans", true},
      {"sample-zh-Hant.png", "改變我工作方式的一個習慣", "這就是為什麼沒有人告訴你這件事情的真正原因", "沒有人", "PingFangTC-Semibold",
       "zh-Hant", true},
      {"sample-ja.png", "私の働き方を変えた習慣", "だからこそ誰もこのことを教えてくれないのです", "誰も", "HiraginoSans-W7", "ja", true},
      {"sample-ko.png", "내 일하는 방식을 바꾼 습관", "그래서 아무도 이 이야기를 해주지 않는 겁니다", "아무도", "AppleSDGothicNeo-Bold", "ko",
       true},
  };
  for (const Frame& f : frames) {
    Canvas frame(W, H);
    {
      GraphicsContext c(frame);
      background(c);
      titleCard(c, f.title, f.heavy, f.language, f.cjk);
      caption(c, f.line, f.marked, f.heavy, f.language, f.cjk, 52, 110, 24, false);
      watermark(c, "@kelvara");
    }
    writePng(frame, *dir / f.file);
  }
  // The phrase-block style (box, thin outline) on a patch, composited onto a frame.
  Canvas frame(W, H);
  {
    GraphicsContext c(frame);
    background(c);
  }
  Canvas patch(W, 400);
  {
    GraphicsContext c(patch, FrameRegion{0, H - 400, H});
    // The region lets the caption keep full-frame coordinates. Two lines at 46 with pitch 1.4 make
    // a box of at most 129 + 32 = 161, so it ends by 261, inside the 400-high patch.
    caption(c, "A phrase block caption pops in", "", "HiraginoSansGB-W6", "en", false, 46, 100, 7, true);
  }
  // The row must match the region's offset, or the caption lands at the wrong height. Undrawn
  // patch pixels are transparent and leave the background visible.
  frame.compositeOver(patch, 0, H - 400);
  writePng(frame, *dir / "sample-phrase-block.png");
}
