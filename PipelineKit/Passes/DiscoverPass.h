#pragma once
// Pass 3 of the pipeline: turns a video's transcript into a short list of candidate clips and
// stores them as "pass3_candidates.json" (DiscoverPass::Output, schema 13), with one crop track
// "crop_track_<clip id>.json" per kept clip.
//
// run(), in order: the cloud service must be present and configured; the curate pipeline
// (curate) asks it for the strongest moments; each curated clip is put back on the timeline by
// its anchor quotes (locate), clips that cannot be found or are too long are dropped; the first
// targetClipCount located clips are kept; each kept clip's faces are sampled on this computer
// and turned into a crop track (analyzeClip, buildCropTrack); the candidates are sorted by
// quality score (highest first), then start (earliest first), and written.
//
// Contract
// - Blocking; runs on the caller's thread (the orchestrator's run task). The window scans run
//   as child tasks, at most three at a time; in the standard memory tier the clips' vision
//   analyses run as child tasks, at most MemoryTier's recommended concurrency at a time (one
//   clip after another in the constrained tier). Results are gathered on the caller's thread,
//   which alone calls `progress`.
// - Cancellation (the calling task's) cancels the child tasks with it and leaves as
//   CancellationError; "pass3_candidates.json" is then not written (crop tracks of clips
//   already analysed may remain; the orchestrator prunes them).
// - Every index and id in a cloud answer is untrusted: envelopes outside their scan window are
//   dropped (logged), anchors are searched only inside the transcript, and a clip id the
//   service repeats keeps its first position.
// - Errors: PipelineError::candidateSelectionUnavailable (no service, or not configured),
//   candidateSelectionFailed ("empty transcript: no segments to curate", "curate pipeline
//   returned no clips", "no curate clips located after anchor resolution"), the service's
//   LLMServiceError, the bookmark resolver's, the vision analysis' and the artifact store's
//   errors unchanged.
//
// The cloud service's own clip ids live only inside curate() and locate(); every kept clip gets
// a new random UUID, which names its crop track and is its identity in every later pass.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/LLMServiceProviding.h"
#include "MLEngine/MLEngineProviding.h"
#include "PipelineKit/Passes/MemoryTier.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/PipelineConfig.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/CropTrack.h"
#include "SharedModels/Clips/FaceTrackSample.h"
#include "SharedModels/Library/LibraryVideo.h"

namespace kelvara {

struct DiscoverPass {
  /// One kept clip, as stored in "pass3_candidates.json".
  struct DiscoveredCandidate {
    std::string clipId;  ///< new random UUID text; names the crop track
    double startSeconds = 0;
    double endSeconds = 0;
    std::string transcriptSlice;  ///< texts of the overlapping segments, joined for the language
    std::int64_t qualityScore = 0;
    std::int64_t rank = 0;  ///< position in the curate pipeline's list (gaps where clips were dropped)
    IntegrityRisk integrityRisk = IntegrityRisk::low;
    std::vector<std::string> defects;
    std::string startAnchor;
    std::string endAnchor;

    platform::Json toJson() const;
    /// Every key required; unknown keys ignored. Throws platform::JsonError.
    static DiscoveredCandidate fromJson(const platform::Json& j);
    bool operator==(const DiscoveredCandidate&) const = default;
  };

  /// How the delivered count compares with the request.
  struct ShortfallReport {
    std::int64_t requested = 0;       ///< the run's target clip count
    std::int64_t curateReturned = 0;  ///< clips the curate pipeline returned
    std::int64_t located = 0;         ///< of those, located within the maximum clip duration

    platform::Json toJson() const;
    static ShortfallReport fromJson(const platform::Json& j);
    bool operator==(const ShortfallReport&) const = default;
  };

  /// The content of "pass3_candidates.json".
  struct Output {
    static constexpr std::int64_t currentSchemaVersion = 13;
    std::int64_t schemaVersion = currentSchemaVersion;
    std::string videoId;
    ContentLanguage language = ContentLanguage::english;
    std::vector<DiscoveredCandidate> candidates;
    std::optional<ShortfallReport> shortfall;  ///< always present in files this pass writes

