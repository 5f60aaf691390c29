#pragma once
// The database side of every analysis run: job rows (pipeline_jobs), the run's clip candidates
// (candidates) and the people's verdicts on those clips (feedback). The only writer of those
// three tables, for the pipeline, the application and the command-line tool alike, and the
// source of every read the screens make of them.
//
// Thread-safe; operations run one at a time, in the order callers reach the store. Each one
// blocks until the shared database queue has run its work: one immediate write transaction for
// the operations that change rows (all or nothing: any failure rolls back and reaches the caller
// unchanged, nothing is logged), one read-only access for the others. Never call the store from
// inside an access of the same queue (the queue refuses nested access).
//
// Times are written as whole-second UTC ISO 8601 text ("2025-03-01T14:05:09Z"), taken once per
// operation before its transaction, so every column one operation sets holds the same text.
// JSON columns are compact UTF-8 text; a value that cannot be encoded (a non-finite number) is
// stored as NULL and the operation goes on. Reading is tolerant where the columns are: an
// unreadable completed list is empty and an unreadable source identity is absent; an id, video
// id, pass or status that cannot be read fails the row with PipelineError::corruptedData.
//
// Database errors are the database layer's own (platform::DatabaseError and its subclasses),
// e.g. a foreign-key violation for a video without a library row.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PipelineKit/EvaluatedCandidate.h"
#include "Platform/Concurrency/Executor.h"
#include "Platform/Database/DatabaseObservation.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/CandidateStage.h"
#include "SharedModels/Clips/FramingIssue.h"
#include "SharedModels/Database/PipelineJobRecord.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Library/PassType.h"
#include "SharedModels/Library/PipelineJob.h"
#include "SharedModels/Library/SourceMediaIdentity.h"

namespace kelvara {

class JobStore {
 public:
  /// The application's one database queue, migrated to the current schema. Never null.
  explicit JobStore(std::shared_ptr<platform::DatabaseQueue> dbQueue);

  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  const std::shared_ptr<platform::DatabaseQueue>& dbQueue() const { return dbQueue_; }

  /// Inserts a new job (pass ingest, status pending, no completed clips) carrying the video's
  /// bookmark and source identity.
  PipelineJob createJob(const LibraryVideo& video);

  /// Sets the status; the pass and the error message only when given. Without a message the
  /// stored one stays, except that a job recorded running or completed loses it (the attempt it
  /// described is over). Throws PipelineError::jobNotFound.
  void updateJob(const JobID& jobId, JobStatus status, std::optional<PassType> pass = std::nullopt,
                 std::optional<std::string> errorMessage = std::nullopt);

  /// Adds the clip to the job's completed list (once; the list keeps marking order) and leaves
  /// the candidate row alone. Throws PipelineError::jobNotFound.
  void markClipRendered(const JobID& jobId, const ClipID& clipId);

  /// As above; when a render or thumbnail file is given, the clip's candidate row (if any) also
  /// becomes "rendered", takes the given paths (an absent one keeps the stored path) and the
  /// framing verdict (absent clears it). Job row and candidate row change together or not at all.
  void markClipRendered(const JobID& jobId, const ClipID& clipId, const std::optional<std::filesystem::path>& renderURL,
                        const std::optional<std::filesystem::path>& thumbnailURL,
                        std::optional<FramingIssue> framingIssue);

  /// nullopt when no row has that id. Throws PipelineError::corruptedData for an unreadable row.
  std::optional<PipelineJob> fetchJob(const JobID& jobId);
  /// Jobs whose status is running or pausing, in no particular order. The first unreadable row
  /// fails the call (PipelineError::corruptedData).
  std::vector<PipelineJob> runningJobs();
  /// Every job of the video, in no particular order (callers sort). Fails like runningJobs().
  std::vector<PipelineJob> jobs(const VideoID& forVideo);
  /// Number of candidate rows of the video.
  std::int64_t candidateCount(const VideoID& forVideo);
  /// Number of the video's candidate rows that have a render path.
  std::int64_t renderedCandidateCount(const VideoID& forVideo);
  /// The video's candidates that have a render path (whether the file still exists is the
  /// caller's to check), best quality score first and, for equal scores, earliest start first.
  /// With `only`, just those clips (an empty list selects none). Rows that do not convert to a
  /// Candidate are left out.
  std::vector<Candidate> renderedCandidates(const VideoID& forVideo,
                                            const std::optional<std::vector<ClipID>>& only = std::nullopt);

