// DiscoverPass's anchor location: a curated clip's two quotes back to source times.

#include <algorithm>

#include "MLEngine/Transcript/ClipAnchorLocator.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/internal/PipelineLog.h"

namespace kelvara {

// Searches for the clip's two anchors only inside its segment envelope, then collects the
// transcript segments that the located span touches. A clip whose anchors are not found, or whose
// span is too long, is logged and given back as none, so one bad clip raises no error here.
std::optional<DiscoverPass::LocatedClip> DiscoverPass::locate(const CurateClip& clip,
                                                              const TranscribePass::Output& transcript,
                                                              double maxClipDuration) {
  const auto& log = pipelineLog();
  // The envelope's ends may arrive in either order: 9 and 4 become the range 4 to 9.
  const std::int64_t first = std::min(clip.envelopeSegStart, clip.envelopeSegEnd);
  const std::int64_t last = std::max(clip.envelopeSegStart, clip.envelopeSegEnd);
  const auto times = ClipAnchorLocator::locate(clip.startAnchor, clip.endAnchor, transcript.segments, first, last);
  if (!times) {
    log.error("Curate clip %s: anchors not locatable in envelope [%ld\u2026%ld]; dropped", clip.clipId,
              static_cast<long>(first), static_cast<long>(last));
    return std::nullopt;
  }
  const auto [start, end] = *times;
  const double duration = end - start;
  // A clip of exactly maxClipDuration is kept.
  if (duration > maxClipDuration) {
    log.error("Curate clip %s: located duration %.*fs exceeds max %fs; dropped", clip.clipId, 1, duration, maxClipDuration);
    return std::nullopt;
  }
  LocatedClip located{clip, start, end, {}};
  for (const auto& s : transcript.segments) {
    // Strict comparisons leave out segments that only touch: for a clip 12–20, a segment 10–12 is
    // out, while 11–13 is taken whole, untrimmed.
    if (s.startTime < end && s.endTime > start) located.segments.push_back(s);
  }
  return located;
}

}  // namespace kelvara
