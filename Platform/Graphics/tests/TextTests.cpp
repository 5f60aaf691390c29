#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Graphics/FontCatalog.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ShrinkToFit.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Graphics/tests/GraphicsTestSupport.h"
#include "Platform/Log/Log.h"

using namespace kelvara::platform::graphics;
using namespace kelvara::graphics_test;
using kelvara::platform::LogCapture;

namespace {

FontFace face(const char* name) { return FontCatalog::shared().resolve(name, name); }

AttributedText text(std::string s, const char* font, double size, std::string language = "en",
                    LineBreakMode wrap = LineBreakMode::byWordWrapping) {
  AttributedText t;
  t.text = std::move(s);
  t.font = face(font);
  t.fontSize = size;
  t.color = Color::white();
  t.languageTag = std::move(language);
  t.paragraph.lineBreakMode = wrap;
  t.paragraph.alignment = TextAlignment::center;
  return t;
}

/// Draws a layout with its text rectangle at (x, y) of a canvas of that size.
Canvas render(const TextLayout& layout, int width, int height, double x = 0, double y = 0) {
  Canvas canvas(width, height);
  GraphicsContext context(canvas);
  const Size s = layout.suggestedSize();
  context.drawText(layout, Rect{x, y, s.width, s.height});
  return canvas;
}

std::string lineText(const AttributedText& t, const TextLayout::Line& line) { return t.text.substr(line.start, line.length); }

}  // namespace

// --- Font catalogue --------------------------------------------------------------------------

TEST(FontCatalogue, EveryNameMapsToAnInstalledDebianFaceAndIsLogged) {
  LogCapture capture;
  const FontCatalog catalog;  // resolves and logs anew, like the shared one did at first use
  ASSERT_EQ(catalog.catalogueFaces().size(), FontCatalog::table().size());
  for (const FontFace& f : catalog.catalogueFaces()) {
    SCOPED_TRACE(f.requestedName);
    EXPECT_TRUE(f.installed) << f.postScriptName << " is missing: install fonts-urw-base35, fonts-noto-cjk, fonts-noto-cjk-extra";
    EXPECT_TRUE(capture.contains("Font catalogue: " + f.requestedName + " -> " + f.postScriptName + " (/usr/share/fonts/"));
  }
  struct Case {
    const char* apple;
    const char* debian;
  };
  const Case cases[] = {
      {"Helvetica", "NimbusSans-Regular"},         {"Helvetica-Bold", "NimbusSans-Bold"},
      {"PingFangSC-Semibold", "NotoSansCJKsc-Bold"}, {"HiraginoSansGB-W6", "NotoSansCJKsc-Bold"},
      {"PingFangSC-Medium", "NotoSansCJKsc-Medium"}, {"PingFangTC-Semibold", "NotoSansCJKtc-Bold"},
      {"PingFangTC-Medium", "NotoSansCJKtc-Medium"}, {"HiraginoSans-W6", "NotoSansCJKjp-Medium"},
      {"HiraginoSans-W7", "NotoSansCJKjp-Bold"},     {"HiraginoSans-W8", "NotoSansCJKjp-Black"},
      {"AppleSDGothicNeo-Medium", "NotoSansCJKkr-Medium"}, {"AppleSDGothicNeo-Bold", "NotoSansCJKkr-Bold"},
      {"AppleSDGothicNeo-Heavy", "NotoSansCJKkr-Black"},
  };
  for (const Case& c : cases) EXPECT_EQ(catalog.resolve(c.apple, "Helvetica").postScriptName, c.debian) << c.apple;
}