  /// Watches which video is being analysed: the video of the running or pausing job (the most
  /// recently updated one should there be several), none without such a job or when its video
  /// id is not UUID text. Delivered as DatabaseQueue::observe() delivers (first value included,
  /// through `executor`); the observation lasts as long as the returned handle. A failure of
  /// the first read is thrown; a later one goes to onError and ends the observation.
  platform::DatabaseObservation observeActiveVideo(std::function<void(std::optional<VideoID>)> onChange,
                                                   std::function<void(std::exception_ptr)> onError = {},
                                                   platform::Executor executor = {});

  /// Removes everything an analysis of the video left in the database: its candidate, job and
  /// feedback rows, in one write transaction (a failure leaves all three as they were). Other
  /// videos' rows and the library row stay.
  void clearAnalysis(const VideoID& videoId);

  /// Replaces every candidate row of the video with one row per given candidate, in order, all
  /// with stage "evaluated" except that a clip whose previous row was "rendered" or "degraded"
  /// keeps that stage, its framing verdict and its render and thumbnail paths (other clips
  /// keep their paths but get framing_issue NULL). Both times are now. An empty list deletes the
  /// video's rows. A failing insert takes the delete back too. Returns the clips whose rows went
  /// and were not listed again (sorted), so their files can follow.
  std::vector<ClipID> persistCandidates(const std::vector<EvaluatedCandidate>& candidates, const VideoID& videoId,
                                        CandidateSource source);

  /// Turns every job a previous process left unfinished — running, pausing, or pending (created
  /// but never started: such a job would otherwise make the orchestrator refuse its video for
  /// good) — into paused (pass kept), so it can be resumed, and returns those jobs as stored
  /// afterwards; with none, an empty list. Logs nothing (the caller reports the count). The
  /// change is committed before the rows are converted, so a corruptedData failure leaves them
  /// paused. A job whose video `isLive` names (a run of another process still holds it) keeps
  /// its status; `isLive` is called inside the write transaction, once per such job.
  std::vector<PipelineJob> recoverInterruptedJobs(const std::function<bool(const VideoID&)>& isLive = {});

  /// Row to job. Checks, in order: id, video id (36-character UUID text, either case), pass and
  /// status (exact raw texts); the first failure throws PipelineError::corruptedData with
  /// "Invalid job UUID: ", "Invalid video UUID: ", "Invalid pass type: " or
  /// "Invalid job status: " followed by the stored text.
  static PipelineJob makeJob(const PipelineJobRecord& record);

  /// The completed list of a job row: NULL, empty text, ill-formed UTF-8 or anything but a JSON
  /// array of UUID strings gives an empty list. Never throws.
  static std::vector<ClipID> decodeCompletedClipIds(const std::optional<std::string>& json);
  /// A source identity column's text decoded; nullopt when it does not decode. Never throws.
  static std::optional<SourceMediaIdentity> decodeSourceIdentity(std::string_view json);
  /// Compact JSON of the identity; nullopt when absent or when it cannot be encoded.
  static std::optional<std::string> encodeSourceIdentity(const std::optional<SourceMediaIdentity>& identity);

  /// The candidate row update of the five-argument markClipRendered, exactly as run.
  static constexpr std::string_view markCandidateRenderedStatement =
      "UPDATE candidates\n"
      "SET render_path = COALESCE(?, render_path),\n"
      "    thumbnail_path = COALESCE(?, thumbnail_path),\n"
      "    framing_issue = ?,\n"
      "    stage = ?,\n"
      "    updated_at = ?\n"
      "WHERE id = ?";

 private:
  std::shared_ptr<platform::DatabaseQueue> dbQueue_;
  // Makes the operations run one at a time (time taken, then the queue access) so that a later
  // operation never writes an older time than an earlier one. Held only across the queue access.
  std::mutex mutex_;
};

}  // namespace kelvara
