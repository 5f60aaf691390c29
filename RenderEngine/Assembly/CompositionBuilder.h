#pragma once
// Wraps a clip's compositor instructions into the video composition that draws every frame
// through ShortVideoCompositor at a frame rate and render size.
//
// Errors: CompositionBuildError::noInstructions for an empty list; MediaError(invalidArgument)
// for a frame rate that is not positive. Stateless; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "RenderEngine/Assembly/ClipAssembler.h"
#include "RenderEngine/Assembly/VideoComposition.h"

namespace kelvara {

class CompositionBuilder {
 public:
  struct CompositionResult {
    MediaComposition composition;  ///< the assembly's
    VideoComposition videoComposition;
    std::optional<std::int32_t> audioTrackID;  ///< the assembly's
  };

  CompositionResult build(const ClipAssembler::AssemblyResult& assembly,
                          std::vector<std::shared_ptr<const VideoCompositionInstruction>> instructions, std::int32_t fps,
                          double renderWidth, double renderHeight) const;
};

}  // namespace kelvara
