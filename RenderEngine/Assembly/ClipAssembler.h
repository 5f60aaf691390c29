#pragma once
// Builds the composition of one clip: its cold open (when there is one) first, then the clip
// itself, video from the source file and sound from a separate audio file (normalised audio of
// the whole source, on the source's timeline) or from the source's first audio track.
//
// Contract
// - Times are MediaTimes (the render engine uses timescale 600). With a cold open its range
//   (startSeconds … endSeconds, made into times at timescale 600) plays from composition time
//   zero and the clip starts at that range's duration; otherwise the clip starts at zero.
//   duration = insertion time + the clip range's duration. The cold open is a copy of its source
//   moment: a quote inside the clip is seen twice.
// - Video track id 1, audio track id 2. naturalSize is the source track's display size before
//   its transform (coded size with the pixel aspect ratio applied); preferredTransform its
//   display matrix.
// - Errors: the source's loading error unchanged (MediaError openFailed …);
//   ClipAssemblyError::noVideoTrack when the source has no video track; a range that cannot be
//   inserted (negative start, no length, or reaching past the end of the source by more than one
//   frame) throws MediaError(invalidArgument, "insertTimeRange"). A separate audio file without
//   an audio track, or a source without sound, gives a clip without audio (logged, not an
//   error). Nothing is left behind on failure.
// - Stateless; blocking (it reads the files' headers); any number of calls at once.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Platform/Graphics/Geometry.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Assembly/MediaComposition.h"
#include "SharedModels/Clips/Candidate.h"

namespace kelvara {

class ClipAssembler {
 public:
  struct AssemblyResult {
    MediaComposition composition;
    std::int32_t videoTrackID = 0;
    std::optional<std::int32_t> audioTrackID;
    platform::MediaTime duration;
    platform::graphics::Size naturalSize;
    platform::AffineTransform preferredTransform;

    /// The upright display size (natural size through the transform, absolute values).
    platform::graphics::Size displaySize() const;
  };

  AssemblyResult assemble(const std::filesystem::path& sourceURL, platform::MediaTimeRange timeRange,
                          const std::optional<ColdOpen>& coldOpen,
                          const std::optional<std::filesystem::path>& audioURL) const;
};

}  // namespace kelvara
