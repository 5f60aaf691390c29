/*
 * Renders a single clip again by laying its edit over the candidate, the cues and the project
 * settings, each through a helper that returns a new value and leaves its inputs alone. rerender()
 * ties them together: it takes the lock, reads the stored files, prepares the three inputs and
 * hands them to the Render pass. The corrected clip bounds are worked out once and used for both
 * captions and video, so the two cover the same window.
 */
#include "PipelineKit/Services/ClipRenderService.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PipelineKit/Passes/RenderPass.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Services/CaptionService.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"

namespace kelvara {

using FileName = ArtifactStore::FileName;

EvaluatePass::EvaluatedCandidate ClipRenderService::makeEvaluatedCandidate(const Candidate& candidate, const ClipEdit& edit) {
  EvaluatePass::EvaluatedCandidate e;
  e.clipId = candidate.id.uuidString();
  // Written so that a NaN start becomes 0.
  e.startSeconds = candidate.startSeconds > 0 ? candidate.startSeconds : 0.0;
  // The comparison also fails for a NaN end, which then becomes the minimum length. A start of 12
  // with an end of 12.4 gives 12 to 13; a start of -3 with an end of 0.5 gives 0 to 1.
  e.endSeconds = candidate.endSeconds >= e.startSeconds + 1.0 ? candidate.endSeconds : e.startSeconds + 1.0;
  if (candidate.taglines && !candidate.taglines->empty()) {
    const auto& taglines = *candidate.taglines;
    // Signed, so that a negative index clamps to 0 instead of wrapping. With three taglines, index
    // 7 picks the third and -1 the first. The emptiness test above keeps the upper bound from
    // being -1, which std::clamp does not allow.
    const auto last = static_cast<std::int64_t>(taglines.size()) - 1;
    Tagline chosen = taglines[static_cast<std::size_t>(std::clamp<std::int64_t>(edit.taglineIndex, 0, last))];
    // chosen is a copy, so the candidate keeps its own wording.
    if (edit.taglineText) chosen.text = *edit.taglineText;
    e.taglines = {chosen};
  }
  e.coldOpen = candidate.coldOpen;
  e.integrityRisk = candidate.integrityRisk.value_or(IntegrityRisk::low);
  e.qualityScore = candidate.qualityScore.value_or(1);
  e.rank = candidate.rank.value_or(std::numeric_limits<std::int64_t>::max());
  e.defects = candidate.defects.value_or(std::vector<std::string>{});
  return e;
}

std::vector<TranscriptSegment> ClipRenderService::applyCaptionTextOverrides(const std::vector<std::string>& overrides,
                                                                            const std::vector<TranscriptSegment>& cues) {
  std::vector<TranscriptSegment> out;
  out.reserve(cues.size());
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const auto& cue = cues[i];
    // Matching is by position alone, so the overrides must belong to this very cue list. Cues a,
    // b, c with overrides a, x give a, x, c: the first is equal and keeps its word times, the
    // third has no override.
    if (i < overrides.size() && overrides[i] != cue.text) {
      // Filled field by field instead of copied from the cue, because the old tokens would spell
      // the old wording.
      TranscriptSegment changed;
      changed.id = cue.id;
      changed.startTime = cue.startTime;
      changed.endTime = cue.endTime;
      changed.confidence = cue.confidence;
      changed.text = overrides[i];
      out.push_back(std::move(changed));
    } else {
      out.push_back(cue);
    }
  }
  return out;
}

RenderOptions ClipRenderService::makeRenderOptions(const RenderSettings& settings, const ClipEdit& edit) {
  // Starting from a copy lets settings that the edit knows nothing about pass through unchanged.
  RenderSettings look = settings;
  look.captionStyle = edit.captionStyle.value_or(settings.captionStyle);
  // A clip's own card style applies only where the project has cards at all, as the editor shows.
  const bool card = edit.taglineEnabled && settings.taglineCardStyle != TaglineCardStylePreset::none;
  look.taglineCardStyle = card ? edit.taglineStyle.value_or(settings.taglineCardStyle) : TaglineCardStylePreset::none;
  // Both switches must be on: an edit can turn the intro or the captions off for its clip, but
  // cannot turn on what the project has off.
  look.coldOpenEnabled = edit.introEnabled && settings.coldOpenEnabled;
  look.captionsEnabled = edit.captionsEnabled && settings.captionsEnabled;
  look.captionFontScale = edit.captionFontScale.value_or(settings.captionFontScale);
  look.taglineCardFontScale = edit.taglineFontScale.value_or(settings.taglineCardFontScale);
  return RenderOptions::from(look);
}

RenderResult ClipRenderService::rerender(const LibraryVideo& video, const Candidate& candidate, const ClipEdit& edit,
                                         RenderProviding& renderer, const std::shared_ptr<LLMServiceProviding>& llmService,
                                         const ArtifactStore& artifactStore) {
  // Taken before the first read, so that no other holder of the lock can replace the transcript,
  // settings or captions between reading and rendering.
  const VideoRenderLock lock(artifactStore, video.id);
  const auto transcript = artifactStore.readVersioned<TranscribePass::Output>(
      FileName::pass2Transcript, video.id, TranscribePass::Output::currentSchemaVersion);
  const auto settings =
      artifactStore.readVersioned<RenderSettings>(FileName::renderSettings, video.id, RenderSettings::currentSchemaVersion);
  const auto edited = makeEvaluatedCandidate(candidate, edit);

  RenderPass::CaptionCues captions;
  if (edit.captionsEnabled) {
    // The wording was matched to the cues by position, so the stored file is read as it stands; a
    // rebuild could break the lines elsewhere and put the wording on the wrong cues.
    if (edit.captionTextOverrides) {
      const auto document = artifactStore.readVersioned<ClipCaptionArtifact>(
          FileName::captions(candidate.id), video.id, ClipCaptionArtifact::currentSchemaVersion);
      captions[candidate.id] = applyCaptionTextOverrides(*edit.captionTextOverrides, document.cues);
    } else {
      // Passes the corrected bounds, not the candidate's raw ones, so the window recorded in the
      // caption file is the one the Render pass receives.
      captions = CaptionService::buildCaptions({{candidate.id, edited.startSeconds, edited.endSeconds}}, transcript.language,
                                               transcript.segments, llmService, artifactStore, video.id,
                                               JobID::random().uuidString());
    }
  }

  const auto options = makeRenderOptions(settings, edit);
  const auto results = RenderPass::run(video, {edited}, captions, transcript.language, renderer, artifactStore, options, {},
                                       nullptr, nullptr, RenderPass::Settings::leaveUnchanged);
  const std::string clipText = candidate.id.uuidString();
  // One candidate went in, so the first result is the clip's. This check has to precede front(),
  // which is undefined on an empty vector.
  if (results.empty()) throw PipelineError::corruptedData("Re-render produced no result for clip " + clipText);
  const auto& result = results.front();
  if (!result.success) throw PipelineError::corruptedData(result.error.value_or("Re-render failed for clip " + clipText));
  return result;
}

}  // namespace kelvara
