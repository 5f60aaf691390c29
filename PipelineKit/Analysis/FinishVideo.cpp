/*
 * Works on a video whose analysis artifacts are already stored: it enhances the clips, builds
 * captions, renders all clips or renders one again, and gives the results as JSON. The functions
 * share no memory and meet only through the artifact store and the database. Evaluate's checkpoint
 * must therefore exist before enhancement, and the transcript too before captions or a full
 * render. Captions and renders take their clips from clipsOfTheRun, so an enhancement stored
 * earlier changes what they work on.
 */
#include "PipelineKit/Analysis/FinishVideo.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "PipelineKit/Orchestration/PassSteps.h"
#include "PipelineKit/Orchestration/PipelineOrchestrator.h"
#include "PipelineKit/Passes/RenderPass.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Services/CaptionService.h"
#include "PipelineKit/Services/ClipRenderService.h"
#include "Platform/Files/Files.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/LibraryVideoRecord.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;
using FileName = ArtifactStore::FileName;

// An unknown id gives an empty result, not an error.
std::optional<LibraryVideo> findLibraryVideo(const VideoID& videoId, platform::DatabaseQueue& database) {
  const auto record = database.read([&](platform::Database& db) { return LibraryVideoRecord::fetchOne(db, videoId.uuidString()); });
  if (!record) return std::nullopt;
  return record->toLibraryVideo();
}

// Evaluate's checkpoint is required, the enhancement's is optional. Without the latter the merge
// receives an empty optional and has Evaluate's candidates alone to work from.
std::vector<EvaluatePass::EvaluatedCandidate> clipsOfTheRun(const VideoID& videoId, const ArtifactStore& artifactStore) {
  const auto evaluated = artifactStore.readVersioned<EvaluatePass::Output>(FileName::pass4Evaluated, videoId,
                                                                           EvaluatePass::Output::currentSchemaVersion);
  std::optional<CloudEnhancePass::Output> enhanced;
  if (artifactStore.exists(FileName::pass5CloudEnhanced, videoId))
    enhanced = artifactStore.readVersioned<CloudEnhancePass::Output>(FileName::pass5CloudEnhanced, videoId,
                                                                     CloudEnhancePass::Output::currentSchemaVersion);
  // The same merge as a pipeline run's, without its clip limit.
  return PipelineOrchestrator::mergeEnhancedCandidates(evaluated.evaluatedCandidates, enhanced,
                                                       std::numeric_limits<std::int64_t>::max());
}

// Here skipped means that no enhancement output exists. The candidates are then an empty array,
// and any cloud errors collected on the way are still listed.
Json EnhancementOutcome::toJson() const {
  Json records = Json::array();
  if (output) records = json::from(output->enhancedCandidates);
  return Json{{"skipped", !output.has_value()}, {"cloudErrors", cloudErrors}, {"enhancedCandidates", records}};
}

// Runs one pass outside a full pipeline run. Cloud errors reported as events are collected in the
// outcome, while an exception from the pass goes to the caller and the outcome is lost.
EnhancementOutcome enhanceVideo(const LibraryVideo& video, const FinishingServices& services, const std::string& enhancementId) {
  EnhancementOutcome outcome;
  std::mutex mutex;
  PassRunState state;
  state.video = video;
  state.llm = services.llmService;
  state.enhancementId = enhancementId;
  state.artifactStore = services.artifactStore;
  state.emit = [&](const PipelineProgress& event) {
    if (const auto* e = std::get_if<progress::CloudError>(&event)) {
      // Events may arrive from several threads at once, and push_back on a shared vector needs the
      // lock.
      std::lock_guard lock(mutex);
      outcome.cloudErrors.push_back(e->message);
    }
  };
  // The enhancement alone, over Evaluate's checkpoint as it stands.
  passStep(PassType::evaluate).replay(state, /*checked=*/true);
  PassLoopHooks hooks;
  hooks.begin = [](PassType) { platform::checkCancellation(); };
  // First and last pass are the same, so nothing before the enhancement runs again. That is why
  // the replay above has to put Evaluate's output into the state first.
  runPasses(state, PassType::cloudEnhance, PassType::cloudEnhance, hooks);
  // When the pass leaves no output, this stays empty and the JSON reports the enhancement as
  // skipped.
  outcome.output = std::move(state.enhanced);
  return outcome;
}

namespace {

TranscribePass::Output transcriptOf(const VideoID& videoId, const ArtifactStore& store) {
  return store.readVersioned<TranscribePass::Output>(FileName::pass2Transcript, videoId,
                                                     TranscribePass::Output::currentSchemaVersion);
}

// Clips whose id does not parse are left out, since captions are stored by clip id. Five clips
// with one bad id give four windows, so a window's index need not match its clip's.
std::vector<CaptionService::ClipWindow> windowsOf(const std::vector<EvaluatePass::EvaluatedCandidate>& clips) {
  std::vector<CaptionService::ClipWindow> windows;
  for (const auto& c : clips) {
    if (const auto id = ClipID::parse(c.clipId)) windows.push_back({*id, c.startSeconds, c.endSeconds});
  }
  return windows;
}

}  // namespace

