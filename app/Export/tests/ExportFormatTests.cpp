// What the export screen writes, as tables of the hard cases: times are truncated, never
// rounded; a count of exactly one is singular and zero is plural; the estimate drops its
// fraction while the free space keeps one decimal; the run's summary names the right total.

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

#include "app/Export/ExportFormat.h"

namespace kelvara::testing {
namespace {

using namespace export_format;

// Each end loses its own fraction, while the length subtracts first and truncates after. So 5.9 to
// 65.2 reads 0:05–1:05, yet its 59.3 seconds give "59s". Minutes run on past 59 with no hour
// field, as 3725 seconds shows with 62:05.
TEST(ExportFormat, TimesDropTheirFraction) {
  struct Case {
    double start, end;
    const char* range;
    const char* length;
  };
  for (const Case& c : {Case{5.9, 65.2, "0:05\u20131:05", "59s"}, Case{3599.5, 3725, "59:59\u201362:05", "125s"},
                        Case{0, 0.99, "0:00\u20130:00", "0s"}}) {
    SCOPED_TRACE(c.range);
    EXPECT_EQ(timeRange(c.start, c.end), QString::fromUtf8(c.range));
    EXPECT_EQ(lengthText(c.start, c.end), QString::fromUtf8(c.length));
  }
  struct Total {
    double seconds;
    const char* text;
  };
  // Below 60 the total is plain seconds, and from exactly 60 on it is minutes and two-digit
  // seconds. NaN has to read "0s", since it has no integer to be cut down to.
  for (const Total& t : {Total{0, "0s"}, Total{59.9, "59s"}, Total{60, "1:00"}, Total{125, "2:05"}, Total{3725, "62:05"},
                         Total{std::numeric_limits<double>::quiet_NaN(), "0s"}}) {
    EXPECT_EQ(totalDuration(t.seconds), QString::fromUtf8(t.text)) << t.seconds;
  }
}

TEST(ExportFormat, CountsAreSingularOnlyForOne) {
  struct Case {
    int n;
    const char* subtitle;
    const char* button;
    const char* time;
  };
  // The estimate has a floor of one minute, so zero clips and one clip both show "~1m". It also
  // grows more slowly than the count: 5 clips give 3 minutes and 20 give 12.
  for (const Case& c : {Case{0, "Talk \u00B7 0 clips selected", "Export 0 clips", "~1m"},
                        Case{1, "Talk \u00B7 1 clip selected", "Export 1 clip", "~1m"},
                        Case{2, "Talk \u00B7 2 clips selected", "Export 2 clips", "~2m"},
                        Case{5, "Talk \u00B7 5 clips selected", "Export 5 clips", "~3m"},
                        Case{10, "Talk \u00B7 10 clips selected", "Export 10 clips", "~6m"},
                        Case{20, "Talk \u00B7 20 clips selected", "Export 20 clips", "~12m"}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(subtitle(QStringLiteral("Talk"), c.n), QString::fromUtf8(c.subtitle));
    EXPECT_EQ(exportButtonText(c.n), QString::fromUtf8(c.button));
    EXPECT_EQ(estimatedTimeText(c.n), QString::fromUtf8(c.time));
  }
  EXPECT_EQ(completionText(1, QStringLiteral("Clips")), QStringLiteral("1 clip saved to Clips"));
  // An empty folder name falls back to the word "folder", so the sentence still ends properly.
  EXPECT_EQ(completionText(3, QString()), QStringLiteral("3 clips saved to folder"));
}

TEST(ExportFormat, TheEstimateDropsItsFractionAndTheFreeSpaceKeepsOneDecimalInAnyLocale) {
  // German writes a decimal comma, so text formatted through the default locale would give "3,5
  // GB" here. The default belongs to the whole process, hence the reset to C at the end; the
  // checks between are EXPECTs, which let the test run on to it.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(fileSizeText(99.9), QStringLiteral("~99 MB"));
  // The two numbers are cut differently: 99.9 MB is truncated to 99, while 3.46 GB is rounded to
  // 3.5.
  EXPECT_EQ(bannerHeadline(99.9, 3.46, true), QStringLiteral("Disk OK \u00B7 ~99 MB needed, 3.5 GB free"));
  EXPECT_EQ(bannerHeadline(1234.5, 0, false), QStringLiteral("Low disk space \u00B7 ~1234 MB needed"));
  QLocale::setDefault(QLocale::c());
}

TEST(ExportFormat, TheRowStatusAndTheRunSummary) {
  EXPECT_EQ(rowStatus(true, true, true, false), RowStatus::saved);
  // Only the second flag differs from the row above, and that alone takes the row from saved back
  // to ready.
  EXPECT_EQ(rowStatus(true, false, true, false), RowStatus::ready) << "unselected after the run";
  EXPECT_EQ(rowStatus(false, true, false, true), RowStatus::percent);
  EXPECT_EQ(rowStatus(false, false, false, true), RowStatus::ready);
  EXPECT_EQ(percentText(std::nullopt), QStringLiteral("0%"));
  EXPECT_EQ(percentText(0.3), QStringLiteral("30%"));
  // Truncation keeps "100%" for a finished clip; rounding would show it at 0.999 already.
  EXPECT_EQ(percentText(0.999), QStringLiteral("99%"));
  EXPECT_EQ(percentText(1.0), QStringLiteral("100%"));
  // Only 5 and 4 have tiers of their own. Everything else tried here, including the out-of-range 6
  // and -1, falls to "fair".
  for (const auto& [score, tier] : std::vector<std::pair<std::int64_t, const char*>>{
           {5, "strong"}, {4, "good"}, {3, "fair"}, {0, "fair"}, {6, "fair"}, {-1, "fair"}}) {
    EXPECT_EQ(tierName(score), QString::fromUtf8(tier)) << score;
  }
  // The arguments are failed, total and saved. No failure gives no error at all, and a saved count
  // of zero switches to the "none of" sentence.
  EXPECT_FALSE(runError(0, 5, 5));
  EXPECT_EQ(runError(2, 5, 3), QStringLiteral("2 of 5 clips couldn't be exported."));
  EXPECT_EQ(runError(3, 3, 0), QStringLiteral("Export failed: none of the 3 clips could be exported."));
}

}  // namespace
}  // namespace kelvara::testing
