#pragma once
// The rows of the processing screen's pass chain: one per pass in running order, each derived
// from the run's current pass, status and pass progress alone. Pure functions, any thread.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SharedModels/Library/PassType.h"

namespace kelvara::pass_chain {

enum class RowState { upcoming, active, completed, failed };

struct Row {
  PassType pass{};
  RowState state = RowState::upcoming;
  std::int64_t index = 0;  ///< 1 for ingest … 6 for render
  double progress = 0;
  std::optional<QString> currentItem;  ///< the current pass's row only
  std::optional<QString> eta;          ///< the current pass's row only
  bool isPaused = false;
  bool operator==(const Row&) const = default;
};

struct Inputs {
  std::optional<PassType> currentPass;
  JobStatus status = JobStatus::pending;
  double passProgress = 0;
  std::optional<QString> statusDetail;
  std::optional<QString> estimatedTimeRemaining;
};

/// No current pass: every row upcoming. The current pass: failed when the run failed, else active
/// (also once the run completed). Earlier passes completed, later ones upcoming.
RowState rowState(const Inputs& inputs, PassType pass);
Row row(const Inputs& inputs, PassType pass);
std::vector<Row> rows(const Inputs& inputs);

/// The whole percent of a fraction, truncated (0.29 reads 28: the product is just below 29); 0 for
/// a value that is not finite.
std::int64_t percent(double progress);

struct Title {
  QString title;
  QString subtitle;
};
Title passTitle(PassType pass);

/// The text beside the percentage: "Complete" on a completed row, else the pass's current item.
QString itemText(const Row& row);
/// The time column: empty on a completed row, else the estimate or "—".
QString timeText(const Row& row);

}  // namespace kelvara::pass_chain