TEST(FontCatalogue, TheCallersFallbackRuleAppliesToTheMappedFace) {
  const FontCatalog& catalog = FontCatalog::shared();
  // Letter case does not matter.
  EXPECT_TRUE(catalog.isInstalled("helvetica-BOLD"));
  EXPECT_EQ(catalog.resolve("hiraginosans-w7", "Helvetica").postScriptName, "NotoSansCJKjp-Bold");
  // A face that is not installed falls back to the fallback name, mapped in its turn.
  EXPECT_FALSE(catalog.isInstalled("Futura-CondensedExtraBold"));
  const FontFace fallback = catalog.resolve("Futura-CondensedExtraBold", "PingFangSC-Semibold");
  EXPECT_EQ(fallback.postScriptName, "NotoSansCJKsc-Bold");
  EXPECT_EQ(fallback.requestedName, "PingFangSC-Semibold");
  // Installed faces outside the catalogue count by their own PostScript name.
  const FontFace dejavu = catalog.resolve("dejavusans-bold", "Helvetica");
  EXPECT_TRUE(dejavu.installed);
  EXPECT_EQ(dejavu.postScriptName, "DejaVuSans-Bold");
  EXPECT_EQ(dejavu.lineHeightEm, 0);  // its own metrics
  // An unknown, uninstalled fallback is used as it stands (fontconfig substitutes it).
  const FontFace unknown = catalog.resolve("NoSuchFace", "AlsoMissing-Bold");
  EXPECT_FALSE(unknown.installed);
  EXPECT_EQ(unknown.family, "AlsoMissing-Bold");
}

// --- Line breaking -------------------------------------------------------------------------

TEST(TextWrapping, LatinTextWrapsBetweenWords) {
  const AttributedText t = text("Every word of this caption stays whole when it wraps", "Helvetica-Bold", 52);
  const TextLayout layout(t, TextConstraints{500});
  ASSERT_GE(layout.lineCount(), 3);
  for (const auto& line : layout.lines()) {
    const std::string s = lineText(t, line);
    SCOPED_TRACE(s);
    EXPECT_LE(line.width, 500.0);
    EXPECT_TRUE(line.start == 0 || t.text[line.start - 1] == ' ') << "line starts inside a word";
  }
  EXPECT_EQ(layout.fontsUsed(), std::vector<std::string>{"NimbusSans-Bold"});
  // A word longer than the line is broken between characters rather than overflowing.
  const TextLayout longWord(text("Supercalifragilisticexpialidocious", "Helvetica-Bold", 52), TextConstraints{400});
  EXPECT_GE(longWord.lineCount(), 2);
  for (const auto& line : longWord.lines()) EXPECT_LE(line.width, 400.0);
}

TEST(TextWrapping, CjkTextWrapsBetweenCharactersInItsOwnFace) {
  struct Case {
    const char* language;
    const char* font;
    const char* expectedFace;
    const char* text;
  };
  const Case cases[] = {
      {"zh-Hans", "PingFangSC-Semibold", "NotoSansCJKsc-Bold", "今天我们来聊一聊如何把长视频剪成短片"},
      {"zh-Hant", "PingFangTC-Semibold", "NotoSansCJKtc-Bold", "今天我們來聊一聊如何把長影片剪成短片"},
      {"ja", "HiraginoSans-W7", "NotoSansCJKjp-Bold", "今日は長い動画を短いクリップにする方法"},
      {"ko", "AppleSDGothicNeo-Bold", "NotoSansCJKkr-Bold", "오늘은긴영상을짧은클립으로만드는방법"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const AttributedText t = text(c.text, c.font, 52, c.language, LineBreakMode::byCharWrapping);
    const TextLayout layout(t, TextConstraints{400});
    ASSERT_GE(layout.lineCount(), 2);
    std::size_t covered = 0;
    const auto lines = layout.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].width, 400.0);
      // Every line but the last is full: less than one glyph short of the width.
      if (i + 1 < lines.size()) {
        EXPECT_GT(lines[i].width, 400.0 - 52);
      }
      covered += lines[i].length;
    }
    EXPECT_EQ(covered, t.text.size());
    EXPECT_EQ(layout.fontsUsed(), std::vector<std::string>{c.expectedFace});
    EXPECT_EQ(layout.unknownGlyphCount(), 0);  // real glyphs, not boxes
    // The glyphs have ink: a good part of each line's box is covered.
    const Canvas canvas = render(layout, 420, 300, 10, 0);
    const int inked = countPixels(canvas, [](Pixel p) { return p.alpha > 128; });
    EXPECT_GT(inked, 4000);
  }
}

