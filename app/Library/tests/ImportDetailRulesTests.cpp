#include <gtest/gtest.h>

#include <cmath>

#include "app/Library/ImportDetailRules.h"

namespace kelvara {
namespace {

using namespace import_detail;

TEST(ImportDetailRules, AnalyzeIsHeldBackOnlyBySignedInEmptyAccountsAndAnotherRun) {
  struct Case {
    bool signedIn;
    std::int64_t balance;
    bool blocked;
    AnalyzeState state;
  };
  const QString topUp = "Top up credits in Settings";
  const QString busy = "Another video is being analyzed — wait for it to finish";
  const Case cases[] = {
      {true, 5, false, {true, ""}},   {true, 0, false, {false, topUp}},  {true, -2, false, {false, topUp}},
      {false, 0, false, {true, ""}},  {false, -5, false, {true, ""}},    {true, 0, true, {false, busy}},
      {false, 9, true, {false, busy}}, {true, 1, false, {true, ""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.signedIn << " " << c.balance << " " << c.blocked);
    EXPECT_EQ(analyzeState(c.signedIn, c.balance, c.blocked), c.state);
  }
}

TEST(ImportDetailRules, CreditLineAndSubtitleTexts) {
  EXPECT_EQ(creditChipText(0), "0 credits · top up to analyze");
  EXPECT_EQ(creditChipText(-1), "0 credits · top up to analyze");
  EXPECT_EQ(creditChipText(12), "12 credits");
  EXPECT_EQ(priceText(std::nullopt), "· billed by video length");
  EXPECT_EQ(priceText(29 * 60.0), "· this video: 1 credits");
  EXPECT_EQ(priceText(30 * 60.0), "· this video: 2 credits");
  EXPECT_EQ(subtitle(false, 8), "We’ll analyze it on-device — we’ll produce up to 8 short candidates.");
  EXPECT_EQ(subtitle(true, 8), "Adjust options and run the full analysis again — this replaces the current clips.");
}

TEST(ImportDetailRules, TheProbeListensToAtMostThirtySeconds) {
  const std::pair<std::optional<double>, SampleRange> cases[] = {
      {3600.0, {360, 30}}, {100.0, {10, 30}}, {31.0, {1, 30}},         {20.0, {0, 20}},
      {0.5, {0, 1}},       {30.0, {0, 30}},   {std::nullopt, {0, 30}}, {NAN, {0, 30}}, {INFINITY, {0, 30}}};
  for (const auto& [duration, range] : cases) {
    SCOPED_TRACE(duration ? *duration : -1);
    EXPECT_EQ(languageSampleRange(duration), range);
  }
}

TEST(ImportDetailRules, AProbeAnswerReplacesOnlyAnEnglishOrChineseSelectionTheUserDidNotMake) {
  using L = ContentLanguage;
  struct Case {
    L selected;
    std::optional<L> detected;
    bool picked;
    L result;
  };
  const Case cases[] = {{L::english, L::chinese, false, L::chinese}, {L::chinese, L::english, false, L::english},
                        {L::japanese, L::chinese, false, L::japanese}, {L::korean, L::english, false, L::korean},
                        {L::traditionalChinese, L::chinese, false, L::traditionalChinese},
                        {L::english, L::chinese, true, L::english},   {L::english, std::nullopt, false, L::english}};
  for (const Case& c : cases) EXPECT_EQ(selectionAfterProbe(c.selected, c.detected, c.picked), c.result);
}

}  // namespace
}  // namespace kelvara
