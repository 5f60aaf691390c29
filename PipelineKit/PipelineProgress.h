#pragma once
// One event of a pipeline run, as streamed to the processing screen and the batch queue.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/PipelineJob.h"

namespace kelvara {

namespace progress {
struct PassStarted {
  PassType pass;
  std::string description;
};
struct PassProgress {
  PassType pass;
  double fraction;
  std::optional<std::string> detail;
};
struct PassCompleted {
  PassType pass;
};
struct PassSkipped {
  PassType pass;
  std::string reason;
};
struct CandidateFound {
  std::int64_t count;
};
struct CreditEstimate {
  std::int64_t estCredits;
};
struct ClipProcessing {
  std::int64_t clipIndex;
  std::int64_t total;
};
struct ClipRendered {
  std::int64_t clipIndex;
  std::int64_t total;
  bool success;
  std::optional<ClipID> clipId;      ///< the clip the result is for
  std::optional<std::string> error;  ///< why it failed (none when it succeeded)
};
struct Completed {
  JobID jobId;
};
struct CompletedDegraded {
  JobID jobId;
  std::int64_t succeeded;
  std::int64_t failed;
};
/// The run failed or was refused. The error is any module's exception.
struct Failed {
  std::exception_ptr error;
  /// The error's user-facing description (its localizedDescription, else what()).
  std::string description() const;
};
struct CloudError {
  std::string message;
};
struct Paused {};
}  // namespace progress

using PipelineProgress =
    std::variant<progress::PassStarted, progress::PassProgress, progress::PassCompleted, progress::PassSkipped,
                 progress::CandidateFound, progress::CreditEstimate, progress::ClipProcessing, progress::ClipRendered,
                 progress::Completed, progress::CompletedDegraded, progress::Failed, progress::CloudError,
                 progress::Paused>;

/// Wraps an error value as a `failed` event.
template <class E>
PipelineProgress failedEvent(E error) {
  return progress::Failed{std::make_exception_ptr(std::move(error))};
}

inline bool isFailed(const PipelineProgress& event) { return std::holds_alternative<progress::Failed>(event); }

}  // namespace kelvara
