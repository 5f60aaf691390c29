#pragma once
// One frame to compose, as the exporter hands it over for every output frame: the instruction
// covering it, its composition time and the decoded frame of the instruction's source track.
// A plain value that borrows: the instruction and the frame must outlive the compose() call.

#include <cstdint>

#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Compositing/VideoCompositionInstruction.h"

namespace kelvara {

struct VideoCompositionRequest {
  const VideoCompositionInstruction* videoCompositionInstruction = nullptr;
  platform::MediaTime compositionTime;
  /// The composition track `sourceFrame` was decoded from.
  std::int32_t sourceTrackID = 0;
  /// That track's frame at compositionTime; null when the track has none there.
  const platform::FrameSampler::DecodedFrame* sourceFrame = nullptr;
};

}  // namespace kelvara
