#pragma once
// Pass 6 of the pipeline: every candidate of a video becomes a finished 9:16 clip
// "render_<clip>.mp4" and a vertical still "vstill_<clip>.jpg" in the video's artifact folder,
// up to the renderer's clipsAtOnce() clips at a time, through a RenderProviding renderer. Each
// finished clip is reported to the caller as it finishes (the orchestrator records it in the
// database at once).
//
// run(), in order:
//   1. no candidates: logs (error) "Pass 6 skipped: no candidates to render" and returns an
//      empty list; nothing is read or written;
//   2. takes the video's render lock (Storage/VideoRenderLock.h) for the rest of the call;
//   3. unless the caller says otherwise, records the options as "render_settings.json"
//      (RenderSettings at its current schema; options.settings());
//   4. skips the candidates whose clip is in completedClipIds; with none left, logs (info)
//      "Pass 6 skipped: all candidates already rendered" and returns an empty list;
//   5. resolves the source file (BookmarkResolver);
//   6. normalised audio once per video: an existing "normalized_audio.m4a" is reused; otherwise
//      the renderer writes it under the temporary name "normalized_audio.tmp.m4a", which takes
//      the final name only once normalizeAudio has returned true, so a kill, a cancellation or a
//      failure part-way never leaves a file a later run would take for complete. false: every
//      clip renders without it;
//   7. per pending clip, started in the given order: cancellation check; onClipStart(total −
//      pending + i, total); then, on a child task of its own, the render into
//      "render_<clip>.tmp.mp4", moved over "render_<clip>.mp4" in one rename, and the still into
//      "vstill_<clip>.tmp.jpg", moved over "vstill_<clip>.jpg" (a failed still is logged, and
//      removes the clip's earlier still, which showed the previous render; the clip stays
//      successful without still and verdict); once that has ended, onClipRendered(result).
//
// Contract
// - Blocking. Up to max(renderer.clipsAtOnce(), 1) clips render at once, each on a child task
//   of the calling task (it sees the pass's cancellation); the next clip starts when one has
//   been handled. Clips start in the given order; they finish, and are reported, in any order.
//   Both callbacks, the log lines of a clip's start and end, and the results' assembly run on
//   the calling thread, one at a time. With clipsAtOnce() == 1 the pass is strictly sequential:
//   onClipRendered returns before the next clip starts. A clip's file does not depend on how
//   many clips render beside it (RenderProviding::clipsAtOnce). The pass returns, or throws, only
//   once no clip of it is still rendering.
// - Results: one per pending clip, in pending order. A clip fails (RenderResult::failed with the
//   error's localized description) when its render, the move into place or onClipRendered fails
//   with anything but a cancellation, or when its clipId is not UUID text (it is refused: its
//   files would have a random name nobody could find again, and it could never be recorded as
//   rendered; logged at error level; its result carries a new random id), or when its window is
//   no video's (a start or end not finite, a start before 0, an end not after the start or
//   beyond 2^53 / 600 s: refused before the renderer is asked, logged at error level with the
//   times, which its result's error also gives). A clip whose
//   onClipRendered fails has only the failed result: its file is in place, but it was not
//   recorded. The next clip follows either way.
// - Cancellation (checked at each clip's start; seen inside the renderer and the callbacks): no
//   further clip starts, the clips in flight are cancelled and waited for, the ones among them
//   that finished all the same are reported, and the pass ends with CancellationError; clips
//   already reported stay reported. An engine's own "cancelled" error for one clip, or any
//   failure while the task is cancelled, counts as a cancellation of the pass.
//   A cancellation inside the still only loses the still, as a still failure does.
// - Errors that end the pass: writing "render_settings.json", the resolver's
//   PipelineError::videoFileInaccessible, normalizeAudio's error (or a missing file after it
//   returned true), the lock's errors, CancellationError.
// - A failed render's temporary file stays until the same clip is rendered again, which removes
//   it first, together with any unfinished file a killed writer left beside it
//   (".<temporary name>.<random>.partial", "<temporary name>.tmp").
// - Logs go to the "PipelineKit" category (a clip's lines carry its place among the pending
//   clips, whatever order they finish in): "Pass 6 [Render] starting for video %s: %ld
//   candidates", "Rendering clip %ld/%ld: %.*fs-%.*fs", "Clip %ld/%ld rendered successfully",
//   "Thumbnail generation failed for clip %s: %s", "Clip %ld/%ld render failed: %s
//   [domain=%{public}s code=%ld] source=%{public}s", "Pass 6 [Render] completed: %ld succeeded,
//   %ld failed".

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/RenderProviding.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Style/RenderSettings.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

struct RenderPass {
  /// Caption cues per clip; a clip absent from the map has none.
  using CaptionCues = std::map<ClipID, std::vector<TranscriptSegment>>;
  /// (clip index, total): before each clip is rendered.
  using ClipStartHandler = std::function<void(std::int64_t clipIndex, std::int64_t total)>;
  /// After each successfully rendered clip; may throw (the clip then fails, see above).
  using ClipRenderedHandler = std::function<void(const RenderResult&)>;

  /// Whether run() records the options. The orchestrator's runs do; the single-clip re-render
  /// does not, so "render_settings.json" keeps the video's project settings.
  enum class Settings { record, leaveUnchanged };

  static std::vector<RenderResult> run(const LibraryVideo& video,
                                       const std::vector<EvaluatePass::EvaluatedCandidate>& candidates,
                                       const CaptionCues& captionSegments, ContentLanguage captionLanguage,
                                       RenderProviding& renderer, const ArtifactStore& artifactStore,
                                       const RenderOptions& options, const std::set<ClipID>& completedClipIds,
                                       const ClipStartHandler& onClipStart, const ClipRenderedHandler& onClipRendered,
                                       Settings settings = Settings::record);

  /// The temporary names beside the final files.
  static constexpr const char* temporaryNormalizedAudio = "normalized_audio.tmp.m4a";
  static std::string temporaryRender(const ClipID& clip) { return "render_" + clip.uuidString() + ".tmp.mp4"; }
  static std::string temporaryStill(const ClipID& clip) { return "vstill_" + clip.uuidString() + ".tmp.jpg"; }
};

}  // namespace kelvara
