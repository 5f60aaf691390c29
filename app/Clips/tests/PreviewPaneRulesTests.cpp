// The preview pane's and the caption tile's rules as tables: the output length and duration bar
// (short clips, hooks that end before they start, the 4-point floor), the three state rows, the
// verdict card chosen (degraded before everything, integrity only for a medium risk), the
// caption sample's text and highlight per language and render mode, and the tile's shown size.

#include <gtest/gtest.h>

#include <QVariantMap>

#include <cmath>
#include <limits>
#include <string>

#include "RenderEngine/Styles/TextStyle.h"
#include "app/Clips/CaptionTileRules.h"
#include "app/Clips/PreviewPaneFormat.h"

namespace kelvara {
namespace {

using namespace preview_pane;
// Runs the preview pane's and caption tile's rules as tables, mostly by calling free functions;
// only the verdict card goes through an object, PreviewPaneFormat. This shared NaN is fed to
// lengths, shares and scales, where it must give a usable fallback instead of spreading. A NaN
// that leaked into a result would fail its check, because NaN equals nothing, itself included.
// Computed sizes are compared with EXPECT_DOUBLE_EQ, which tolerates the last bits of rounding.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(PreviewPaneOutput, LengthHookShareAndBarAcrossTheHardCases) {
  struct Case {
    const char* name;
    double start, end;
    bool hookActive;
    double coldStart, coldEnd;
    double clip, hook, output;
  };
  // The floors differ: a clip counts as at least 1 s, a hook as at least 0. In the fourth row the
  // clip is 4 - 5 = -1, raised to 1, and the hook is 7 - 6 = 1, giving an output of 2. In the last
  // row the hook is 7 - 9 = -2, raised to 0.
  const Case cases[] = {
      {"3 s hook on a 30 s clip", 10, 40, true, 50, 53, 30, 3, 33},
      {"no hook: the output is the clip", 10, 40, false, 50, 53, 30, 0, 30},
      {"a 0.6 s clip counts as 1 s", 5, 5.6, false, 0, 0, 1, 0, 1},
      {"a clip ending before it starts counts as 1 s", 5, 4, true, 6, 7, 1, 1, 2},
      {"a NaN end counts as 1 s", 5, nan, false, 0, 0, 1, 0, 1},
      {"a cold open ending before it starts adds nothing", 0, 20, true, 9, 7, 20, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Output o = output(c.start, c.end, c.hookActive, c.coldStart, c.coldEnd);
    EXPECT_DOUBLE_EQ(o.clipSeconds, c.clip);
    EXPECT_DOUBLE_EQ(o.hookSeconds, c.hook);
    EXPECT_DOUBLE_EQ(o.outputSeconds, c.output);
    // The share is taken of the whole output, not of the clip: 3 s of hook before 30 s of clip is
    // 3/33. The clip's 1 s floor keeps the divisor above zero.
    EXPECT_DOUBLE_EQ(o.hookFraction, c.hook / c.output);
  }
  EXPECT_EQ(secondsText(33), QStringLiteral("33.0s"));
  // 4.25 is exact in binary, so this is a true tie and must come out as 4.2, not 4.3. The next
  // line shows that seconds reaching 60 are not turned into minutes.
  EXPECT_EQ(secondsText(4.25), QStringLiteral("4.2s"));
  EXPECT_EQ(secondsText(59.96), QStringLiteral("60.0s"));
  EXPECT_EQ(legendHookText(3), QStringLiteral("hook 3.0s"));
  // The legend is given the floored length, so a 0.6 s clip reads 1.0s, in step with the output
  // length.
  EXPECT_EQ(legendClipText(clipSeconds(0, 0.6)), QStringLiteral("clip 1.0s"));
}

TEST(PreviewPaneOutput, DurationBarCapsules) {
  struct Case {
    const char* name;
    double width, fraction;
    double hook, gap, clip;
  };
  // The gap comes out of the hook's share: 200 * 3/33 is about 18.18, so the hook gets 16.18, the
  // gap 2 and the clip the remaining 181.82. A share of 0.001 would give 0.2 - 2, below zero, so
  // the hook is raised to 4 and the clip gets 194. At width 4 the clip's remainder is 4 - 4 - 2 =
  // -2, held at 0.
  const Case cases[] = {
      {"3 s of 33 s across 200", 200, 3.0 / 33, 200 * 3.0 / 33 - 2, 2, 200 - (200 * 3.0 / 33 - 2) - 2},
      {"a tiny hook keeps 4 points", 200, 0.001, 4, 2, 194},
      {"no hook: one capsule across", 200, 0, 0, 0, 200},
      {"NaN share: one capsule across", 200, nan, 0, 0, 200},
      {"too narrow for the rest", 4, 0.5, 4, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DurationBar bar = durationBar(c.width, c.fraction);
    EXPECT_DOUBLE_EQ(bar.hookWidth, c.hook);
    EXPECT_DOUBLE_EQ(bar.gap, c.gap);
    EXPECT_DOUBLE_EQ(bar.clipWidth, c.clip);
  }
}

TEST(PreviewPaneStateRows, TextsAndOnStates) {
  struct Case {
    const char* name;
    bool usable, hook, projectTagline, tagline, captions;
    StateRow hookRow, taglineRow, captionsRow;
  };
  // The last two are both off and differ only in text, so comparing whole rows is what tells a
  // switched-off hook from a clip that has no teaser.
  const StateRow hookOn{"Hook", true, "On"}, hookOff{"Hook", false, "Off"}, noTeaser{"Hook", false, "No teaser"};
  const StateRow taglineOn{"Tagline", true, "On"}, taglineOff{"Tagline", false, "Off"},
      notInProject{"Tagline", false, "Not in project"};
  const StateRow captionsOn{"Captions", true, "On"}, captionsOff{"Captions", false, "Off"};
  // In the "no usable cold open" and "no tagline in the project" rows the clip's own switch is
  // false as well. The text must still name the outer cause, so "No teaser" and "Not in project"
  // win over "Off".
  const Case cases[] = {
      {"everything on", true, true, true, true, true, hookOn, taglineOn, captionsOn},
      {"no usable cold open", false, false, true, true, true, noTeaser, taglineOn, captionsOn},
      {"hook switched off", true, false, true, true, true, hookOff, taglineOn, captionsOn},
      {"no tagline in the project", true, true, false, false, true, hookOn, notInProject, captionsOn},
      {"the clip's tagline off", true, true, true, false, true, hookOn, taglineOff, captionsOn},
      {"captions off", true, true, true, true, false, hookOn, taglineOn, captionsOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of the returned rows is part of the contract: hook, tagline, captions.
    const auto rows = stateRows(c.usable, c.hook, c.projectTagline, c.tagline, c.captions);
    EXPECT_EQ(rows[0], c.hookRow);
    EXPECT_EQ(rows[1], c.taglineRow);
    EXPECT_EQ(rows[2], c.captionsRow);
  }
}

TEST(PreviewPaneTagline, TheCardsKeyTextAndTheCaptionPadding) {
  EXPECT_EQ(taglineKeyText(true, "Hook line"), QStringLiteral("Hook line"));
  EXPECT_EQ(taglineKeyText(false, "Hook line"), QString());
  for (const auto style : {CaptionStylePreset::boldWord, CaptionStylePreset::minimalBottom}) {
    const double margin = TextStyle::captionPreset(style, ContentLanguage::japanese).bottomMargin;
    // A zero margin would make the next check compare 0 with 0 and prove nothing, so the test
    // stops here instead.
    ASSERT_GT(margin, 0);
    // The preset's margin is measured on a frame 1920 high and scaled to the shown height; a
    // margin of 192 would become 46.22 at 462.2.
    EXPECT_DOUBLE_EQ(captionBottomPadding(style, ContentLanguage::japanese, 462.2), margin * 462.2 / 1920);
  }
  EXPECT_EQ(captionBottomPadding(CaptionStylePreset::boldWord, ContentLanguage::english, 0), 0);
}

TEST(PreviewPaneVerdict, TheFirstRuleThatAppliesDecides) {
  struct Case {
    const char* name;
    const char* stage;
    QVariant score;
    QStringList defects;
    const char* risk;
    const char* framing;
    int rank, count;
    QVariantMap expected;
  };
  const QString framingText = QString::fromUtf8("Weak framing \u2014 black bars");
  const QString integrity = QString::fromUtf8("May read out of context \u2014 check the cut.");
  // Starts a card with its kind set and the other keys empty. Map equality compares keys as well
  // as values, so a key that verdict adds or leaves out fails the row, and each expected card
  // below only fills in what its case shows.
  auto card = [](const char* kind) {
    return QVariantMap{{"kind", kind},           {"tier", ""},         {"rankText", ""},   {"defectLines", QStringList()},
                       {"integrityLine", ""},    {"framingLine", ""},  {"degradedLine", ""}};
  };
  QVariantMap degraded = card("degraded");
  degraded["degradedLine"] = "Quality degraded during render";
  QVariantMap framingOnly = card("framing");
  framingOnly["framingLine"] = framingText;
  QVariantMap full = card("scored");
  full["tier"] = "good";
  full["rankText"] = "#2 of 9";
  full["defectLines"] = QStringList{"Opens on a connector", "Opens on a connector"};
  full["integrityLine"] = integrity;
  full["framingLine"] = framingText;
  // Expected for a score of 6 with high risk and rank 0: the tier falls back to fair, and the rank
  // and integrity lines stay empty.
  QVariantMap bare = card("scored");
  bare["tier"] = "fair";

  // Rows follow the order of precedence. Degraded drops the score, defects and framing; without a
  // score, defects and a medium risk are dropped too, and only a framing problem still gives a
  // card.
  const Case cases[] = {
      {"degraded beats a score, defects and framing", "degraded", 5, {"A"}, "medium", "letterboxed", 1, 3, degraded},
      {"no score, no framing: nothing", "rendered", QVariant(), {"A"}, "medium", "", 1, 3, card("none")},
      {"no score with framing: the framing line alone", "rendered", QVariant(), {}, "medium", "letterboxed", 1, 3,
       framingOnly},
      {"scored with everything (repeats kept)", "rendered", 4, {"Opens on a connector", "Opens on a connector"},
       "medium", "letterboxed", 2, 9, full},
      {"high risk, no rank, no defects", "rendered", 6, {}, "high", "", 0, 0, bare},
  };
  // One object serves all the rows, so a verdict must not depend on the call before it.
  PreviewPaneFormat format;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format.verdict(c.stage, c.score, c.defects, c.risk, c.framing, c.rank, c.count), c.expected);
  }

  // Only 5 and 4 have tiers of their own; 3 and the out-of-range 0 and 6 all give fair.
  for (const auto& [score, tier] : {std::pair{5, "strong"}, {4, "good"}, {3, "fair"}, {0, "fair"}, {6, "fair"}}) {
    EXPECT_EQ(format.verdict("rendered", score, {}, "", "", 0, 0)["tier"].toString(), QString(tier)) << score;
  }
  EXPECT_FALSE(showsIntegrityLine(IntegrityRisk::low));
  // A clip with no risk recorded is treated like a low one.
  EXPECT_FALSE(showsIntegrityLine(std::nullopt));
  EXPECT_TRUE(showsIntegrityLine(IntegrityRisk::medium));
}

TEST(CaptionTileText, SampleWordsAndHighlightByLanguageAndMode) {
  using caption_tile::chooseText;
  using caption_tile::TileText;
  struct Case {
    const char* name;
    CaptionRenderMode mode;
    ContentLanguage language;
    std::optional<std::string> overrideText, highlight;
    TileText expected;
  };
  // For the override, {} means none and picks the language's sample, while "" is a set but empty
  // line and is kept. The highlight goes with the text: the sample brings its own word, a clip's
  // line uses the clip's word, and plain mode drops either.
  const Case cases[] = {
      {"english sample, word highlight", CaptionRenderMode::wordHighlight, ContentLanguage::english, {}, {},
       {"Your caption looks like this", "looks"}},
      {"english sample, plain", CaptionRenderMode::plain, ContentLanguage::english, {}, {},
       {"Your caption looks like this", std::nullopt}},
      {"korean joins without spaces", CaptionRenderMode::karaoke, ContentLanguage::korean, {}, {},
       {"당신의자막은이렇게표시", "은"}},
      {"japanese", CaptionRenderMode::wordHighlight, ContentLanguage::japanese, {}, {}, {"この字幕はこう表示", "は"}},
      {"traditional chinese", CaptionRenderMode::karaoke, ContentLanguage::traditionalChinese, {}, {},
       {"你的字幕就是這樣顯示", "就是"}},
      {"the clip's line with its word", CaptionRenderMode::karaoke, ContentLanguage::english, "we ship today", "ship",
       {"we ship today", "ship"}},
      {"a plain style ignores the word", CaptionRenderMode::plain, ContentLanguage::english, "we ship today", "ship",
       {"we ship today", std::nullopt}},
      {"an empty line is still the line", CaptionRenderMode::wordHighlight, ContentLanguage::chinese, "", {},
       {"", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseText(c.mode, c.language, c.overrideText, c.highlight), c.expected);
  }
}

TEST(CaptionTileSize, PixelScaleAndShownSize) {
  using caption_tile::DisplaySize;
  using caption_tile::displaySize;
  using caption_tile::pixelScale;
  EXPECT_EQ(pixelScale(std::nullopt), 2);
  EXPECT_EQ(pixelScale(1.0), 1);
  EXPECT_EQ(pixelScale(1.5), 1.5);
  // A scale of zero or NaN can't be divided by, so it gets the same 2 as a missing one; a
  // fractional 1.5 is kept as it is.
  EXPECT_EQ(pixelScale(0.0), 2);
  EXPECT_EQ(pixelScale(nan), 2);

  struct Case {
    const char* name;
    int w, h;
    double scale, ratio;
    std::optional<double> maxWidth;
    DisplaySize expected;
  };
  // Shown size is pixels / scale * ratio, so 800 × 200 becomes 200 × 50. A limit shrinks both
  // sides alike: 150/200 turns 50 into 37.5, and 640 × 64 held to 230 is 23 high. It never
  // enlarges, so 160 stays 160 under 230. A zero width or scale gives 0 × 0 rather than a division
  // by zero.
  const Case cases[] = {
      {"no limit", 800, 200, 2, 0.5, std::nullopt, {200, 50}},
      {"the limit wins", 800, 200, 2, 0.5, 150, {150, 37.5}},
      {"the sample tile never passes 230", 1600, 160, 1, 0.4, 230, {230, 23}},
      {"below the limit keeps its size", 400, 100, 1, 0.4, 230, {160, 40}},
      {"an empty image", 0, 100, 2, 1, std::nullopt, {0, 0}},
      {"a zero scale", 100, 100, 0, 1, std::nullopt, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DisplaySize size = displaySize(c.w, c.h, c.scale, c.ratio, c.maxWidth);
    EXPECT_DOUBLE_EQ(size.width, c.expected.width);
    EXPECT_DOUBLE_EQ(size.height, c.expected.height);
  }
}

}  // namespace
}  // namespace kelvara
