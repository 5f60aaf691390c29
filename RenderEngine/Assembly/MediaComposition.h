#pragma once
// An edited clip as a description: tracks made of pieces of source files placed one after
// another in composition time. Nothing is decoded here; the exporter reads the pieces when it
// writes the clip.
//
// Times: a segment plays sourceRange (times of the source file's timeline) from
// compositionStart on; composition time t inside it shows source time
// sourceRange.start + (t − compositionStart). Plain values; copy freely.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"

namespace kelvara {

enum class CompositionMediaType { video, audio };

struct CompositionSegment {
  platform::MediaTimeRange sourceRange;
  platform::MediaTime compositionStart;

  platform::MediaTimeRange compositionRange() const { return {compositionStart, sourceRange.duration}; }
  /// The source time shown at composition time t.
  platform::MediaTime sourceTime(platform::MediaTime t) const { return sourceRange.start + (t - compositionStart); }
};

struct CompositionTrack {
  std::int32_t trackID = 0;
  CompositionMediaType mediaType = CompositionMediaType::video;
  std::filesystem::path sourcePath;
  /// Length of the source track in seconds (NaN when unknown); a video segment reaching past it
  /// shows the track's last frame there.
  double sourceTrackDuration = 0;
  /// Channels of an audio track's source (0 when unknown).
  int sourceChannels = 0;
  platform::AffineTransform preferredTransform;
  std::vector<CompositionSegment> segments;

  /// The segment playing at t, or null.
  const CompositionSegment* segmentAt(platform::MediaTime t) const;
  /// End of the last segment (zero without segments).
  platform::MediaTime duration() const;
};

struct MediaComposition {
  std::vector<CompositionTrack> tracks;

  const CompositionTrack* track(std::int32_t trackID) const;
  const CompositionTrack* firstTrack(CompositionMediaType type) const;
  /// The longest track's duration.
  platform::MediaTime duration() const;
};

}  // namespace kelvara
