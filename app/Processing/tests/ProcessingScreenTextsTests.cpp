/*
 * Checks the plain functions that turn a run's state into the processing screen's texts and decide
 * which controls, notices and banners it shows. Most tests walk a table of inputs and expected
 * results, and no view model or event loop is needed. Texts are compared as UTF-8 standard
 * strings, so the separators and the Japanese and Chinese names must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/Processing/ProcessingScreenTexts.h"

namespace kelvara {
namespace {

using namespace processing_screen;

TEST(ProcessingScreenTexts, ElapsedDurationAndPercentage) {
  // Fractions of a second are cut, not rounded, so 75.9 gives 01:15. The hours part appears from
  // 3600 seconds on: 3725 is 1 hour, 2 minutes and 5 seconds. NaN reads as zero.
  const std::pair<double, const char*> durations[] = {{75.9, "01:15"}, {3725, "01:02:05"}, {59.9, "00:59"},
                                                      {3600, "01:00:00"}, {0, "00:00"},    {NAN, "00:00"}};
  for (const auto& [seconds, text] : durations) EXPECT_EQ(formatElapsed(seconds).toStdString(), text) << seconds;
  // Values are held between 0 and 1 and then truncated, so 0.999 stays at 99% and 100% means the
  // run is really full.
  const std::pair<double, const char*> percents[] = {{0.999, "99%"}, {1.0, "100%"}, {0, "0%"}, {0.5049, "50%"},
                                                     {1.7, "100%"},  {-0.2, "0%"},  {NAN, "0%"}};
  for (const auto& [p, text] : percents) EXPECT_EQ(percentText(p).toStdString(), text) << p;
}

TEST(ProcessingScreenTexts, SubtitleNamesWhatIsKnown) {
  LibraryVideo video;
  EXPECT_EQ(subtitle(video).toStdString(), "On-device transcript · cloud selection");
  // Duration and language are optional parts put in front of the fixed text, which stands alone
  // for a video that has neither.
  video.durationSeconds = 3725;
  video.contentLanguage = ContentLanguage::japanese;
  EXPECT_EQ(subtitle(video).toStdString(), "01:02:05 · 日本語 · On-device transcript · cloud selection");
}

TEST(ProcessingScreenTexts, TimerLineTable) {
  struct Case {
    std::optional<double> elapsed;
    std::optional<std::string> remaining;
    bool ended;
    JobStatus status;
    const char* text;
  };
  // The remaining time is shown while running but dropped when paused, even if a value is passed
  // in. An ended run says "Done in" for completed and degraded, while a failed one shows the bare
  // time.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, JobStatus::running, "—"},
      {65, std::nullopt, false, JobStatus::running, "1m 5s"},
      {65, "3m 0s", false, JobStatus::running, "1m 5s · ~3m 0s left"},
      {65, "3m 0s", false, JobStatus::paused, "1m 5s"},
      {125, std::nullopt, true, JobStatus::completed, "Done in 2m 5s"},
      {125, std::nullopt, true, JobStatus::degraded, "Done in 2m 5s"},
      {125, std::nullopt, true, JobStatus::failed, "2m 5s"},
  };
  for (const Case& c : cases) EXPECT_EQ(timerText(c.elapsed, c.remaining, c.ended, c.status).toStdString(), c.text);
}

TEST(ProcessingScreenTexts, ControlsNoticesAndBannersByState) {
  const std::pair<JobStatus, RunControls> controls[] = {
      {JobStatus::pending, RunControls::pause},        {JobStatus::running, RunControls::pause},
      {JobStatus::pausing, RunControls::none},         {JobStatus::paused, RunControls::resumeAndCancel},
      {JobStatus::completed, RunControls::none},       {JobStatus::failed, RunControls::none},
      {JobStatus::degraded, RunControls::none}};
  for (const auto& [status, shown] : controls) {
    EXPECT_EQ(runControls(status), shown) << platform::toRaw(status);
    EXPECT_EQ(showsPausingNotice(status), status == JobStatus::pausing);
    EXPECT_EQ(showsFailureCard(status), status == JobStatus::failed);
  }
  // The banner needs a count of exactly zero and a false flag; a negative count does not bring it
  // up.
  EXPECT_TRUE(showsCreditBanner(0, false));
  EXPECT_FALSE(showsCreditBanner(0, true));
  EXPECT_FALSE(showsCreditBanner(1, false));
  EXPECT_FALSE(showsCreditBanner(-3, false));
  EXPECT_EQ(recoveryMessage(ContentLanguage::chinese).toStdString(),
            "This video doesn’t sound like 简体中文. Pick its spoken language and we’ll analyze it again.");
}

}  // namespace
}  // namespace kelvara