// The language tag picks the regional fallback face for characters the main face lacks.
TEST(TextWrapping, LanguageTagSelectsTheRegionalFallbackFace) {
  const TextLayout zh(text("直", "Helvetica-Bold", 40, "zh-Hans"), TextConstraints{});
  const TextLayout ja(text("直", "Helvetica-Bold", 40, "ja"), TextConstraints{});
  ASSERT_EQ(zh.fontsUsed().size(), 1u);
  ASSERT_EQ(ja.fontsUsed().size(), 1u);
  EXPECT_NE(zh.fontsUsed()[0], ja.fontsUsed()[0]);
  EXPECT_NE(zh.fontsUsed()[0].find("CJKsc"), std::string::npos) << zh.fontsUsed()[0];
  EXPECT_NE(ja.fontsUsed()[0].find("CJKjp"), std::string::npos) << ja.fontsUsed()[0];
}

// --- Measuring -----------------------------------------------------------------------------

TEST(TextMeasuring, LinesArePitchedByTheFacesLineHeightAndCutByTheHeight) {
  AttributedText t = text("one two three four five six seven eight nine ten", "Helvetica-Bold", 50);
  struct Case {
    const char* name;
    const char* font;
    double multiple;
    double expectedPitch;
  };
  const Case cases[] = {
      {"Latin at multiple 1", "Helvetica-Bold", 0, 50.0},
      {"Latin at 1.15", "Helvetica-Bold", 1.15, 57.5},
      {"CJK at multiple 1", "PingFangSC-Semibold", 0, 70.0},
      {"CJK at 1.2", "PingFangSC-Semibold", 1.2, 84.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.font = face(c.font);
    t.paragraph.lineHeightMultiple = c.multiple;
    const TextLayout all(t, TextConstraints{300});
    EXPECT_NEAR(all.linePitch(), c.expectedPitch, 1e-9);
    ASSERT_GE(all.lineCount(), 4);
    EXPECT_TRUE(all.fitsEntirely());
    EXPECT_NEAR(all.suggestedSize().height, all.lineCount() * c.expectedPitch, 1e-9);
    // Exactly two lines' budget: two lines visible, the rest cut.
    const TextLayout two(t, TextConstraints{300, 2 * c.expectedPitch});
    EXPECT_EQ(two.visibleLineCount(), 2);
    EXPECT_FALSE(two.fitsEntirely());
    EXPECT_NEAR(two.suggestedSize().height, 2 * c.expectedPitch, 1e-9);
    // A hair less than two lines shows one.
    EXPECT_EQ(TextLayout(t, TextConstraints{300, 2 * c.expectedPitch - 0.01}).visibleLineCount(), 1);
    // maxLines cuts the same way.
    EXPECT_EQ(TextLayout(t, TextConstraints{300, 1e9, 3}).visibleLineCount(), 3);
  }
}

TEST(TextMeasuring, SuggestedSizeIsTheWidestVisibleLine) {
  const AttributedText t = text("Short\nA considerably longer second line", "Helvetica-Bold", 40);
  const TextLayout layout(t, TextConstraints{});
  ASSERT_EQ(layout.lineCount(), 2);
  const auto lines = layout.lines();
  EXPECT_DOUBLE_EQ(layout.suggestedSize().width, std::max(lines[0].width, lines[1].width));
  EXPECT_GT(lines[1].width, 2 * lines[0].width);
  // With only the first line visible, only it counts.
  const TextLayout cut(t, TextConstraints{1e9, 40});
  EXPECT_DOUBLE_EQ(cut.suggestedSize().width, lines[0].width);
  // The ink of a single line sits inside its box, centred in the text rectangle.
  const TextLayout one(text("Centred", "Helvetica-Bold", 40), TextConstraints{});
  Canvas canvas(400, 60);
  {
    GraphicsContext context(canvas);
    context.drawText(one, Rect{0, 10, 400, one.suggestedSize().height});
  }
  const auto ink = inkBounds(canvas);
  ASSERT_TRUE(ink);
  EXPECT_NEAR(ink->centerX(), 200, 2);
  EXPECT_GE(ink->top, 10 - 1);   // the line's box is rows 10…49
  EXPECT_LE(ink->bottom, 50 + 1);
}

TEST(TextMeasuring, EmptyTextAndUnusableWidths) {
  const TextLayout empty(text("", "Helvetica-Bold", 40), TextConstraints{900, 100});
  EXPECT_EQ(empty.suggestedSize(), (Size{0, 0}));
  EXPECT_TRUE(empty.fitsEntirely());
  EXPECT_EQ(empty.lineCount(), 0);
  const TextLayout zeroWidth(text("words", "Helvetica-Bold", 40), TextConstraints{0, 100});
  EXPECT_FALSE(zeroWidth.fitsEntirely());
  EXPECT_EQ(zeroWidth.visibleLineCount(), 0);
  EXPECT_EQ(zeroWidth.suggestedSize(), (Size{0, 0}));
  // Text is never read as markup.
  const AttributedText markup = text("<b>bold</b> &amp;", "Helvetica-Bold", 40);
  const TextLayout literal(markup, TextConstraints{});
  ASSERT_EQ(literal.lineCount(), 1);
  EXPECT_EQ(literal.lines()[0].length, markup.text.size());
}

// --- Shrink to fit -------------------------------------------------------------------------

TEST(ShrinkToFit, BisectsSevenRoundsWithAFloorOfSixTenths) {
  struct Case {
    const char* name;
    double threshold;  // fits(size) is size <= threshold
    double expected;
  };
  // For S = 100 the tried sizes are 80, then 70 or 90, …; the answer is the last that fitted.
  const Case cases[] = {
      {"fits at full size", 100, 100},
      {"never fits", 10, 60},  // 0.6 S itself is never tried
      {"fits up to 75", 75, 75},        // 80 no, 70, 75, 77.5 no, 76.25 no, 75.625 no, 75.3125 no
      {"fits up to 73", 73, 72.8125},   // 80 no, 70, 75 no, 72.5, 73.75 no, 73.125 no, 72.8125
      {"fits up to 99.9", 99.9, 99.6875},
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls = 0;
    const double size = shrinkToFit(100, [&](double s) {
      ++calls;
      return s <= c.threshold;
    });
    EXPECT_DOUBLE_EQ(size, c.expected);
    EXPECT_LE(calls, 8);
  }
}

TEST(ShrinkToFit, ALongCaptionShrinksUntilItFitsItsLineBudget) {
  const double S = 52;
  const double width = 0.9 * 1080 - 48;
  const double budget = 2 * 1.4;  // two lines of 1.4 × size
  const AttributedText shortLine = text("Short caption", "Helvetica-Bold", S);
  EXPECT_DOUBLE_EQ(shrinkTextToFit(shortLine, S, width, budget), S);

  const AttributedText longLine =
      text("This caption is far too long to fit on two lines at the nominal size so it shrinks", "Helvetica-Bold", S);
  const double size = shrinkTextToFit(longLine, S, width, budget);
  EXPECT_LT(size, S);
  EXPECT_GE(size, 0.6 * S);
  AttributedText atSize = longLine;
  atSize.fontSize = size;
  const TextLayout fitted(atSize, TextConstraints{width, size * budget});
  EXPECT_TRUE(fitted.fitsEntirely());
  EXPECT_EQ(fitted.lineCount(), 2);

  // Too long even at 0.6 × S: the floor, and the layout is then cut by the height.
  const AttributedText hopeless = text(std::string(40, 'W') + " " + std::string(40, 'M') + " " + std::string(40, 'W'), "Helvetica-Bold", S);
  const double floorSize = shrinkTextToFit(hopeless, S, width, budget);
  EXPECT_DOUBLE_EQ(floorSize, 0.6 * S);
  // Empty text and a width of 0 keep the nominal size.
  EXPECT_DOUBLE_EQ(shrinkTextToFit(text("", "Helvetica-Bold", S), S, width, budget), S);
  EXPECT_DOUBLE_EQ(shrinkTextToFit(longLine, S, 0, budget), S);
}

// --- Colours and outlines ------------------------------------------------------------------

TEST(TextPainting, AMarkedWordIsDrawnInTheAccentColour) {
  AttributedText t = text("one two three", "Helvetica-Bold", 60);
  const std::size_t start = t.text.find("two");
  t.colorRanges.push_back(ColorRange{start, start + 3, Color{1, 0.8, 0, 1}});  // amber
  const TextLayout layout(t, TextConstraints{});
  const Canvas canvas = render(layout, 500, 80);
  auto amber = [](Pixel p) { return p.alpha == 255 && p.red == 255 && p.green > 190 && p.green < 220 && p.blue == 0; };
  auto white = [](Pixel p) { return p.alpha == 255 && p.red == 255 && p.green == 255 && p.blue == 255; };
  EXPECT_GT(countPixels(canvas, amber), 300);
  EXPECT_GT(countPixels(canvas, white), 300);
  // Amber only where "two" is: between the words' ink, never in the first or last word.
  AttributedText prefix = t;
  prefix.text = "one ";
  prefix.colorRanges.clear();
  const double oneWidth = TextLayout(prefix, TextConstraints{}).lines()[0].width;
  int misplaced = 0;
  for (int row = 0; row < canvas.height(); ++row)
    for (int x = 0; x < static_cast<int>(oneWidth); ++x) misplaced += amber(canvas.pixel(x, row));
  EXPECT_EQ(misplaced, 0);
  // Ranges must lie on character boundaries.
  AttributedText broken = text("“quoted”", "Helvetica-Bold", 40);
  broken.colorRanges.push_back(ColorRange{1, 4, Color{1, 0, 0, 1}});
  EXPECT_THROW(TextLayout(broken, TextConstraints{}), std::invalid_argument);
}

TEST(TextPainting, OutlineSurroundsTheGlyphsWithRoundJoins) {
  const AttributedText t = text("Outline", "Helvetica-Bold", 80);
  const TextLayout layout(t, TextConstraints{});
  const Size s = layout.suggestedSize();
  const Rect rect{30, 30, s.width, s.height};
  Canvas fillOnly(420, 160);
  Canvas outlined(420, 160);
  {
    GraphicsContext context(fillOnly);
    context.drawText(layout, rect);
  }
  const double outlineWidth = 0.24 * 80;  // 24 % of the size
  {
    GraphicsContext context(outlined);
    context.strokeText(layout, rect, outlineWidth, Color::black());
    context.drawText(layout, rect);
  }
  const auto fillInk = inkBounds(fillOnly, 128);
  const auto outlineInk = inkBounds(outlined, 128);
  ASSERT_TRUE(fillInk && outlineInk);
  // The outline reaches half its width beyond the glyphs on every side.
  EXPECT_NEAR(fillInk->left - outlineInk->left, outlineWidth / 2, 1.5);
  EXPECT_NEAR(outlineInk->right - fillInk->right, outlineWidth / 2, 1.5);
  EXPECT_NEAR(outlineInk->bottom - fillInk->bottom, outlineWidth / 2, 1.5);
  // Black where only the outline is, white where the fill lies over it.
  int black = 0, whiteOverOutline = 0;
  for (int row = 0; row < 160; ++row)
    for (int x = 0; x < 420; ++x) {
      const Pixel f = fillOnly.pixel(x, row);
      const Pixel o = outlined.pixel(x, row);
      if (f.alpha == 0 && o.alpha == 255 && o.red == 0) ++black;
      if (f.alpha == 255 && o == (Pixel{255, 255, 255, 255})) ++whiteOverOutline;
    }
  EXPECT_GT(black, 1000);
  EXPECT_GT(whiteOverOutline, 1000);
}

// --- Threads -------------------------------------------------------------------------------

TEST(TextThreads, LayoutsBelongToTheirThreadAndWorkersDrawTheSamePixels) {
  const AttributedText t = text("每个工作线程 draw their own", "PingFangSC-Semibold", 48, "zh-Hans", LineBreakMode::byCharWrapping);
  const TextLayout mine(t, TextConstraints{400});
  const Canvas expected = render(mine, 440, 200);
  int refusals = 0;
  std::thread([&] {
    try {
      (void)mine.fontsUsed();
    } catch (const std::logic_error&) {
      ++refusals;
    }
    Canvas canvas(440, 200);
    GraphicsContext context(canvas);
    try {
      context.drawText(mine, Rect{0, 0, 400, 100});
    } catch (const std::logic_error&) {
      ++refusals;
    }
  }).join();
  EXPECT_EQ(refusals, 2);

  constexpr int kThreads = 4;
  std::vector<int> differences(kThreads, -1);
  std::vector<std::thread> workers;
  for (int i = 0; i < kThreads; ++i)
    workers.emplace_back([&, i] {
      int worst = 0;
      for (int n = 0; n < 5; ++n) {
        const TextLayout layout(t, TextConstraints{400});
        worst = std::max(worst, differingPixels(render(layout, 440, 200), expected));
      }
      differences[static_cast<std::size_t>(i)] = worst;
    });
  for (auto& w : workers) w.join();
  for (int d : differences) EXPECT_EQ(d, 0);
}
