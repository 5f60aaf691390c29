/*
 * Packs a clip's instructions, frame rate and size into a VideoComposition and returns it beside
 * the assembly's own composition and audio track id. Both argument checks run before anything is
 * filled in, so a refused call gives no partial result. The compositor is one shared object,
 * created on first use and kept for later builds.
 */
#include "RenderEngine/Assembly/CompositionBuilder.h"

#include <cmath>

#include "Platform/Media/MediaError.h"
#include "RenderEngine/Assembly/CompositionBuildError.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

// The shared compositor: stateless, so one serves every composition.
std::shared_ptr<const ShortVideoCompositor> compositor() {
  static const auto shared = std::make_shared<const ShortVideoCompositor>();
  return shared;
}

}  // namespace

CompositionBuilder::CompositionResult CompositionBuilder::build(
    const ClipAssembler::AssemblyResult& assembly,
    std::vector<std::shared_ptr<const VideoCompositionInstruction>> instructions, std::int32_t fps, double renderWidth,
    double renderHeight) const {
  if (instructions.empty()) throw CompositionBuildError::noInstructions();
  if (fps <= 0)
    throw platform::MediaError(platform::MediaError::Kind::invalidArgument, "CompositionBuilder", 0, "frame rate must be positive");
  VideoComposition video;
  video.customVideoCompositor = compositor();
  // A frame lasts 1/fps seconds, so at 30 fps frame 45 lies at 45/30 = 1.5 s. The check above
  // keeps zero and negative values out of the timescale.
  video.frameDuration = platform::MediaTime(1, fps);
  video.renderWidth = static_cast<int>(std::lround(renderWidth));
  video.renderHeight = static_cast<int>(std::lround(renderHeight));
  video.renderScale = 1;
  // Counted before the move below takes the list's contents, because the log line still needs the
  // number.
  const auto count = static_cast<long>(instructions.size());
  video.instructions = std::move(instructions);
  log().info("CompositionBuilder: built composition outputSize=%ldx%ld, fps=%ld, instructions=%ld",
             static_cast<long>(renderWidth), static_cast<long>(renderHeight), static_cast<long>(fps), count);
  return CompositionResult{assembly.composition, std::move(video), assembly.audioTrackID};
}

}  // namespace kelvara
