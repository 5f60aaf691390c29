#pragma once
// Compiles a clip's overlay timeline, crop transform and optional cold-open effect into the one
// compositor instruction that draws the whole clip. The timeline's windows are copied as they
// are (not split, sorted, merged or clipped); what changes over time is decided per frame by the
// windows and the filter chain.
//
// Never fails. A value without state; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Compositing/CropTransform.h"
#include "RenderEngine/Compositing/VideoCompositionInstruction.h"
#include "RenderEngine/Timeline/CinematicEffect.h"
#include "RenderEngine/Timeline/OverlayTimeline.h"

namespace kelvara {

class TemplateCompiler {
 public:
  /// Exactly one CompositorInstruction: the time range, the track as its only source, the crop
  /// transform with the effect's cold-open effect (none without an effect), one overlay entry per
  /// timeline entry in timeline order.
  std::vector<std::shared_ptr<const VideoCompositionInstruction>> compile(
      const OverlayTimeline& timeline, const CropTransform& cropTransform,
      const std::optional<CinematicEffect>& cinematicEffect, std::int32_t videoTrackID,
      platform::MediaTimeRange timeRange, platform::MediaTime rampStartTime, platform::MediaTime windowEnd) const;
};

}  // namespace kelvara
