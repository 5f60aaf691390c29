/*
 * Checks display texts and input rules as tables of inputs and expected results, calling each
 * function directly without a library or a media file. The first tests cover the labels for
 * duration, resolution, size and sound, the later ones the clip duration and caption scale
 * options. Absent, non-finite and oversized values have rows of their own, since they must lead to
 * a fixed result.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

#include "app/Library/AnalysisOptionsRules.h"
#include "app/Library/MetadataFormat.h"

namespace kelvara {
namespace {

using namespace metadata_format;
using namespace analysis_options;

TEST(MetadataFormat, DurationTexts) {
  // Seconds are cut, not rounded, so 59.9 gives "0:59". 3725 is one hour, two minutes and five
  // seconds. 9.3e18 lies just above the largest signed 64-bit integer, about 9.22e18, and
  // converting such a double to that type is undefined in C++.
  const std::pair<std::optional<double>, const char*> cases[] = {
      {0.0, "0:00"},       {59.9, "0:59"},      {60.0, "1:00"},     {3599.0, "59:59"}, {3600.0, "1:00:00"},
      {3725.0, "1:02:05"}, {36000.0, "10:00:00"}, {std::nullopt, "--:--"}, {NAN, "--:--"}, {INFINITY, "--:--"},
      {1e300, "--:--"},    {9.3e18, "--:--"}};
  for (const auto& [seconds, text] : cases) {
    SCOPED_TRACE(seconds ? std::to_string(*seconds) : "none");
    EXPECT_EQ(formatVideoDuration(seconds).toStdString(), text);
  }
}

TEST(MetadataFormat, SidebarDurationKeepsCountingMinutes) {
  // Minutes run past 59 here: 3725 is 62 times 60 plus 5, so "62:05". An unusable value gives no
  // text instead of dashes.
  const std::pair<std::optional<double>, std::optional<QString>> cases[] = {
      {59.9, "0:59"}, {125.0, "2:05"}, {3725.0, "62:05"}, {0.0, "0:00"},
      {std::nullopt, std::nullopt}, {NAN, std::nullopt}, {1e300, std::nullopt}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(sidebarDuration(seconds), text);
}

TEST(MetadataFormat, ResolutionGoesByHeightAlone) {
  // At height 1080, widths of 1920 and 1440 both give "1080p". An upright 1080 by 1920 video has
  // height 1920, which has no short name, so its size is written out.
  const std::pair<std::optional<VideoResolution>, QString> cases[] = {
      {VideoResolution{1920, 1080}, "1080p"}, {VideoResolution{1440, 1080}, "1080p"},
      {VideoResolution{2560, 1440}, "2K"},    {VideoResolution{3840, 2160}, "4K"},
      {VideoResolution{4096, 2160}, "4K"},    {VideoResolution{1280, 720}, "720p"},
      {VideoResolution{1080, 1920}, QString::fromUtf8("1080\u00D71920")},
      {VideoResolution{720, 1280}, QString::fromUtf8("720\u00D71280")},
      {std::nullopt, "Unknown"}};
  for (const auto& [resolution, text] : cases) EXPECT_EQ(resolutionLabel(resolution), text);
}

TEST(MetadataFormat, SizeInDecimalUnitsAndAbsentAsDashes) {
  // The default locale holds for the whole process: it is fixed so that the English texts match on
  // any machine, then set back to the system's.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(fileSizeLabel(std::nullopt), "--");
  EXPECT_EQ(fileSizeLabel(1'234'567), "1.2 MB");
  EXPECT_EQ(fileSizeLabel(999), "999 bytes");
  QLocale::setDefault(QLocale::system());
}

TEST(MetadataFormat, AudioComesFromTheFileNotAFixedText) {
  using Facts = std::optional<std::optional<AudioFacts>>;
  // A channel count or rate of 0 is left out of the label, so {0, 0, "mp3"} gives just "MP3".
  const std::pair<Facts, QString> cases[] = {
      {std::optional<AudioFacts>{AudioFacts{2, 48000, "aac"}}, QString::fromUtf8("Stereo · 48kHz · AAC")},
      {std::optional<AudioFacts>{AudioFacts{1, 44100, "aac"}}, QString::fromUtf8("Mono · 44.1kHz · AAC")},
      {std::optional<AudioFacts>{AudioFacts{6, 48000, "opus"}}, QString::fromUtf8("6 channels · 48kHz · OPUS")},
      {std::optional<AudioFacts>{AudioFacts{0, 0, "mp3"}}, "MP3"},
      {std::optional<AudioFacts>{AudioFacts{0, 0, ""}}, "--"},
      {std::optional<AudioFacts>{}, "No audio"},
      {Facts{}, "--"}};
  for (const auto& [facts, text] : cases) EXPECT_EQ(audioLabel(facts), text);
}

TEST(AnalysisOptionsRules, CommittingTheCustomDurationField) {
  const std::int64_t current = 75;
  // Numbers are held within 30 to 600, so "5" gives 30 and "1000" gives 600. Text that is not a
  // whole number keeps the current 75. The largest 64-bit integer still parses and becomes 600,
  // while one more overflows and counts as no number.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"45", 45},   {"  45\t", 45}, {"+45", 45},  {"5", 30},    {"-5", 30},   {"1000", 600},
      {"45s", 75},  {"4 5", 75},    {"abc", 75},  {"", 75},     {" \t ", 75}, {"+", 75},
      {"-", 75},    {"+-5", 75},    {"--5", 75},  {"9223372036854775807", 600},
      {"9223372036854775808", 75},  {"-9223372036854775809", 75}, {"4.5", 75}, {"\xd9\xa4\xd9\xa5", 75}};
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(committedDuration(QString::fromUtf8(text), current), value);
  }
}

TEST(AnalysisOptionsRules, DurationModeStepperAndCaptionSize) {
  EXPECT_TRUE(isCustomDuration(45));
  EXPECT_FALSE(isCustomDuration(90));
  EXPECT_TRUE(isCustomDuration(600));
  EXPECT_EQ(steppedDuration(45, +1), 50);
  EXPECT_EQ(steppedDuration(45, -1), 40);
  EXPECT_EQ(steppedDuration(600, +1), 600);
  EXPECT_EQ(steppedDuration(30, -1), 30);
  // 7 is raised to 30 before the step, giving 35; stepping first would give 12 and end at 30.
  EXPECT_EQ(steppedDuration(7, +1), 35);
  // A scale other than 0.85, 1.0 or 1.2 shows as 1.0 here. NAN compares equal to nothing, so it
  // has to reach that fallback too.
  const std::pair<double, double> scales[] = {{0.85, 0.85}, {1.0, 1.0}, {1.2, 1.2}, {1.1, 1.0}, {0.7, 1.0}, {NAN, 1.0}};
  for (const auto& [scale, shown] : scales) EXPECT_EQ(displayedCaptionScale(scale), shown);
}

}  // namespace
}  // namespace kelvara
