/*
 * Carries a video from transcript to stored candidate clips and converts the stored records to and
 * from JSON. run checks its inputs, takes the curated clips, places them on the timeline and cuts
 * them to the target before the costly vision work begins. It then calls analyzeClip for each
 * remaining clip, in sequence or in a task group depending on the memory tier. Tasks finish in
 * varying order, so the candidates are sorted before they are written, and the write comes only
 * after the last analysis and the cancellation check.
 */
#include "PipelineKit/Passes/DiscoverPass.h"

#include <algorithm>
#include <unordered_map>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/BookmarkResolver.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"
#include "SharedModels/Text/LanguageTextUtils.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

namespace {

constexpr double kCropTrackFPS = CropTrack::writerFramesPerSecond;
constexpr const char* kReadingMessage = "Reading the whole story\u2026";
constexpr const char* kScanningMessage = "Scanning for moments\u2026";
constexpr const char* kEyeingMessage = "Eyeing the visuals\u2026";
constexpr const char* kAlmostThereMessage = "Almost there\u2026";

// Highest quality first, then earliest start; stable, so full ties keep their order.
void sortForDiscovery(std::vector<DiscoverPass::DiscoveredCandidate>& candidates) {
  // Differing scores decide alone; the start time matters only between equal scores. A clip
  // scoring 80 at 90 s precedes one scoring 70 at 10 s.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const DiscoverPass::DiscoveredCandidate& a, const DiscoverPass::DiscoveredCandidate& b) {
                     if (a.qualityScore != b.qualityScore) return a.qualityScore > b.qualityScore;
                     return a.startSeconds < b.startSeconds;
                   });
}

}  // namespace

// --- Records ----------------------------------------------------------------------------------

Json DiscoverPass::DiscoveredCandidate::toJson() const {
  // These keys are the stored format and must match the ones fromJson reads; a key renamed on one
  // side alone makes stored files fail to load.
  return Json{{"clipId", clipId},
              {"startSeconds", startSeconds},
              {"endSeconds", endSeconds},
              {"transcriptSlice", transcriptSlice},
              {"qualityScore", qualityScore},
              {"rank", rank},
              {"integrityRisk", json::from(integrityRisk)},
              {"defects", defects},
              {"startAnchor", startAnchor},
              {"endAnchor", endAnchor}};
}

DiscoverPass::DiscoveredCandidate DiscoverPass::DiscoveredCandidate::fromJson(const Json& j) {
  DiscoveredCandidate c;
  c.clipId = json::require<std::string>(j, "clipId");
  c.startSeconds = json::require<double>(j, "startSeconds");
  c.endSeconds = json::require<double>(j, "endSeconds");
  c.transcriptSlice = json::require<std::string>(j, "transcriptSlice");
  c.qualityScore = json::require<std::int64_t>(j, "qualityScore");
  c.rank = json::require<std::int64_t>(j, "rank");
  c.integrityRisk = json::require<IntegrityRisk>(j, "integrityRisk");
  c.defects = json::require<std::vector<std::string>>(j, "defects");
  c.startAnchor = json::require<std::string>(j, "startAnchor");
  c.endAnchor = json::require<std::string>(j, "endAnchor");
  return c;
}

Json DiscoverPass::ShortfallReport::toJson() const {
  return Json{{"requested", requested}, {"curateReturned", curateReturned}, {"located", located}};
}

DiscoverPass::ShortfallReport DiscoverPass::ShortfallReport::fromJson(const Json& j) {
  return ShortfallReport{json::require<std::int64_t>(j, "requested"), json::require<std::int64_t>(j, "curateReturned"),
                         json::require<std::int64_t>(j, "located")};
}

Json DiscoverPass::Output::toJson() const {
  Json j{{"schemaVersion", schemaVersion},
         {"videoId", videoId},
         {"language", json::from(language)},
         {"candidates", json::from(candidates)}};
  // Added after the fixed keys because it may be absent, which the reader accepts.
  json::setOptional(j, "shortfall", shortfall);
  return j;
}

