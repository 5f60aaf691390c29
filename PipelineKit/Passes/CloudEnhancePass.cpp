/*
 * Turns evaluated candidates into records carrying taglines and a cold open obtained from the
 * language-model service. Both entry points, the full run and the later top-up, go through the
 * same worker: it reads the earlier passes' documents, prepares timed text per clip, sends the
 * clips in small chunks, retries passing failures once and folds the answers into sorted records.
 * Failed requests become results with a reason instead of exceptions, so the fold treats good and
 * bad answers alike, while cancellation leaves as an exception. The full run writes its document;
 * the top-up merges its records into the earlier one and leaves storing to the caller.
 */
#include "PipelineKit/Passes/CloudEnhancePass.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/Services/CaptionService.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/BoundedConcurrentMap.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

// --- The document ----------------------------------------------------------------------------------

Json CloudEnhancePass::EnhancedCandidateOutput::toJson() const {
  Json j = {{"clipId", clipId},
            {"startSeconds", startSeconds},
            {"endSeconds", endSeconds},
            {"qualityScore", qualityScore},
            {"integrityRisk", json::from(integrityRisk)},
            {"defects", defects},
            {"improvedTaglines", json::from(improvedTaglines)}};
  json::setOptional(j, "coldOpen", coldOpen);
  return j;
}

CloudEnhancePass::EnhancedCandidateOutput CloudEnhancePass::EnhancedCandidateOutput::fromJson(const Json& j) {
  EnhancedCandidateOutput c;
  c.clipId = json::require<std::string>(j, "clipId");
  c.startSeconds = json::require<double>(j, "startSeconds");
  c.endSeconds = json::require<double>(j, "endSeconds");
  c.qualityScore = json::require<std::int64_t>(j, "qualityScore");
  c.integrityRisk = json::require<IntegrityRisk>(j, "integrityRisk");
  c.defects = json::require<std::vector<std::string>>(j, "defects");
  c.improvedTaglines = json::require<std::vector<Tagline>>(j, "improvedTaglines");
  c.coldOpen = json::optional<ColdOpen>(j, "coldOpen");
  return c;
}

Json CloudEnhancePass::Output::toJson() const {
  return {{"schemaVersion", schemaVersion}, {"videoId", videoId}, {"enhancedCandidates", json::from(enhancedCandidates)}};
}

CloudEnhancePass::Output CloudEnhancePass::Output::fromJson(const Json& j) {
  Output o;
  // The version is taken as stored and not compared with currentSchemaVersion here, so a document
  // with another number still decodes if its keys fit.
  o.schemaVersion = json::require<std::int64_t>(j, "schemaVersion");
  o.videoId = json::require<std::string>(j, "videoId");
  o.enhancedCandidates = json::require<std::vector<EnhancedCandidateOutput>>(j, "enhancedCandidates");
  return o;
}

// --- Rules -------------------------------------------------------------------------------------------

bool CloudEnhancePass::isInfraTransient(const std::string& reason) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // prefix must stay in step with the one enhancedRecords gives its first attempt, or failed
  // chunks would no longer be retried. "retry_failed:" does not match.
  return reason == "gateway_error" || reason == "timeout" || reason.rfind("chunk_failed:", 0) == 0;
}

std::optional<ColdOpen> CloudEnhancePass::validatedColdOpen(const std::optional<ColdOpen>& coldOpen, double clipStart,
                                                            double clipEnd) {
  // Having no cold open is a normal answer, so it is not logged as a discarded one.
  if (!coldOpen) return std::nullopt;
  const double s = coldOpen->startSeconds;
  const double e = coldOpen->endSeconds;
  const double d = e - s;
  // Written so that a NaN anywhere fails.
  if (s >= clipStart && d <= maximumColdOpenSeconds && d >= minimumColdOpenSeconds && e > s && e <= clipEnd) return coldOpen;
  pipelineLog().error("Pass 5: discarding cold open start=%.*f end=%.*f duration=%.*f (allowed %.*f\u2013%.*f) clip=[%.*f,%.*f]",
                      2, s, 2, e, 2, d, 2, minimumColdOpenSeconds, 2, maximumColdOpenSeconds, 2, clipStart, 2, clipEnd);
  return std::nullopt;
}

