#pragma once
// How the frames of a composition are drawn: the compositor that composes each output frame,
// the frame rate, the render size and the instructions (which composition times each covers).
// A plain value; its compositor and instructions are immutable and shared.

#include <memory>
#include <vector>

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Compositing/ShortVideoCompositor.h"
#include "RenderEngine/Compositing/VideoCompositionInstruction.h"

namespace kelvara {

struct VideoComposition {
  std::shared_ptr<const ShortVideoCompositor> customVideoCompositor;
  platform::MediaTime frameDuration{1, 30};  ///< output frame n is at n × frameDuration
  int renderWidth = 1080;
  int renderHeight = 1920;
  double renderScale = 1;
  std::vector<std::shared_ptr<const VideoCompositionInstruction>> instructions;

  /// The instruction whose range contains t (the first such), or null.
  const VideoCompositionInstruction* instructionAt(platform::MediaTime t) const;
};

}  // namespace kelvara