DiscoverPass::Output DiscoverPass::Output::fromJson(const Json& j) {
  Output o;
  // Takes over the stored version number without comparing it with the current one, so a caller
  // that cares about the version has to check it.
  o.schemaVersion = json::require<std::int64_t>(j, "schemaVersion");
  o.videoId = json::require<std::string>(j, "videoId");
  o.language = json::optional<ContentLanguage>(j, "language").value_or(ContentLanguage::english);
  o.candidates = json::require<std::vector<DiscoveredCandidate>>(j, "candidates");
  o.shortfall = json::optional<ShortfallReport>(j, "shortfall");
  return o;
}

// --- Vision analysis --------------------------------------------------------------------------

DiscoverPass::DiscoveredCandidate DiscoverPass::analyzeClip(const LocatedClip& clip, const std::filesystem::path& videoURL,
                                                            const LibraryVideo& video, ContentLanguage language,
                                                            std::int64_t rank, const MLEngineProviding& mlEngine,
                                                            const ArtifactStore& artifactStore) {
  // The new id is drawn once and used both for the crop track's file name and for the candidate,
  // which is how later readers find the track.
  const ClipID clipId = ClipID::random();
  const auto analysis = platform::translatingCancellation(
      [&] { return mlEngine.analyzeCandidate(videoURL, clip.startSeconds, clip.endSeconds); });
  // The face samples carry times that are measured against the clip's start, so the track's frame
  // 0 is the start of the clip and not of the video.
  const CropTrack track = buildCropTrack(analysis.faceTrackSamples, video, kCropTrackFPS, clip.startSeconds);
  // Written before the candidate is returned: if the write throws, no candidate is produced that
  // names an unwritten track.
  artifactStore.write(track, ArtifactStore::FileName::cropTrack(clipId), video.id);

  std::vector<std::string> texts;
  texts.reserve(clip.segments.size());
  for (const auto& s : clip.segments) texts.push_back(s.text);

  DiscoveredCandidate c;
  c.clipId = clipId.uuidString();
  c.startSeconds = clip.startSeconds;
  c.endSeconds = clip.endSeconds;
  c.transcriptSlice = LanguageTextUtils::join(texts, language);
  c.qualityScore = clip.clip.qualityScore;
  c.rank = rank;
  c.integrityRisk = clip.clip.integrityRisk;
  c.defects = clip.clip.defects;
  c.startAnchor = clip.clip.startAnchor;
  c.endAnchor = clip.clip.endAnchor;
  return c;
}

// --- The pass ---------------------------------------------------------------------------------

