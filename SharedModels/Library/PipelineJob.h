#pragma once
// One analysis run of one video as the rest of the system sees it. Its transitions are made by
// the job store and the orchestrator; this is a plain value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/PassType.h"
#include "SharedModels/Library/SourceMediaIdentity.h"

namespace kelvara {

struct PipelineJob {
  JobID id;
  VideoID videoId;
  PassType currentPass = PassType::ingest;      ///< the pass running now, or the last one reached
  JobStatus status = JobStatus::pending;
  std::vector<ClipID> completedClipIds;         ///< in the order they were marked rendered
  std::optional<std::vector<std::uint8_t>> bookmarkData;  ///< copied from the video at creation
  std::optional<SourceMediaIdentity> sourceIdentity;      ///< copied from the video at creation

  bool operator==(const PipelineJob& other) const = default;

  /// "bookmarkData" (Base64) and "sourceIdentity" are left out when absent.
  platform::Json toJson() const;
  /// The first five keys are required ("completedClipIds" even when empty).
  static PipelineJob fromJson(const platform::Json& j);
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::PipelineJob> {
  std::size_t operator()(const kelvara::PipelineJob& v) const noexcept;
};