// Joins one candidate with its hook result. Window, score, risk and defects come from the
// candidate alone, so the service's answer can change only the taglines and the cold open. A
// record is produced in every case, which keeps a clip in the document when its hooks failed.
CloudEnhancePass::EnhancedCandidateOutput CloudEnhancePass::enhancedCandidate(const EvaluatePass::EvaluatedCandidate& candidate,
                                                                              const HookResults& results,
                                                                              const CloudErrorHandler& onCloudError) {
  const auto found = results.find(candidate.clipId);
  const LLMHookResult* result = found != results.end() ? &found->second : nullptr;
  // A missing result gets a reason of its own, so both kinds of degraded clip take the same
  // reporting path below.
  std::optional<std::string> reason = result ? result->degradedReason : std::optional<std::string>("no_hook_result");
  if (reason) {
    pipelineLog().error("Pass 5: hooks degraded clip=%s reason=%s; clip renders without tagline/cold-open/theme",
                        candidate.clipId, *reason);
    // The handler may be empty, and calling an empty std::function throws, hence the test.
    if (onCloudError) onCloudError("hooks degraded clip=" + candidate.clipId + " reason=" + *reason);
  }
  EnhancedCandidateOutput out;
  out.clipId = candidate.clipId;
  out.startSeconds = candidate.startSeconds;
  out.endSeconds = candidate.endSeconds;
  out.qualityScore = candidate.qualityScore;
  out.integrityRisk = candidate.integrityRisk;
  out.defects = candidate.defects;
  if (result) {
    out.improvedTaglines = result->hooks;
    // The candidate's own window is the limit, so a quote from elsewhere in the video is dropped
    // while the taglines stay.
    out.coldOpen = validatedColdOpen(result->coldOpen, candidate.startSeconds, candidate.endSeconds);
  }
  return out;
}

// --- The pass ------------------------------------------------------------------------------------------

namespace {

using Chunk = std::vector<LLMHookInput>;

// Step 7's order: quality score (highest first), then start (earliest first), stable.
void sortRecords(std::vector<CloudEnhancePass::EnhancedCandidateOutput>& records) {
  // Scores 80 at 30 s, 90 at 50 s and 80 at 10 s come out as 90 at 50 s, 80 at 10 s, 80 at 30 s.
  // Records equal in both keep their incoming order, so the same input gives the same document.
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    if (a.qualityScore != b.qualityScore) return a.qualityScore > b.qualityScore;
    return a.startSeconds < b.startSeconds;
  });
}

// Fills the last chunk until it holds clipsPerRequest inputs, then opens another: five inputs give
// chunks of 2, 2 and 1. No input gives no chunk, so an empty chunk is never sent.
std::vector<Chunk> chunked(const std::vector<LLMHookInput>& inputs) {
  std::vector<Chunk> chunks;
  for (const auto& input : inputs) {
    if (chunks.empty() || chunks.back().size() == CloudEnhancePass::clipsPerRequest) chunks.emplace_back();
    chunks.back().push_back(input);
  }
  return chunks;
}

// One attempt over the chunks, at most two requests in flight. A failed request degrades its
// clips with `prefix` + the error's text (and `onFailure` hears of it); a request ended by the
// run's cancellation ends the attempt with CancellationError once every request has ended.
template <class OnFailure>
std::vector<LLMHookResult> attempt(const std::vector<Chunk>& chunks, LLMServiceProviding& service,
                                   const std::optional<std::string>& enhancementId, const std::string& prefix,
                                   OnFailure onFailure) {
  // Ordinary errors are caught inside the mapped function and become results there, so one failed
  // chunk does not cost the answers of the others.
  const auto outcomes = platform::boundedConcurrentMap(chunks, CloudEnhancePass::requestsInFlight, [&](const Chunk& chunk) {
    try {
      return service.generateHooks(chunk, enhancementId);
    } catch (...) {
      const auto error = std::current_exception();
      // Both tests are needed: a cancelled run can also make a request fail with some unrelated
      // error, and that must not be recorded as a degraded clip.
      if (platform::isCancellation(error) || platform::isCancelled()) platform::rethrowTranslatingCancellation(error);
      const std::string description = platform::localizedDescription(error);
      onFailure(chunk.size(), description);
      std::vector<LLMHookResult> degraded;
      // Every clip of the failed chunk gets its own result. With the first attempt's prefix, an
      // error text "timeout" becomes "chunk_failed: timeout", which makes the clip eligible for
      // the retry.
      for (const auto& input : chunk) degraded.push_back(LLMHookResult::degraded(input.clipId, prefix + description));
      return degraded;
    }
  });
  // Catches a cancellation that arrived although every request ended normally, before the results
  // are used.
  platform::checkCancellation();
  std::vector<LLMHookResult> joined;
  for (const auto& chunkResults : outcomes) joined.insert(joined.end(), chunkResults.begin(), chunkResults.end());
  return joined;
}

}  // namespace

