// The processing screen's reading of the router's options map: every key the router hands, the
// defaults of a fresh pane for what is missing or unreadable, and the pipeline's limits.

#include <gtest/gtest.h>

#include <limits>

#include "app/Processing/ProcessingScreenController.h"

namespace kelvara::testing {
namespace {

using Settings = ProcessingViewModel::RunSettings;

TEST(ProcessingScreenOptions, ReadsTheRoutersMapAndKeepsTheRunWithinThePipelinesLimits) {
  const QVariantMap full{{"captionStyle", "phraseBlock"},   {"taglineCardStyle", "none"},
                         {"coldOpenEnabled", false},        {"watermarkText", "@keynote"},
                         {"captionFontScale", 1.25},        {"taglineFontScale", 0.8},
                         {"clipCount", 4},                  {"maxClipDurationSeconds", 120},
                         {"language", "korean"},            {"languageConfirmed", true},
                         {"startMode", "restyle"}};
  const Settings s = ProcessingScreenController::settingsFrom(full);
  EXPECT_EQ(s.captionStyle, CaptionStylePreset::phraseBlock);
  EXPECT_EQ(s.taglineCardStyle, TaglineCardStylePreset::none);
  EXPECT_FALSE(s.coldOpenEnabled);
  EXPECT_EQ(s.watermarkText, "@keynote");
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
  const Settings d = ProcessingScreenController::settingsFrom(odd);
  EXPECT_EQ(d.captionStyle, CaptionStylePreset::boldWord);
  EXPECT_EQ(d.taglineCardStyle, TaglineCardStylePreset::titleCardWhite);
  EXPECT_FALSE(d.watermarkText.has_value());
  EXPECT_EQ(d.language, content_language::fromSystemLocale());
  EXPECT_FALSE(ProcessingScreenController::restyleMode(odd));
  EXPECT_FALSE(ProcessingScreenController::restyleMode({}));
}

}  // namespace
}  // namespace kelvara::testing