    /// "shortfall" is left out when absent.
    platform::Json toJson() const;
    /// A missing "language" reads as english, a missing "shortfall" as none; every other key is
    /// required. Throws platform::JsonError.
    static Output fromJson(const platform::Json& j);
    bool operator==(const Output&) const = default;
  };

  /// A curated clip put back on the timeline.
  struct LocatedClip {
    CurateClip clip;
    double startSeconds = 0;
    double endSeconds = 0;  ///< > startSeconds, at most maxClipDuration after it
    std::vector<TranscriptSegment> segments;  ///< every transcript segment overlapping the clip
  };

  /// One horizontal crop centre: frame index from the clip start at 30 fps, centre as a
  /// fraction of the frame width.
  struct CropCenterSample {
    std::int64_t frame = 0;
    double centerX = 0;
    bool operator==(const CropCenterSample&) const = default;
  };

  /// A run of similar crop centres.
  struct CropCenterSegment {
    std::int64_t startFrame = 0;
    std::vector<double> centers;
  };

  /// fraction 0…1 and a message; absent messages mean the caller's default text.
  using ProgressHandler = std::function<void(double, const std::optional<std::string>&)>;

  static Output run(const LibraryVideo& video, const TranscribePass::Output& transcript, const MLEngineProviding& mlEngine,
                    const ArtifactStore& artifactStore, MemoryTier memoryTier, const PipelineConfig& config,
                    const std::shared_ptr<LLMServiceProviding>& llmService, const std::string& enhancementId,
                    const ProgressHandler& progress = nullptr);

  // --- Curate pipeline ------------------------------------------------------------------------

  /// scan (windows of 1200 s, at most three in flight), reduce (batched when long), trim and
  /// rank; the trimmed clips in final rank order, at most 2 × targetClipCount, each exactly as
  /// the trim answered it. Empty when the scans, the reduce or the trim gave nothing. Service
  /// errors are thrown unchanged; a failing scan cancels the scans still in flight.
  static std::vector<CurateClip> curate(const TranscribePass::Output& transcript, std::int64_t targetClipCount,
                                        double maxClipDuration, LLMServiceProviding& llmService,
                                        const std::string& enhancementId);
  /// The size of the reduce shortlist: min(⌈2.5 × target⌉, 50).
  static std::int64_t keepCount(std::int64_t targetClipCount);
  /// "M:SS" of a time in whole seconds (truncated; 0 below one second), minutes not folded.
  static std::string timeLabel(double seconds);
  /// "<label of the first segment's start>-<label of the last segment's end>", indices clamped
  /// into the transcript; "0:00-0:00" for no segments.
  static std::string timeRangeLabel(const std::vector<TranscriptSegment>& segments, std::int64_t first, std::int64_t last);

  // --- Anchor location --------------------------------------------------------------------------

  /// The clip's anchors found inside its (ordered) envelope, or none (logged) when they are not
  /// found or span more than maxClipDuration.
  static std::optional<LocatedClip> locate(const CurateClip& clip, const TranscribePass::Output& transcript,
                                           double maxClipDuration);

  // --- Vision analysis and crop tracks ---------------------------------------------------------

  /// Samples the clip's faces, writes its crop track under a new clip id and returns its
  /// candidate (rank from `rank`, slice joined for `language`).
  static DiscoveredCandidate analyzeClip(const LocatedClip& clip, const std::filesystem::path& videoURL,
                                         const LibraryVideo& video, ContentLanguage language, std::int64_t rank,
                                         const MLEngineProviding& mlEngine, const ArtifactStore& artifactStore);
  /// The crop track of face samples (in sample order) of a clip starting at clipStart seconds.
  static CropTrack buildCropTrack(const std::vector<FaceTrackSample>& samples, const LibraryVideo& video, double fps,
                                  double clipStart);
  /// Keyframes from crop-centre samples: a move of the largest face counts only once it has
  /// held for five samples; neighbouring runs with similar medians are merged.
  static std::vector<CropKeyframe> cropKeyframes(const std::vector<CropCenterSample>& samples);
  /// Joins neighbouring segments whose medians lie within 0.1 of each other.
  static std::vector<CropCenterSegment> mergeSegments(const std::vector<CropCenterSegment>& segments);
};

}  // namespace kelvara
