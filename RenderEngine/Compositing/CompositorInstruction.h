#pragma once
// The one instruction that draws a whole clip: its time range, the single source video track,
// the frame filter chain and every overlay with its window, in drawing order.
//
// An entry is active at t when startTime <= t < endTime (exact time comparison). The entries are
// kept exactly as given: never reordered, filtered or de-duplicated. Immutable after
// construction; shared by every compositor worker.

#include <cstdint>
#include <vector>

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Compositing/FrameFilterChain.h"
#include "RenderEngine/Compositing/VideoCompositionInstruction.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"

namespace kelvara {

class CompositorInstruction final : public VideoCompositionInstruction {
 public:
  struct OverlayEntry {
    OverlayPointer overlay;
    platform::MediaTime startTime;
    platform::MediaTime endTime;
  };

  CompositorInstruction(platform::MediaTimeRange timeRange, std::int32_t trackID, FrameFilterChain filterChain,
                        std::vector<OverlayEntry> overlayEntries);

  platform::MediaTimeRange timeRange() const override { return timeRange_; }
  /// Exactly one element: the given track id.
  std::optional<std::vector<std::int64_t>> requiredSourceTrackIDs() const override { return requiredSourceTrackIDs_; }
  const FrameFilterChain& filterChain() const { return filterChain_; }
  const std::vector<OverlayEntry>& overlayEntries() const { return overlayEntries_; }

  /// The overlay of every entry active at t, in entry order.
  std::vector<const OverlayRenderable*> activeOverlays(platform::MediaTime t) const;

 private:
  platform::MediaTimeRange timeRange_;
  std::vector<std::int64_t> requiredSourceTrackIDs_;
  FrameFilterChain filterChain_;
  std::vector<OverlayEntry> overlayEntries_;
};

}  // namespace kelvara
