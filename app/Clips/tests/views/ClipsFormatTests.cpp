// The clip list's presenters as tables of hard cases: the tier and meter texts, the card's
// time row and badge, the toolbar's texts, the grid's geometry, and that numbers keep their
// full stop under a German locale while counts in sentences follow it.

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <limits>

#include "app/Clips/CandidateCardFormat.h"
#include "app/Clips/CandidateGridLayout.h"
#include "app/Clips/CandidatesToolbarFormat.h"
#include "app/DesignSystem/SymbolPainter.h"
#include "tests/support/qt/SymbolInk.h"

namespace kelvara::testing {
namespace {

// Each row runs a score to its tier, then feeds that tier string to the bar count and the spoken
// text. Only 5 and 4 match a tier of their own. The 6 row guards the exact match: a "5 or more"
// test would call it strong, but it must fall to fair with one bar, as 0 and the negatives do.
TEST(RecommendationMeterFormat, TierComesFromTheScoreByExactEquality) {
  struct Case {
    int score;
    const char* tier;
    int lit;
    const char* accessible;
  };
  const Case cases[] = {
      {5, "strong", 3, "Recommendation: Strong, 3 of 3"}, {4, "good", 2, "Recommendation: Good, 2 of 3"},
      {3, "fair", 1, "Recommendation: Fair, 1 of 3"},     {1, "fair", 1, "Recommendation: Fair, 1 of 3"},
      {0, "fair", 1, "Recommendation: Fair, 1 of 3"},     {6, "fair", 1, "Recommendation: Fair, 1 of 3"},
      {-7, "fair", 1, "Recommendation: Fair, 1 of 3"},   {-1, "fair", 1, "Recommendation: Fair, 1 of 3"},
  };
  CandidateCardFormat format;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    const QString tier = format.tier(c.score);
    EXPECT_EQ(tier, QString::fromLatin1(c.tier));
    EXPECT_EQ(format.litBars(tier), c.lit);
    EXPECT_EQ(format.meterAccessibilityText(tier), QString::fromLatin1(c.accessible));
  }
  // An invalid QVariant is not the same as a score of 0. Zero still shows fair with one bar, while
  // a missing score gives an empty tier and silences the whole summary, even with a rank of 2 of 9
  // supplied.
  EXPECT_EQ(format.tier(QVariant()), QString()) << "no score: no meter";
  EXPECT_EQ(format.meterSummary(QVariant(), 2, 9, {}), QString());
}

TEST(RecommendationMeterFormat, SummaryAddsRankAndWatchOutsOnlyWhenPresent) {
  CandidateCardFormat format;
  EXPECT_EQ(format.meterSummary(4, 0, 0, {}), QStringLiteral("Recommendation: Good"));
  EXPECT_EQ(format.meterSummary(5, 2, 9, {}), QStringLiteral("Recommendation: Strong · #2 of 9"));
  // A position of 0 drops the rank part even though the count is 9. Watch-outs are joined with
  // commas in the order given, and their text passes through unchanged.
  EXPECT_EQ(format.meterSummary(2, 0, 9, {"Ends before the payoff lands", "Weird Code"}),
            QStringLiteral("Recommendation: Fair · watch-outs: Ends before the payoff lands, Weird Code"));
  // A lone clip still shows its rank: 1 of 1 is not treated as missing.
  EXPECT_EQ(format.meterSummary(3, 1, 1, {"A"}), QStringLiteral("Recommendation: Fair · #1 of 1 · watch-outs: A"));
}

TEST(CandidateCardFormatting, TimeRangeTruncatesAndDurationRoundsHalvesAway) {
  struct Case {
    double start, end;
    const char* range;
    const char* duration;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The range cuts each end to whole seconds by itself, while the duration rounds the raw
  // difference, so the two may disagree: 0 to 9.5 shows 00:09 but lasts 10s. Minutes run past 59
  // with no hours, so 3725 is 62:05. A start of -3 shows as 00:00 yet still counts in the
  // duration, 5.5 rounding to 6s. NaN gives 00:00 and 0s. Reversed ends give -0.5, which rounds
  // away from zero to -1s.
  const Case cases[] = {
      {75.9, 93.2, "01:15–01:33", "17s"},
      {59.9, 61, "00:59–01:01", "1s"},
      {0, 9.5, "00:00–00:09", "10s"},
      {10, 10.49, "00:10–00:10", "0s"},
      {3599.99, 3725, "59:59–62:05", "125s"},
      {-3, 2.5, "00:00–00:02", "6s"},
      {nan, 5, "00:00–00:05", "0s"},
      {20, 19.5, "00:20–00:19", "-1s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    // The range holds an en dash, so the expected text is read as UTF-8; the duration is plain
    // ASCII.
    EXPECT_EQ(candidate_card::timeRange(c.start, c.end), QString::fromUtf8(c.range));
    EXPECT_EQ(candidate_card::durationText(c.start, c.end), QString::fromLatin1(c.duration));
  }
}

TEST(CandidateCardFormatting, HookLengthRoundsToTenthsBeforeSplittingMinutes) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Rounding to tenths has to come before the choice of form and the split into minutes. 59.96
  // becomes 60.0 and so reads 1:00.0, not 60.0s, and 119.96 reads 2:00.0 where splitting first
  // would leave 1:60.0. Negative and infinite lengths fall back to 0.0s.
  const Case cases[] = {
      {4.2, "4.2s"},      {3.04, "3.0s"},     {0, "0.0s"},        {-2.5, "0.0s"},
      {59.94, "59.9s"},   {59.96, "1:00.0"},  {60, "1:00.0"},     {65, "1:05.0"},
      {75.3, "1:15.3"},   {119.96, "2:00.0"}, {600.04, "10:00.0"}, {std::numeric_limits<double>::infinity(), "0.0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(candidate_card::hookLength(c.seconds), QString::fromLatin1(c.text));
  }
  CandidateCardFormat format;
  EXPECT_EQ(format.hookText(true, 4.2), QStringLiteral("· Hook 4.2s"));
  // The flag alone hides the hook text; the length passed with it is then ignored.
  EXPECT_EQ(format.hookText(false, 4.2), QString());
}

TEST(CandidateCardFormatting, OneBadgeByPrecedence) {
  struct Case {
    const char* stage;
    bool renderAvailable;
    const char* issue;
    const char* badge;
    const char* text;
    const char* accessible;
    const char* symbol;
  };
  // The rows are ordered by precedence. Degraded wins over both a missing file and a framing
  // issue, then a rendered clip without its file is reclaimed even if letterboxed, then a known
  // framing issue shows. Enhanced with no file is not reclaimed, since that badge needs the
  // rendered stage. An unknown issue code gives no badge instead of a generic warning.
  const Case cases[] = {
      {"degraded", true, "multiPerson", "qualityDegraded", "Quality degraded", "Quality degraded",
       "exclamationmark.triangle.fill"},
      {"degraded", false, "", "qualityDegraded", "Quality degraded", "Quality degraded", "exclamationmark.triangle.fill"},
      {"rendered", false, "letterboxed", "reclaimed", "Reclaimed · Restyle to re-render",
       "Render reclaimed. Restyle to re-render.", "arrow.triangle.2.circlepath"},
      {"rendered", true, "onScreenText", "weakFraming", "Weak framing — on-screen text/slide",
       "Weak framing — on-screen text/slide", "exclamationmark.triangle.fill"},
      {"enhanced", false, "lowQuality", "weakFraming", "Weak framing — no clear subject",
       "Weak framing — no clear subject", "exclamationmark.triangle.fill"},
      {"rendered", true, "", "none", "", "", ""},
      {"enhanced", false, "", "none", "", "", ""},
      {"rendered", true, "notAnIssue", "none", "", "", ""},
  };
  CandidateCardFormat format;
  for (const Case& c : cases) {
    // Stages repeat across rows, so the trace joins all three inputs to tell which row failed.
    SCOPED_TRACE(std::string(c.stage) + "/" + c.issue + (c.renderAvailable ? "/file" : "/nofile"));
    const QString stage = QString::fromLatin1(c.stage);
    const QString issue = QString::fromLatin1(c.issue);
    EXPECT_EQ(format.badge(stage, c.renderAvailable, issue), QString::fromLatin1(c.badge));
    EXPECT_EQ(format.badgeText(stage, c.renderAvailable, issue), QString::fromUtf8(c.text));
    EXPECT_EQ(format.badgeAccessibilityText(stage, c.renderAvailable, issue), QString::fromUtf8(c.accessible));
    EXPECT_EQ(format.badgeSymbol(stage, c.renderAvailable, issue), QString::fromLatin1(c.symbol));
  }
}

TEST(CandidatesToolbarFormatting, CountsHelpTextsAndMenus) {
  EXPECT_EQ(candidates_toolbar::selectedText(3), QStringLiteral("3 selected"));
  // The first argument is the selection and the second the total. An empty selection means every
  // clip, so 0 of 12 offers all 12.
  EXPECT_EQ(candidates_toolbar::exportHelp(0, 12), QStringLiteral("Export all 12 clips"));
  EXPECT_EQ(candidates_toolbar::exportHelp(3, 3), QStringLiteral("Export the 3 selected clips"));
  EXPECT_FALSE(candidates_toolbar::exportEnabled(0));
  EXPECT_TRUE(candidates_toolbar::exportEnabled(1));
  EXPECT_EQ(candidates_toolbar::rerunHelp("Restyle"), QStringLiteral("Restyle this video"));

  // Flattening each map to "raw=name" and comparing whole lists pins the order of the menu as well
  // as its entries.
  QStringList sortNames;
  for (const QVariant& item : CandidatesToolbarFormat::sortItems()) {
    sortNames << item.toMap().value("raw").toString() + "=" + item.toMap().value("name").toString();
  }
  EXPECT_EQ(sortNames, (QStringList{"bestFirst=Recommendation", "timeInSource=Time in source", "duration=Duration"}));
  QStringList rows;
  for (const QVariant& row : CandidatesToolbarFormat::shortcuts()) {
    rows << row.toMap().value("key").toString() + "=" + row.toMap().value("description").toString();
  }
  EXPECT_EQ(rows, (QStringList{"Space=Preview", "Ctrl+E=Export"}));
  QStringList chips;
  for (const QVariant& chip : CandidatesToolbarFormat::filterChips()) {
    // The suffix records which chips carry a dot, so a dot that moves to another chip fails the
    // comparison.
    chips << chip.toMap().value("raw").toString() + (chip.toMap().value("dot").toBool() ? "+dot" : "");
  }
  EXPECT_EQ(chips, (QStringList{"all", "edited+dot"}));
  CandidatesToolbarFormat format;
  // With 7 clips of which 2 are edited, the chip's raw value picks which of the two counts is
  // returned.
  EXPECT_EQ(format.chipCount("all", 7, 2), 7);
  EXPECT_EQ(format.chipCount("edited", 7, 2), 2);
}

TEST(ClipsFormatLocale, NumbersKeepTheirFullStopWhileCountsInSentencesFollowTheLocale) {
  // A default-constructed QLocale takes the current default, so this copy must be made before the
  // next line replaces it.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(candidate_card::hookLength(4.2), QStringLiteral("4.2s"));
  EXPECT_EQ(candidate_card::hookLength(75.3), QStringLiteral("1:15.3"));
  EXPECT_EQ(candidate_card::durationText(0, 1234.4), QStringLiteral("1234s"));
  EXPECT_EQ(candidate_card::timeRange(75.9, 93.2), QStringLiteral("01:15–01:33"));
  // Rank numbers stay ungrouped even above a thousand, unlike the selected count below, which
  // takes the German separator and reads 1.234.
  EXPECT_EQ(candidate_card::meterSummary(QualityTier::good, std::pair<std::int64_t, std::int64_t>{1234, 5678}, {}),
            QStringLiteral("Recommendation: Good · #1234 of 5678"));
  EXPECT_EQ(candidates_toolbar::selectedText(1234), QStringLiteral("1.234 selected"));
  // The default locale is shared by the whole process, so it is put back for the tests that
  // follow. The checks above are EXPECTs, not ASSERTs, so a failed one still reaches this line.
  QLocale::setDefault(before);
}

TEST(CandidateGridGeometry, ColumnsAndPinnedWidthAtKnownWidths) {
  // A measured 1000 with a 15-pt scroller: 985 with margins, 921 inside, three columns of 291.
  const double pinned = candidate_grid::pinnedWidth(1000, 15);
  EXPECT_DOUBLE_EQ(pinned, 985);
  EXPECT_EQ(candidate_grid::columns(pinned - 64), 3);
  // Three columns leave two gaps of 24: 921 - 48 = 873, and a third of that is 291.
  EXPECT_DOUBLE_EQ(candidate_grid::columnWidth(pinned - 64), 291);
  // 700 with no scroller: 636 inside, two columns of 306.
  EXPECT_EQ(candidate_grid::columns(candidate_grid::pinnedWidth(700, 0) - 64), 2);
  EXPECT_DOUBLE_EQ(candidate_grid::columnWidth(636), 306);
  struct Case {
    double width;
    int columns;
  };
  // These widths sit on the steps. A column needs at least 240 and each further one adds a gap of
  // 24, so two fit from 504 (240 + 24 + 240) and three from 768. Zero, negative and NaN widths
  // still give one column, so the count never drops to 0 here.
  for (const Case& c : {Case{239, 1}, Case{240, 1}, Case{503, 1}, Case{504, 2}, Case{768, 3}, Case{0, 1}, Case{-50, 1},
                        Case{std::numeric_limits<double>::quiet_NaN(), 1}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(candidate_grid::columns(c.width), c.columns);
  }
  EXPECT_DOUBLE_EQ(candidate_grid::pinnedWidth(10, 15), 0) << "narrower than the scroller: pinned to 0";
  EXPECT_DOUBLE_EQ(candidate_grid::pinnedWidth(0, 15), 0) << "not measured yet: not pinned";
  EXPECT_DOUBLE_EQ(candidate_grid::columnWidth(100), 100) << "one column narrower than the minimum takes the width";
  // 0.5625 is 9:16, width over height, and the result is rounded to a whole number: 291 / 0.5625 =
  // 517.33, giving 517.
  EXPECT_DOUBLE_EQ(candidate_grid::stillHeight(291), std::round(291 / 0.5625));
  // The 480 is the still's height at a width of 270 (270 / 0.5625). The other terms add 82, for
  // 562 in total.
  EXPECT_DOUBLE_EQ(candidate_grid::tallestCardHeight(270, 20), 480 + 11 + 34 + 8 + 16 + 13);
}

TEST(ClipsSymbols, EverySymbolTheClipListNamesDrawsInsideItsSquare) {
  const char* names[] = {"checkmark.circle.fill", "circle", "play.fill", "clock", "pencil", "square.and.pencil",
                         "chevron.right", "exclamationmark.triangle.fill", "arrow.triangle.2.circlepath",
                         "info.circle", "chevron.up.chevron.down", "checkmark", "square.grid.2x2", "list.bullet",
                         "keyboard", "paintbrush", "arrow.clockwise", "square.and.arrow.up",
                         "exclamationmark.circle"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A missing name stops the test here through ASSERT, so the symbols after it are not measured
    // in that run.
    ASSERT_TRUE(SymbolPainter::has(name));
    const SymbolInk ink = symbolInk(name, SymbolWeight::semibold);
    // The lower bound fails a symbol that is known but draws next to nothing; the zero below fails
    // one that spills over its edge.
    EXPECT_GT(ink.inside, 12);
    EXPECT_EQ(ink.outside, 0);
  }
}

}  // namespace
}  // namespace kelvara::testing