namespace {

// Steps 2 to 7 of run(): the records of `evaluated`, sorted, not yet written.
std::vector<CloudEnhancePass::EnhancedCandidateOutput> enhancedRecords(
    const LibraryVideo& video, const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated,
    const std::shared_ptr<LLMServiceProviding>& llmService, const ArtifactStore& artifactStore,
    const std::optional<std::string>& enhancementId, const CloudEnhancePass::CloudErrorHandler& onCloudError) {
  using EnhancedCandidateOutput = CloudEnhancePass::EnhancedCandidateOutput;
  using HookResults = CloudEnhancePass::HookResults;
  const auto& log = pipelineLog();
  const auto discovered = artifactStore.read<DiscoverPass::Output>(ArtifactStore::FileName::pass3Candidates, video.id);
  std::map<std::string, const DiscoverPass::DiscoveredCandidate*> discoveredById;
  // The map points into `discovered.candidates`, so `discovered` must stay alive and unchanged
  // until the inputs are built.
  for (const auto& c : discovered.candidates) discoveredById.emplace(c.clipId, &c);  // the first of a repeated id wins
  const ContentLanguage hookLanguage = discovered.language;
  const auto transcript = artifactStore.read<TranscribePass::Output>(ArtifactStore::FileName::pass2Transcript, video.id);

  // Fine segments: the clips' caption lines. A clip whose id is not UUID text is not captioned:
  // its file would have a random name nobody finds again (the Render pass refuses such a clip),
  // so it would only cost a request; its transcript segments are sent instead.
  std::vector<CaptionService::ClipWindow> windows;
  for (const auto& c : evaluated) {
    if (const auto id = ClipID::parse(c.clipId)) windows.push_back({*id, c.startSeconds, c.endSeconds});
  }
  std::map<std::string, std::vector<LLMSegment>> fineSegments;
  try {
    const auto cues = CaptionService::buildCaptions(windows, transcript.language, transcript.segments, llmService,
                                                    artifactStore, video.id, enhancementId);
    for (const auto& [clipId, clipCues] : cues) {
      auto& segments = fineSegments[clipId.uuidString()];
      for (const auto& cue : clipCues) segments.push_back({cue.startTime, cue.endTime, cue.text});
    }
  } catch (...) {
    const auto error = std::current_exception();
    // This must come before the fallback below: a cancelled run has to end here and not go on with
    // coarse segments.
    if (platform::isCancellation(error) || platform::isCancelled()) platform::rethrowTranslatingCancellation(error);
    log.error("Pass 5: fine-segment (caption) precompute failed: %s; hooks fall back to coarse ASR segments",
              platform::localizedDescription(error));
    // The failure may have come after some clips were filled in. Clearing makes all clips use
    // transcript segments, as the log line says.
    fineSegments.clear();
  }
  // The caption build can return normally although the run was cancelled meanwhile; stopping here
  // avoids sending hook requests for it.
  platform::checkCancellation();

  std::vector<LLMHookInput> inputs;
  for (const auto& c : evaluated) {
    std::vector<LLMSegment> segments;
    // An entry with no cues counts as missing, so such a clip still gets timed text from the
    // transcript.
    if (const auto fine = fineSegments.find(c.clipId); fine != fineSegments.end() && !fine->second.empty()) {
      segments = fine->second;
    } else {
      for (const auto& s : transcript.segments) {
        // Segments that overlap the clip are sent whole: for a clip 30–45, a segment 28–31 goes in
        // with its full text and times, and one starting at 45 stays out.
        if (s.startTime < c.endSeconds && s.endTime > c.startSeconds) segments.push_back({s.startTime, s.endTime, s.text});
      }
    }
    const auto slice = discoveredById.find(c.clipId);
    // A clip that Discover's document does not list is still asked for, with an empty slice and
    // its timed segments.
    inputs.emplace_back(c.clipId, slice != discoveredById.end() ? slice->second->transcriptSlice : std::string(),
                        std::move(segments), hookLanguage);
  }

  // First attempt.
  const auto chunks = chunked(inputs);
  // This callback runs inside the concurrent requests. It shares no mutable local state, so two
  // chunks can fail at once without a lock here.
  const auto joined = attempt(chunks, *llmService, enhancementId, "chunk_failed: ", [&](std::size_t clips, const std::string& error) {
    const std::string message = "Pass 5 (hooks) chunk failed (" + std::to_string(clips) + " clips): " + error;
    log.error("%s", message);
    if (onCloudError) onCloudError(message);
  });
  log.info("Hooks: received %ld hook results across %ld chunk(s)", static_cast<long>(joined.size()),
           static_cast<long>(chunks.size()));
  HookResults results;
  // Results are keyed by the id they carry, and the last one for an id wins. An answer for an id
  // that was never sent stays in the map unread, because records are looked up by the candidates'
  // ids.
  for (const auto& r : joined) results.insert_or_assign(r.clipId, r);

  // The retry, once, of the clips degraded for an infra-transient reason.
  std::set<std::string> transient;
  for (const auto& r : joined) {
    if (r.degradedReason && CloudEnhancePass::isInfraTransient(*r.degradedReason)) transient.insert(r.clipId);
  }
  if (!transient.empty()) {
    std::vector<LLMHookInput> retryInputs;
    // Filtering the prepared inputs reuses their text without building captions again, and keeps
    // out ids that were never sent.
    for (const auto& input : inputs) {
      if (transient.contains(input.clipId)) retryInputs.push_back(input);
    }
    log.info("Hooks: retrying %ld infra-transient degraded clip(s) once", static_cast<long>(retryInputs.size()));
    // The failed clips are chunked afresh, so two clips from different first-attempt chunks may
    // now share a request. Failures here are only logged, because enhancedCandidate reports each
    // clip that is still degraded at the end.
    const auto retried = attempt(chunked(retryInputs), *llmService, enhancementId, "retry_failed: ",
                                 [&](std::size_t clips, const std::string& error) {
                                   log.error("Pass 5 (hooks) retry chunk failed (%ld clips): %s", static_cast<long>(clips), error);
                                 });
    // The retry's results replace the earlier ones. A clip the retry returns nothing for keeps its
    // first, degraded result.
    for (const auto& r : retried) results.insert_or_assign(r.clipId, r);
  }

  std::vector<EnhancedCandidateOutput> records;
  records.reserve(evaluated.size());
  // The loop follows the candidates, not the answers, so there are exactly as many records as
  // candidates. It runs after the retry, so a clip the retry rescued is not reported as degraded.
  for (const auto& c : evaluated) records.push_back(CloudEnhancePass::enhancedCandidate(c, results, onCloudError));
  sortRecords(records);
  return records;
}

// Logs why the pass is skipped; true when it is.
bool skipped(const std::shared_ptr<LLMServiceProviding>& llmService) {
  // The null test must come first, as the next one calls through the pointer.
  if (!llmService) {
    pipelineLog().info("Pass 5 skipped: no LLM service");
    return true;
  }
  if (!llmService->isConfigured()) {
    pipelineLog().info("Pass 5 skipped: LLM service not available");
    return true;
  }
  return false;
}

// The one test of success that unenhancedClips and topUp share: either taglines or a cold open is
// enough. It looks at the record after validation, so a clip whose only gain was a discarded cold
// open counts as unenhanced.
bool isEnhanced(const CloudEnhancePass::EnhancedCandidateOutput& record) {
  return !record.improvedTaglines.empty() || record.coldOpen.has_value();
}

}  // namespace

