// The processing screen's reading of the router's options map: every key the router hands, the
// defaults of a fresh pane for what is missing or unreadable, and the pipeline's limits.

#include <gtest/gtest.h>

#include <limits>

#include "app/Processing/ProcessingScreenController.h"
#include "app/Shell/ContentRouter/RunOptionsMap.h"

namespace kelvara::testing {
namespace {

using Settings = ProcessingViewModel::RunSettings;

TEST(ProcessingScreenOptions, ReadsTheRoutersMapAndKeepsTheRunWithinThePipelinesLimits) {
  // The map mixes strings, booleans, doubles and integers, so each kind of value is converted
  // once. The count of 4 and the maximum of 120 lie inside the limits and must come through
  // unchanged.
  const QVariantMap full{{"captionStyle", "phraseBlock"},   {"taglineCardStyle", "none"},
                         {"coldOpenEnabled", false},        {"watermarkText", "@keynote"},
                         {"captionFontScale", 1.25},        {"taglineFontScale", 0.8},
                         {"clipCount", 4},                  {"maxClipDurationSeconds", 120},
                         {"language", "korean"},            {"languageConfirmed", true},
                         {"captionsEnabled", false},        {"startMode", "restyle"}};
  const Settings s = ProcessingScreenController::settingsFrom(full);
  EXPECT_EQ(s.captionStyle, CaptionStylePreset::phraseBlock);
  EXPECT_EQ(s.taglineCardStyle, TaglineCardStylePreset::none);
  EXPECT_FALSE(s.coldOpenEnabled);
  EXPECT_FALSE(s.captionsEnabled);
  EXPECT_EQ(s.watermarkText, "@keynote");
  // Exact comparison works for the scales because the double put into the map is read back without
  // arithmetic.
  EXPECT_EQ(s.captionFontScale, 1.25);
  EXPECT_EQ(s.taglineFontScale, 0.8);
  EXPECT_EQ(s.clipCount, 4);
  EXPECT_EQ(s.maxClipDurationSeconds, 120);
  EXPECT_EQ(s.language, ContentLanguage::korean);
  EXPECT_TRUE(s.languageConfirmed);
  EXPECT_TRUE(ProcessingScreenController::restyleMode(full));

  struct Case {
    const char* name;
    QVariantMap map;
    std::int64_t clipCount;
    std::int64_t maxDuration;
  };
  // A number out of range moves to the nearest limit: a count of -3 becomes 1, and a maximum of 10
  // or 900 seconds becomes 30 or 600. A value that is no finite number takes the default instead,
  // so "many" and infinity both give 10 clips. Each case sets one key, and the other column shows
  // the default of the key left out.
  const std::vector<Case> limits{
      {"no clips asked for", {{"clipCount", 0}}, 1, 90},
      {"a negative count", {{"clipCount", -3}}, 1, 90},
      {"too short a maximum", {{"maxClipDurationSeconds", 10}}, 10, 30},
      {"too long a maximum", {{"maxClipDurationSeconds", 900}}, 10, 600},
      {"a count that is not a number", {{"clipCount", "many"}}, 10, 90},
      {"an endless count", {{"clipCount", std::numeric_limits<double>::infinity()}}, 10, 90},
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(c.name);
    const Settings read = ProcessingScreenController::settingsFrom(c.map);
    EXPECT_EQ(read.clipCount, c.clipCount);
    EXPECT_EQ(read.maxClipDurationSeconds, c.maxDuration);
  }

  // Unknown texts keep the defaults; an empty watermark is none; anything but "restyle" analyses.
  const QVariantMap odd{{"captionStyle", "Bold"}, {"taglineCardStyle", ""}, {"watermarkText", ""},
                        {"language", "klingon"}, {"startMode", "Restyle"}};
  // Matching is by exact text, including case: "Restyle" with a capital does not select restyle
  // mode.
  const Settings d = ProcessingScreenController::settingsFrom(odd);
  EXPECT_EQ(d.captionStyle, CaptionStylePreset::boldWord);
  EXPECT_EQ(d.taglineCardStyle, TaglineCardStylePreset::titleCardWhite);
  EXPECT_FALSE(d.watermarkText.has_value());
  // The default language depends on the machine, so the expected value is computed here and not
  // written as a literal.
  EXPECT_EQ(d.language, content_language::fromSystemLocale());
  EXPECT_FALSE(ProcessingScreenController::restyleMode(odd));
  EXPECT_FALSE(ProcessingScreenController::restyleMode({}));
}

// What the router writes is what the screen reads: every option away from its default survives
// the trip through the map.
TEST(ProcessingScreenOptions, EveryOptionTheRouterWritesReachesTheRun) {
  // A key that the writer dropped or the reader misspelled would show up as a default, for example
  // 10 clips in place of 7. The numbers also stay within the limits, since a clamped value would
  // fail the comparison for a different reason.
  RunOptions o;
  o.look.captionStyle = CaptionStylePreset::karaokePerWord;
  o.look.taglineCardStyle = TaglineCardStylePreset::glassOutlined;
  o.look.coldOpenEnabled = false;
  o.look.captionsEnabled = false;
  o.look.watermarkText = "@show";
  o.look.captionFontScale = 1.3;
  o.look.taglineFontScale = 0.75;
  o.clipCount = 7;
  o.maxClipDurationSeconds = 45;
  o.language = ContentLanguage::japanese;
  o.languageConfirmed = true;
  // Writer and reader share only the map's keys and texts, so a change to one side alone breaks
  // this trip.
  const Settings s = ProcessingScreenController::settingsFrom(run_options_map::write(o));
  EXPECT_EQ(s.captionStyle, o.look.captionStyle);
  EXPECT_EQ(s.taglineCardStyle, o.look.taglineCardStyle);
  EXPECT_EQ(s.coldOpenEnabled, o.look.coldOpenEnabled);
  EXPECT_EQ(s.captionsEnabled, o.look.captionsEnabled);
  EXPECT_EQ(s.watermarkText, o.look.watermarkText);
  EXPECT_EQ(s.captionFontScale, o.look.captionFontScale);
  EXPECT_EQ(s.taglineFontScale, o.look.taglineFontScale);
  EXPECT_EQ(s.clipCount, o.clipCount);
  EXPECT_EQ(s.maxClipDurationSeconds, o.maxClipDurationSeconds);
  EXPECT_EQ(s.language, o.language);
  EXPECT_EQ(s.languageConfirmed, o.languageConfirmed);
  // Comparing the whole struct after the router's own read checks the return path too, without
  // naming the fields one by one.
  EXPECT_EQ(run_options_map::read(run_options_map::write(o)), o);
}

}  // namespace
}  // namespace kelvara::testing
