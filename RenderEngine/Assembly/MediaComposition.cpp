/*
 * Answers lookups by time, id and media type with linear scans that return the first match, or
 * null when there is none. The pointers lead into the segment and track vectors, so changing those
 * vectors can leave them dangling.
 */
#include "RenderEngine/Assembly/MediaComposition.h"

namespace kelvara {

const CompositionSegment* CompositionTrack::segmentAt(platform::MediaTime t) const {
  for (const CompositionSegment& s : segments)
    if (s.compositionRange().containsTime(t)) return &s;
  return nullptr;
}

platform::MediaTime CompositionTrack::duration() const {
  // Starting at zero covers a track without segments, and taking the maximum means the segments
  // need not be in time order.
  platform::MediaTime end(0, 600);
  for (const CompositionSegment& s : segments) end = std::max(end, s.compositionRange().end());
  return end;
}

const CompositionTrack* MediaComposition::track(std::int32_t trackID) const {
  for (const CompositionTrack& t : tracks)
    if (t.trackID == trackID) return &t;
  return nullptr;
}

const CompositionTrack* MediaComposition::firstTrack(CompositionMediaType type) const {
  for (const CompositionTrack& t : tracks)
    if (t.mediaType == type) return &t;
  return nullptr;
}

platform::MediaTime MediaComposition::duration() const {
  platform::MediaTime end(0, 600);
  for (const CompositionTrack& t : tracks) end = std::max(end, t.duration());
  return end;
}

}  // namespace kelvara
