#pragma once
// Which overlay is shown in which window of composition time, in drawing order (later entries
// are drawn on top). An entry is shown for startTime <= t < endTime. Windows are kept as given:
// they may overlap, leave gaps or lie outside the clip (then they are never shown).

#include <vector>

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"

namespace kelvara {

struct OverlayTimelineEntry {
  OverlayPointer overlay;
  platform::MediaTime startTime;
  platform::MediaTime endTime;
};

struct OverlayTimeline {
  std::vector<OverlayTimelineEntry> entries;
};

}  // namespace kelvara
