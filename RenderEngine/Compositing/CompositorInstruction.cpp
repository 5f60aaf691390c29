/*
 * Holds what is needed to draw a clip and picks the overlays to show at a given time. The pointers
 * it returns are not owned by the caller.
 */
#include "RenderEngine/Compositing/CompositorInstruction.h"

namespace kelvara {

// The braces around trackID make a one-element list; parentheses would make a list of trackID
// zeros.
CompositorInstruction::CompositorInstruction(platform::MediaTimeRange timeRange, std::int32_t trackID,
                                             FrameFilterChain filterChain, std::vector<OverlayEntry> overlayEntries)
    : timeRange_(timeRange),
      requiredSourceTrackIDs_{trackID},
      filterChain_(std::move(filterChain)),
      overlayEntries_(std::move(overlayEntries)) {}

std::vector<const OverlayRenderable*> CompositorInstruction::activeOverlays(platform::MediaTime t) const {
  std::vector<const OverlayRenderable*> out;
  for (const OverlayEntry& e : overlayEntries_) {
    if (!e.overlay || !e.startTime.isValid() || !e.endTime.isValid()) continue;
    // The end is exclusive, so an overlay ending at 2 s and one starting at 2 s are never active
    // together.
    if (e.startTime <= t && t < e.endTime) out.push_back(e.overlay.get());
  }
  return out;
}

}  // namespace kelvara
