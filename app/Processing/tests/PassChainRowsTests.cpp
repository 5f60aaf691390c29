/*
 * Checks the list of six pass rows that the processing screen shows for a run, and the texts made
 * from them. Each test builds the inputs by hand from a current pass, a status, a progress value
 * and optional item and time texts, then compares the rows that come back. The helpers for item
 * text, time text and percentage are run on those same rows, so row state and wording are checked
 * together. Nothing is shared between the tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/Processing/PassChainRows.h"

namespace kelvara {
namespace {

using namespace pass_chain;
using S = RowState;

std::vector<S> states(const Inputs& inputs) {
  std::vector<S> out;
  for (const Row& r : rows(inputs)) out.push_back(r.state);
  return out;
}

TEST(PassChainRows, StatesByCurrentPassAndStatus) {
  struct Case {
    std::optional<PassType> current;
    JobStatus status;
    std::vector<S> expected;
  };
  // Passes before the current one expect completed, passes after it upcoming, and the status
  // decides only the current row. Discover is third, so its failure gives two completed, one
  // failed and three upcoming. A finished render still expects active.
  const Case cases[] = {
      {std::nullopt, JobStatus::failed, {S::upcoming, S::upcoming, S::upcoming, S::upcoming, S::upcoming, S::upcoming}},
      {PassType::transcribe, JobStatus::running, {S::completed, S::active, S::upcoming, S::upcoming, S::upcoming, S::upcoming}},
      {PassType::discover, JobStatus::failed, {S::completed, S::completed, S::failed, S::upcoming, S::upcoming, S::upcoming}},
      {PassType::render, JobStatus::completed, {S::completed, S::completed, S::completed, S::completed, S::completed, S::active}},
      {PassType::render, JobStatus::degraded, {S::completed, S::completed, S::completed, S::completed, S::completed, S::active}},
      {PassType::ingest, JobStatus::paused, {S::active, S::upcoming, S::upcoming, S::upcoming, S::upcoming, S::upcoming}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current ? std::string(platform::toRaw(*c.current)) : "none");
    EXPECT_EQ(states({c.current, c.status, 0.3, std::nullopt, std::nullopt}), c.expected);
  }
}

TEST(PassChainRows, OnlyTheCurrentRowCarriesItsDetailProgressAndTime) {
  const Inputs inputs{PassType::transcribe, JobStatus::running, 0.42, QString("Transcribing 2 of 3"), QString("1m 5s")};
  const std::vector<Row> all = rows(inputs);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0].index, 1);
  EXPECT_EQ(all[5].index, 6);
  EXPECT_EQ(all[0].progress, 1);
  EXPECT_EQ(itemText(all[0]), "Complete");
  EXPECT_EQ(timeText(all[0]), "");
  EXPECT_EQ(all[1].progress, 0.42);
  EXPECT_EQ(itemText(all[1]), "Transcribing 2 of 3");
  EXPECT_EQ(timeText(all[1]), "1m 5s");
  EXPECT_EQ(percent(all[1].progress), 42);
  for (std::size_t i = 2; i < 6; ++i) {
    EXPECT_EQ(all[i].progress, 0);
    EXPECT_FALSE(all[i].currentItem.has_value());
    EXPECT_EQ(timeText(all[i]), "—");
  }
  // Pausing already counts as paused on the row. With no texts given, the current row falls back
  // to a dash and an empty item.
  const Row current = row({PassType::evaluate, JobStatus::pausing, 0.5, std::nullopt, std::nullopt}, PassType::evaluate);
  EXPECT_TRUE(current.isPaused);
  EXPECT_EQ(timeText(current), "—");
  EXPECT_EQ(itemText(current), "");
}

TEST(PassChainRows, PercentTruncatesTheProduct) {
  // In doubles 0.29 * 100 is 28.999999999999996, so truncation gives 28 where rounding would give
  // 29. NaN and infinity must be caught before the conversion, because casting them to an integer
  // is undefined in C++.
  const std::pair<double, std::int64_t> cases[] = {{0.999, 99}, {0.29, 28}, {1.005, 100}, {0, 0}, {1, 100}, {NAN, 0}, {INFINITY, 0}};
  for (const auto& [p, shown] : cases) EXPECT_EQ(percent(p), shown) << p;
  EXPECT_EQ(passTitle(PassType::discover).title, "Finding highlights");
  EXPECT_EQ(passTitle(PassType::render).subtitle, "Building your clips");
}

}  // namespace
}  // namespace kelvara
