#pragma once
// One instruction of a video composition: which composition times it covers and which source
// track the compositor needs for them. The exporter hands the instruction covering a frame's
// time to the composition's compositor, which decides what kinds it understands.

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Media/MediaTime.h"

namespace kelvara {

class VideoCompositionInstruction {
 public:
  virtual ~VideoCompositionInstruction() = default;

  /// The composition times the instruction covers.
  virtual platform::MediaTimeRange timeRange() const = 0;
  /// Ids of the composition tracks whose frames the compositor needs (64-bit so that a value
  /// outside the track-id range can be told apart); nullopt for none. Only the first is used.
  virtual std::optional<std::vector<std::int64_t>> requiredSourceTrackIDs() const = 0;
};

}  // namespace kelvara