// Only a skipped pass gives none. An empty candidate list is not a skip: the inputs are still
// read, and a document without records is written.
std::optional<CloudEnhancePass::Output> CloudEnhancePass::run(const LibraryVideo& video,
                                                              const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated,
                                                              const std::shared_ptr<LLMServiceProviding>& llmService,
                                                              const ArtifactStore& artifactStore,
                                                              const std::optional<std::string>& enhancementId,
                                                              const CloudErrorHandler& onCloudError) {
  const std::string videoText = video.id.uuidString();
  pipelineLog().info("Pass 5 [LLMEnhance] evaluating skip gate for video %s", videoText);
  if (skipped(llmService)) return std::nullopt;
  pipelineLog().info("Pass 5 [LLMEnhance] starting for video %s", videoText);
  auto records = enhancedRecords(video, evaluated, llmService, artifactStore, enhancementId, onCloudError);
  // The last point at which a cancelled run can leave without a document on disk.
  platform::checkCancellation();
  Output output(videoText, std::move(records));
  artifactStore.write(output, ArtifactStore::FileName::pass5CloudEnhanced, video.id);
  pipelineLog().info("Pass 5 [LLMEnhance] completed: %ld enhanced candidates",
                     static_cast<long>(output.enhancedCandidates.size()));
  return output;
}

