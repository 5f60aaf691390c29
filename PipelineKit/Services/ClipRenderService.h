#pragma once
// Renders one edited clip again, outside any pipeline run: the clip list applies a clip's edit
// (tagline choice and wording, card on or off, style and size, captions on or off, caption
// style, size and wording, hook teaser on or off) by calling rerender(). It creates no job and
// touches no database row; the caller records the returned RenderResult and the edit.
//
// rerender(), in order:
//   1. reads "pass2_transcript.json" (schema 3) and "render_settings.json" (schema 4); any
//      failure is PipelineError::artifactSchemaOutdated with that file's name;
//   2. the edited candidate (makeEvaluatedCandidate) and the caption map: captions off → none;
//      reworded captions → the clip's "captions_<clip>.json" (schema 7, else
//      artifactSchemaOutdated with its name; not rebuilt) with the wording applied
//      (applyCaptionTextOverrides); otherwise the caption service for the one clip (it reuses
//      the clip's file when it was made for the same window, else rebuilds it through the cloud
//      under a fresh enhancement id);
//   3. the options (makeRenderOptions: the clip's edit laid over the project settings);
//   4. the Render pass for that one clip, without recording the options, so
//      "render_settings.json" keeps the project's settings: it replaces "render_<clip>.mp4" and
//      "vstill_<clip>.jpg" and nothing else of the video (the normalised audio is made once,
//      when missing);
//   5. its one result: returned when successful; otherwise PipelineError::corruptedData with the
//      result's error text ("Re-render failed for clip <ID>" without one, "Re-render produced no
//      result for clip <ID>" without a result).
//
// Contract
// - Blocking: call it on a worker thread (the clip list starts a task), never on the GUI thread.
//   The caption requests run as child tasks of the calling task; cancelling it stops the
//   re-render with CancellationError (what the Render pass leaves behind is told in
//   Passes/RenderPass.h).
// - One render of a video at a time: the whole re-render holds the video's render lock
//   (Storage/VideoRenderLock.h), so a re-render that overlaps another re-render, a run's Render
//   pass or a render in another process waits for it (cancellably) and never writes over its
//   files.
// - Errors: those above, the caption service's write error and the Render pass's errors,
//   unchanged. A failure in step 1 or the reworded-caption read leaves every file as it was.

#include <memory>
#include <string>
#include <vector>

#include "MLEngine/LLMServiceProviding.h"
#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/RenderProviding.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/ClipEdit.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Style/RenderSettings.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

struct ClipRenderService {
  static RenderResult rerender(const LibraryVideo& video, const Candidate& candidate, const ClipEdit& edit,
                               RenderProviding& renderer, const std::shared_ptr<LLMServiceProviding>& llmService,
                               const ArtifactStore& artifactStore);

  /// The candidate as the Render pass takes it: start raised to 0 (NaN → 0), end raised to
  /// start + 1 s; one tagline — the candidate's at taglineIndex clamped into range, its text
  /// replaced by the edit's wording when given — or none when the candidate has none; the cold
  /// open unchanged; risk low, score 1, rank the largest integer and no defects when absent.
  static EvaluatePass::EvaluatedCandidate makeEvaluatedCandidate(const Candidate& candidate, const ClipEdit& edit);

  /// Each cue keeps its place; where the override at its position differs from its text it
  /// takes that text and loses its word times (same id, times and confidence). Overrides past
  /// the last cue are ignored.
  static std::vector<TranscriptSegment> applyCaptionTextOverrides(const std::vector<std::string>& overrides,
                                                                  const std::vector<TranscriptSegment>& cues);

  /// 1080 × 1920 at 30 fps; caption style and both scales from the edit when given, else the
  /// settings'; the card style from the edit when given, else the settings', and none when the
  /// edit turns the card off; the cold open as the settings say unless the edit turns it off;
  /// watermark and palette from the settings.
  static RenderOptions makeRenderOptions(const RenderSettings& settings, const ClipEdit& edit);
};

}  // namespace kelvara
