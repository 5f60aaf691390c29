/*
 * Packs a clip's overlays, crop and optional cold-open effect into a single instruction covering
 * the whole time range. The effect is built first, since the filter chain takes it together with
 * the crop transform.
 */
#include "RenderEngine/Timeline/TemplateCompiler.h"

#include "RenderEngine/Compositing/CompositorInstruction.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

}  // namespace

std::vector<std::shared_ptr<const VideoCompositionInstruction>> TemplateCompiler::compile(
    const OverlayTimeline& timeline, const CropTransform& cropTransform,
    const std::optional<CinematicEffect>& cinematicEffect, std::int32_t videoTrackID, platform::MediaTimeRange timeRange,
    platform::MediaTime rampStartTime, platform::MediaTime windowEnd) const {
  log().info("TemplateCompiler: compiling %ld overlay entries, duration=%.*fs",
             static_cast<long>(timeline.entries.size()), 2, timeRange.duration.seconds());
  // Stays empty without a cinematic effect, in which case the ramp start and window end go unused.
  std::optional<FrameFilterChain::ColdOpenEffect> effect;
  if (cinematicEffect) effect = cinematicEffect->makeColdOpenEffect(rampStartTime, windowEnd);
  std::vector<CompositorInstruction::OverlayEntry> entries;
  entries.reserve(timeline.entries.size());
  // Copied one to one in order, because later entries are drawn on top; sorting here would change
  // the picture.
  for (const OverlayTimelineEntry& e : timeline.entries)
    entries.push_back(CompositorInstruction::OverlayEntry{e.overlay, e.startTime, e.endTime});
  return {std::make_shared<CompositorInstruction>(timeRange, videoTrackID, FrameFilterChain(cropTransform, effect),
                                                  std::move(entries))};
}

}  // namespace kelvara