DiscoverPass::Output DiscoverPass::run(const LibraryVideo& video, const TranscribePass::Output& transcript,
                                       const MLEngineProviding& mlEngine, const ArtifactStore& artifactStore,
                                       MemoryTier memoryTier, const PipelineConfig& config,
                                       const std::shared_ptr<LLMServiceProviding>& llmService,
                                       const std::string& enhancementId, const ProgressHandler& progress) {
  const auto& log = pipelineLog();
  // The handler is optional, so progress goes through this check instead of calling it directly.
  auto report = [&](double fraction, const char* message) {
    if (progress) progress(fraction, std::string(message));
  };

  log.info("Pass 3 [Discover] starting for video %s", video.id.uuidString());
  report(0.0, kReadingMessage);
  // Tested before the transcript, so a run lacking both a service and segments reports the
  // unavailable service.
  if (!llmService || !llmService->isConfigured()) throw PipelineError::candidateSelectionUnavailable();
  report(0.04, kScanningMessage);
  if (transcript.segments.empty()) throw PipelineError::candidateSelectionFailed("empty transcript: no segments to curate");

  const auto curated =
      curate(transcript, config.targetClipCount, config.maxClipDuration, *llmService, enhancementId);
  if (curated.empty()) throw PipelineError::candidateSelectionFailed("curate pipeline returned no clips");
  log.info("Curate: %ld clips returned from curate pipeline", static_cast<long>(curated.size()));

  // A clip id the service repeats keeps its first position.
  std::unordered_map<std::string, std::int64_t> position;
  // Remembers each clip's place before any are dropped. If the second of three curated clips
  // cannot be located, the other two still get ranks 0 and 2.
  for (std::size_t i = 0; i < curated.size(); ++i) position.try_emplace(curated[i].clipId, static_cast<std::int64_t>(i));

  std::vector<LocatedClip> located;
  for (const auto& clip : curated) {
    if (auto l = locate(clip, transcript, config.maxClipDuration)) located.push_back(std::move(*l));
  }
  if (located.empty()) throw PipelineError::candidateSelectionFailed("no curate clips located after anchor resolution");
  // Counted before the cut to the target, since the shortfall report needs the full number. With a
  // target of 5, 10 curated clips and 7 located, 5 are analysed and the report reads 5, 10, 7.
  const std::size_t locatedCount = located.size();
  // The list is still in curated order here, so the cut drops the lowest-ranked clips, and no
  // vision work is spent on them.
  if (static_cast<std::int64_t>(located.size()) > config.targetClipCount) {
    located.resize(static_cast<std::size_t>(config.targetClipCount));
  }
  log.info("Curate: %ld clips located (of %ld returned, \u2264 target %ld)", static_cast<long>(located.size()),
           static_cast<long>(curated.size()), static_cast<long>(config.targetClipCount));

  report(0.4, kEyeingMessage);
  const std::filesystem::path videoURL = BookmarkResolver::resolve(video);
  log.info("Vision analysis on %ld clips", static_cast<long>(located.size()));

  const std::size_t n = located.size();
  // Maps k finished clips onto the part of the progress from 0.4 to 1.0: one of four gives 0.4 +
  // 0.6 × 0.25 = 0.55. The max keeps the divisor above zero.
  auto reportClips = [&](std::size_t k) {
    const double ratio = std::min(1.0, static_cast<double>(k) / static_cast<double>(std::max<std::size_t>(n, 1)));
    report(ratio > 0 ? 0.4 + 0.6 * ratio : 0.4, kEyeingMessage);
  };
  auto analyze = [&](const LocatedClip& clip) {
    return analyzeClip(clip, videoURL, video, transcript.language, position.at(clip.clip.clipId), mlEngine, artifactStore);
  };

  std::vector<DiscoveredCandidate> candidates;
  candidates.reserve(n);
  if (memoryTier == MemoryTier::constrained) {
    for (std::size_t i = 0; i < n; ++i) {
      // Clips run one after another on this thread, so cancellation is looked for before each one
      // starts.
      platform::checkCancellation();
      reportClips(i);
      candidates.push_back(analyze(located[i]));
      reportClips(i + 1);
    }
  } else {
    // At least one task must be allowed: with a width of 0 the loop below would start nothing and
    // the run would go on without candidates.
    const auto width = static_cast<std::size_t>(std::max(1, memory_tier::recommendedConcurrency()));
    platform::TaskGroup<DiscoveredCandidate> group(width);
    std::size_t started = 0;
    auto startNext = [&] {
      const std::size_t index = started++;
      // The index is copied into the task because the counter advances with each start; the rest
      // is captured by reference and must outlive the group.
      group.addTask([&, index] { return analyze(located[index]); });
    };
    while (started < std::min(n, width)) startNext();
    while (auto result = group.next()) {
      if (!result->ok()) {
        // One failed analysis ends the whole run. The first error seen is rethrown, and the
        // candidates gathered so far are discarded.
        group.cancelAll();
        std::rethrow_exception(result->error());  // the group's destructor waits for the others
      }
      candidates.push_back(std::move(*result).get());
      // Reports how many clips are done, not which one, so progress rises steadily although clips
      // finish out of order.
      reportClips(candidates.size());
      if (started < n) startNext();
    }
    // A cancelled group starts no queued analysis and ends without a word; the clips it never
    // analysed must not pass for a finished run.
    platform::checkCancellation();
  }

  // Needed for both tiers: one gathers in curated order, the other in completion order. The rank
  // stored in each candidate is not changed by the sort.
  sortForDiscovery(candidates);
  Output output;
  output.videoId = video.id.uuidString();
  output.language = transcript.language;
  output.candidates = std::move(candidates);
  // Filled in on every successful run, even when the target was met.
  output.shortfall = ShortfallReport{config.targetClipCount, static_cast<std::int64_t>(curated.size()),
                                     static_cast<std::int64_t>(locatedCount)};
  artifactStore.write(output, ArtifactStore::FileName::pass3Candidates, video.id);
  // Completion is reported only once the candidates are stored, so a failed write never shows as
  // finished.
  report(1.0, kAlmostThereMessage);
  log.info("Pass 3 [Discover] completed: %ld candidates", static_cast<long>(output.candidates.size()));
  return output;
}

}  // namespace kelvara
