/*
 * Builds the pass chain's rows from a run's inputs, plus the short texts shown with them. Where a
 * pass stands in the enum's case table decides everything about order: rows() walks that table,
 * row() fills one entry, and rowState() compares the entry's place with the current pass's place.
 * Nothing is kept between calls, so equal inputs give equal rows.
 */
#include "app/Processing/PassChainRows.h"

#include <cmath>

namespace kelvara::pass_chain {
namespace {

// The 0-based place in the case table. A pass the table lacks gets the table's size and so sorts
// after all listed ones.
std::size_t position(PassType pass) {
  const auto& cases = platform::RawEnumTraits<PassType>::cases;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].first == pass) return i;
  }
  return cases.size();
}

}  // namespace

RowState rowState(const Inputs& inputs, PassType pass) {
  if (!inputs.currentPass) return RowState::upcoming;
  if (pass == *inputs.currentPass) return inputs.status == JobStatus::failed ? RowState::failed : RowState::active;
  return position(pass) < position(*inputs.currentPass) ? RowState::completed : RowState::upcoming;
}

Row row(const Inputs& inputs, PassType pass) {
  Row r;
  r.pass = pass;
  r.state = rowState(inputs, pass);
  // Shown counting starts at 1, so ingest at position 0 reads 1.
  r.index = static_cast<std::int64_t>(position(pass)) + 1;
  const bool isCurrent = inputs.currentPass && *inputs.currentPass == pass;
  if (!inputs.currentPass) {
    r.progress = 0;
  } else if (isCurrent) {
    r.progress = inputs.passProgress;
  } else {
    // Passes already behind the current one draw a full bar, those still to come an empty one.
    r.progress = position(pass) < position(*inputs.currentPass) ? 1 : 0;
  }
  if (isCurrent) {
    r.currentItem = inputs.statusDetail;
    r.eta = inputs.estimatedTimeRemaining;
  }
  // Set from the run's status alone, so every row carries the same flag, not just the current one.
  r.isPaused = inputs.status == JobStatus::pausing || inputs.status == JobStatus::paused;
  return r;
}

std::vector<Row> rows(const Inputs& inputs) {
  std::vector<Row> result;
  for (const auto& [pass, raw] : platform::RawEnumTraits<PassType>::cases) result.push_back(row(inputs, pass));
  return result;
}

std::int64_t percent(double progress) {
  const double scaled = std::trunc(progress * 100.0);
  // The test comes before the cast because converting a NaN or out-of-range double to an integer
  // is undefined. There is no clamp to 100: 1.5 gives 150.
  return std::isfinite(scaled) && std::abs(scaled) < 1e15 ? static_cast<std::int64_t>(scaled) : 0;
}

Title passTitle(PassType pass) {
  switch (pass) {
    case PassType::ingest: return {QStringLiteral("Preparing"), QStringLiteral("Setting things up")};
    case PassType::transcribe: return {QStringLiteral("Analyzing"), QStringLiteral("Watching your video")};
    case PassType::discover: return {QStringLiteral("Finding highlights"), QStringLiteral("Spotting the magic")};
    case PassType::evaluate: return {QStringLiteral("Scoring"), QStringLiteral("Ranking the best moments")};
    case PassType::cloudEnhance: return {QStringLiteral("Enhancing"), QStringLiteral("Adding finishing touches")};
    case PassType::render: return {QStringLiteral("Creating"), QStringLiteral("Building your clips")};
  }
  return {};
}

QString itemText(const Row& row) {
  if (row.state == RowState::completed) return QStringLiteral("Complete");
  return row.currentItem.value_or(QString());
}

QString timeText(const Row& row) {
  if (row.state == RowState::completed) return QString();
  return row.eta.value_or(QStringLiteral("—"));
}

}  // namespace kelvara::pass_chain