// Works from the stored record alone, so it cannot tell a failed request from an answer that held
// nothing usable; both are named.
std::vector<std::string> CloudEnhancePass::unenhancedClips(const Output& output) {
  std::vector<std::string> out;
  for (const auto& record : output.enhancedCandidates) {
    if (!isEnhanced(record)) out.push_back(record.clipId);
  }
  return out;
}

// Asks only for the clips that lack hooks and merges the answers into a copy of the earlier
// document. With three records of which two are unenhanced, and an answer that helps one of them,
// one record is replaced, one id is listed as improved, and the other two stay as they were.
CloudEnhancePass::TopUp CloudEnhancePass::topUp(const LibraryVideo& video,
                                                const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated,
                                                const Output& previous,
                                                const std::shared_ptr<LLMServiceProviding>& llmService,
                                                const ArtifactStore& artifactStore,
                                                const std::optional<std::string>& enhancementId,
                                                const CloudErrorHandler& onCloudError) {
  // Starting from a full copy lets each early return below hand back the earlier document
  // unchanged, with nothing listed as improved.
  TopUp outcome{previous, {}};
  const auto missing = unenhancedClips(previous);
  if (missing.empty() || skipped(llmService)) return outcome;
  const std::set<std::string> wanted(missing.begin(), missing.end());
  std::vector<EvaluatePass::EvaluatedCandidate> asked;
  std::set<std::string> seen;
  for (const auto& c : evaluated) {
    // The second test runs only for wanted clips and lets each id through once, so a candidate
    // listed twice is not requested twice.
    if (wanted.contains(c.clipId) && seen.insert(c.clipId).second) asked.push_back(c);
  }
  // The unenhanced clips may no longer be among the evaluated candidates; then there is nothing to
  // ask.
  if (asked.empty()) return outcome;
  pipelineLog().info("Pass 5 [LLMEnhance] asking again for %ld clip(s) of video %s", static_cast<long>(asked.size()),
                     video.id.uuidString());
  const auto records = enhancedRecords(video, asked, llmService, artifactStore, enhancementId, onCloudError);
  std::map<std::string, const EnhancedCandidateOutput*> fresh;
  for (const auto& r : records) {
    // Only records that gained something are kept, so a second failure cannot overwrite an
    // existing record. The pointers refer into `records`, which must outlive the merge.
    if (isEnhanced(r)) fresh.emplace(r.clipId, &r);
  }
  for (auto& record : outcome.output.enhancedCandidates) {
    const auto found = fresh.find(record.clipId);
    // If the earlier document repeats an id, a copy that already has hooks keeps them and only the
    // bare copy is replaced.
    if (found == fresh.end() || isEnhanced(record)) continue;
    // The whole record is taken, including the window and score from `evaluated`. These may differ
    // from the earlier ones, so the list is sorted again after the loop.
    record = *found->second;
    outcome.improved.push_back(record.clipId);
  }
  sortRecords(outcome.output.enhancedCandidates);
  // A run cancelled by now throws, so the caller gets no outcome to store.
  platform::checkCancellation();
  pipelineLog().info("Pass 5 [LLMEnhance] %ld of %ld clip(s) enhanced on the second request",
                     static_cast<long>(outcome.improved.size()), static_cast<long>(asked.size()));
  return outcome;
}

}  // namespace kelvara