// Returns the stored documents, not the cues that buildCaptions hands back, because the documents
// also carry the timing kind and the failure reason.
std::vector<ClipCaptionArtifact> buildVideoCaptions(const LibraryVideo& video, const FinishingServices& services,
                                                    const std::string& enhancementId) {
  const auto transcript = transcriptOf(video.id, services.artifactStore);
  const auto windows = windowsOf(clipsOfTheRun(video.id, services.artifactStore));
  CaptionService::buildCaptions(windows, transcript.language, transcript.segments, services.llmService,
                                services.artifactStore, video.id, enhancementId);
  std::vector<ClipCaptionArtifact> documents;
  // Reads one document per window, in clip order, and so relies on buildCaptions having written a
  // file for each of them. It must come after that call.
  for (const auto& w : windows) {
    documents.push_back(services.artifactStore.read<ClipCaptionArtifact>(FileName::captions(w.clipId), video.id));
  }
  return documents;
}

// Captions are built first because the render pass takes the cues as input. The clip list goes to
// the renderer in full, while the cues cover only clips whose id parses.
std::vector<RenderResult> renderVideoClips(const LibraryVideo& video, const FinishingServices& services,
                                           RenderProviding& renderer, const RenderOptions& options,
                                           const std::string& enhancementId) {
  const auto transcript = transcriptOf(video.id, services.artifactStore);
  const auto clips = clipsOfTheRun(video.id, services.artifactStore);
  const auto cues = CaptionService::buildCaptions(windowsOf(clips), transcript.language, transcript.segments,
                                                  services.llmService, services.artifactStore, video.id, enhancementId);
  return RenderPass::run(video, clips, cues, transcript.language, renderer, services.artifactStore, options, {}, nullptr,
                         nullptr);
}

// Looks for the clip in the database first and then in the run's artifacts, so a clip that was
// analysed but never saved as a row can still be rendered. The edit is applied by
// ClipRenderService to whichever candidate was found.
RenderResult rerenderVideoClip(const LibraryVideo& video, const ClipID& clipId, const ClipEdit& edit,
                               const FinishingServices& services, RenderProviding& renderer) {
  std::optional<Candidate> candidate = services.database->read([&](platform::Database& db) -> std::optional<Candidate> {
    const auto row = CandidateRecord::fetchOne(db, clipId.uuidString());
    // A row that belongs to another video counts as not found, so a clip id cannot be rendered
    // against the wrong source file.
    if (!row || row->videoId != video.id.uuidString()) return std::nullopt;
    return row->toCandidate(video.id);
  });
  if (!candidate) {
    // One answer for the whole run: once an enhancement file exists, a clip found below is marked
    // as enhanced whether or not its own values changed.
    const bool enhanced = services.artifactStore.exists(FileName::pass5CloudEnhanced, video.id);
    for (const auto& c : clipsOfTheRun(video.id, services.artifactStore)) {
      // An id that does not parse gives an empty optional, which is unequal to every clip id, so
      // such entries are passed over.
      if (ClipID::parse(c.clipId) != clipId) continue;
      Candidate found;
      found.id = clipId;
      found.videoId = video.id;
      found.startSeconds = c.startSeconds;
      found.endSeconds = c.endSeconds;
      found.qualityScore = c.qualityScore;
      found.rank = c.rank;
      found.integrityRisk = c.integrityRisk;
      found.defects = c.defects;
      found.taglines = c.taglines;
      found.coldOpen = c.coldOpen;
      found.source = enhanced ? CandidateSource::llmEnhanced : CandidateSource::localBasic;
      candidate = found;
      break;
    }
  }
  // Reached when neither the database nor the artifacts know the clip under this video.
  if (!candidate) {
    throw PipelineError::corruptedData("No clip " + clipId.uuidString() + " in video " + video.id.uuidString());
  }
  return ClipRenderService::rerender(video, *candidate, edit, renderer, services.llmService, services.artifactStore);
}

// Every key is present for every clip; a value that is missing is written as null, so readers need
// not test for the key.
Json renderResultJson(const RenderResult& r) {
  auto pathOrNull = [](const std::optional<std::filesystem::path>& p) {
    return p ? Json(platform::files::displayPath(*p)) : Json(nullptr);
  };
  return Json{{"clipId", r.clipId.uuidString()},
              {"success", r.success},
              {"videoPath", pathOrNull(r.videoPath)},
              {"thumbnailPath", pathOrNull(r.thumbnailPath)},
              {"framingIssue", r.framingIssue ? Json(std::string(toRaw(*r.framingIssue))) : Json(nullptr)},
              {"error", r.error ? Json(*r.error) : Json(nullptr)}};
}

// The failure reason and the restore request id are null when unset, and a clip without cues gives
// an empty array.
Json captionsJson(const ClipCaptionArtifact& c) {
  Json cues = Json::array();
  for (const auto& cue : c.cues) cues.push_back(Json{{"startTime", cue.startTime}, {"endTime", cue.endTime}, {"text", cue.text}});
  return Json{{"clipId", c.clipId},
              {"timing", std::string(toRaw(c.timing))},
              {"failureReason", c.failureReason ? Json(*c.failureReason) : Json(nullptr)},
              {"restoreRequestId", c.restoreRequestId ? Json(*c.restoreRequestId) : Json(nullptr)},
              {"cues", cues}};
}

}  // namespace kelvara
