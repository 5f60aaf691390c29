/*
 * Keeps pipeline jobs and clip candidates in the database and turns stored rows into the job and
 * candidate values the rest of the program uses. Each operation takes mutex_ and then does its
 * work in one read or write block on the queue, except the active-video observation, which runs
 * without the mutex. A job starts as pending, moves on through status updates and rendered-clip
 * marks, and is set to paused by recovery when its run was cut short. Persisting candidates
 * replaces a video's whole set but carries finished renders over by clip id.
 */
#include "PipelineKit/Storage/JobStore.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/JsonColumn.h"
#include "SharedModels/Date.h"

namespace kelvara {

using platform::Database;

namespace {

constexpr std::string_view selectInterruptedJobs =
    "SELECT * FROM pipeline_jobs WHERE status IN ('running', 'pausing')";
// Wider than the query above by 'pending': recovery also picks up a job that was created but had
// not begun to run, while runningJobs leaves such a job out.
constexpr std::string_view selectStrandedJobs =
    "SELECT * FROM pipeline_jobs WHERE status IN ('running', 'pausing', 'pending')";
constexpr std::string_view selectJobsOfVideo = "SELECT * FROM pipeline_jobs WHERE video_id = ?";
constexpr std::string_view countCandidatesOfVideo = "SELECT COUNT(*) FROM candidates WHERE video_id = ?";
// The columns must match those persistCandidates reads by name, since a missing column reads as
// nothing there.
constexpr std::string_view selectPreviousCandidates =
    "SELECT id, stage, render_path, thumbnail_path, framing_issue FROM candidates WHERE video_id = ?";
constexpr std::string_view deleteCandidatesOfVideo = "DELETE FROM candidates WHERE video_id = ?";
constexpr std::string_view countRenderedCandidatesOfVideo =
    "SELECT COUNT(*) FROM candidates WHERE video_id = ? AND render_path IS NOT NULL";
// The id list travels as one JSON parameter; the flag says whether it limits the rows.
constexpr std::string_view selectRenderedCandidates =
    "SELECT * FROM candidates\n"
    "WHERE video_id = ? AND render_path IS NOT NULL\n"
    "  AND (? = 0 OR id IN (SELECT value FROM json_each(?)))\n"
    "ORDER BY quality_score DESC, start_seconds ASC";
// When several jobs are active, the one updated last wins, so each write that touches updated_at
// can change the answer.
constexpr std::string_view selectActiveVideo =
    "SELECT video_id FROM pipeline_jobs WHERE status IN ('running', 'pausing') ORDER BY updated_at DESC LIMIT 1";
// Three statements share one argument list and each takes its own placeholder, so the video id has
// to be passed three times.
constexpr std::string_view clearAnalysisRows =
    "DELETE FROM candidates WHERE video_id = ?;"
    "DELETE FROM pipeline_jobs WHERE video_id = ?;"
    "DELETE FROM feedback WHERE video_id = ?";

// Both callers run this first in their write block, so an unknown job throws before any row has
// been changed.
PipelineJobRecord requireJob(Database& db, const JobID& jobId) {
  auto record = PipelineJobRecord::fetchOne(db, jobId.uuidString());
  if (!record) throw PipelineError::jobNotFound(jobId);
  return std::move(*record);
}

// One row that makeJob refuses makes the whole list throw; no partial list is returned.
std::vector<PipelineJob> makeJobs(const std::vector<PipelineJobRecord>& records) {
  std::vector<PipelineJob> jobs;
  jobs.reserve(records.size());
  for (const auto& record : records) jobs.push_back(JobStore::makeJob(record));
  return jobs;
}

// A column read as text; nothing when it is NULL, missing or not text.
std::optional<std::string> textColumn(const platform::Row& row, std::string_view column) {
  const platform::DatabaseValue* value = row.find(column);
  if (value == nullptr) return std::nullopt;
  return platform::decodeDatabaseValue<std::string>(*value);
}

// What a replaced candidate row hands to its successor. The stage stays raw text, so a value this
// code does not know is simply not equal to the stages that keep a render.
struct PreviousCandidate {
  std::string stage;
  std::optional<std::string> renderPath;
  std::optional<std::string> thumbnailPath;
  std::optional<std::string> framingIssue;
};

}  // namespace

// Refusing a null queue here lets every other method use dbQueue_ without a check.
JobStore::JobStore(std::shared_ptr<platform::DatabaseQueue> dbQueue) : dbQueue_(std::move(dbQueue)) {
  if (!dbQueue_) throw std::invalid_argument("JobStore: no database queue");
}

// The returned job is built from the same values as the row and is not read back. An earlier job
// of the same video is neither looked for nor changed here.
PipelineJob JobStore::createJob(const LibraryVideo& video) {
  PipelineJob job;
  job.id = JobID::random();
  job.videoId = video.id;
  job.currentPass = PassType::ingest;
  job.status = JobStatus::pending;
  job.bookmarkData = video.bookmarkData;
  job.sourceIdentity = video.sourceIdentity;
  {
    std::lock_guard lock(mutex_);
    // Taken under the lock, so writes through this store get their stamps in the order in which
    // they run.
    const std::string now = Date::now().databaseText();
    // The initialisers are positional and must follow the field order of PipelineJobRecord.
    const PipelineJobRecord record{
        job.id.uuidString(),
        video.id.uuidString(),
        std::string(toRaw(PassType::ingest)),
        std::string(toRaw(JobStatus::pending)),
        std::nullopt,
        video.bookmarkData,
        encodeSourceIdentity(video.sourceIdentity),
        std::nullopt,
        now,
        now,
    };
    dbQueue_->write([&](Database& db) { record.insert(db); });
  }
  pipelineLog().info("Created job %s for video %s", job.id.uuidString(), video.id.uuidString());
  return job;
}

// Reads, changes and stores the row inside one write block, so fields not named here keep their
// stored values. Without a pass the current one stays. For example, moving to paused with no
// message keeps an earlier error text, while moving to running with no message clears it.
void JobStore::updateJob(const JobID& jobId, JobStatus status, std::optional<PassType> pass,
                         std::optional<std::string> errorMessage) {
  {
    std::lock_guard lock(mutex_);
    const std::string now = Date::now().databaseText();
    dbQueue_->write([&](Database& db) {
      PipelineJobRecord record = requireJob(db, jobId);
      record.status = std::string(toRaw(status));
      if (pass) record.currentPass = std::string(toRaw(*pass));
      // A given message wins over the status: it is stored even when the new status is running or
      // completed.
      if (errorMessage) {
        record.errorMessage = *errorMessage;
      } else if (status == JobStatus::running || status == JobStatus::completed) {
        // The job has moved past the attempt that failed: its message would describe an error
        // the job no longer has.
        record.errorMessage = std::nullopt;
      }
      record.updatedAt = now;
      record.update(db);
    });
  }
  pipelineLog().info("Updated job %s: status=%s, pass=%s", jobId.uuidString(), toRaw(status),
                     pass ? toRaw(*pass) : std::string_view("unchanged"));
}

// Records only the clip's completion on the job; with no paths given, the candidate row is left
// alone.
void JobStore::markClipRendered(const JobID& jobId, const ClipID& clipId) {
  markClipRendered(jobId, clipId, std::nullopt, std::nullopt, std::nullopt);
}

// Updates the job and, when at least one path is given, the candidate row in the same write block.
// A framing issue passed without any path is not stored.
void JobStore::markClipRendered(const JobID& jobId, const ClipID& clipId,
                                const std::optional<std::filesystem::path>& renderURL,
                                const std::optional<std::filesystem::path>& thumbnailURL,
                                std::optional<FramingIssue> framingIssue) {
  {
    std::lock_guard lock(mutex_);
    const std::string now = Date::now().databaseText();
    dbQueue_->write([&](Database& db) {
      PipelineJobRecord record = requireJob(db, jobId);
      std::vector<ClipID> completed = decodeCompletedClipIds(record.completedClipIdsJson);
      // Marking a clip twice leaves one entry: [A, B] stays [A, B] after B is marked again and
      // becomes [A, B, C] after C.
      if (std::find(completed.begin(), completed.end(), clipId) == completed.end()) completed.push_back(clipId);
      record.completedClipIdsJson = JsonColumn::encodeValue(completed);
      record.updatedAt = now;
      record.update(db);

      if (renderURL || thumbnailURL) {
        const std::optional<std::string> renderPath = renderURL ? std::optional(renderURL->string()) : std::nullopt;
        const std::optional<std::string> thumbnailPath =
            thumbnailURL ? std::optional(thumbnailURL->string()) : std::nullopt;
        const std::optional<std::string> framing =
            framingIssue ? std::optional(std::string(toRaw(*framingIssue))) : std::nullopt;
        // No candidate row with that id is not an error: the statement then changes nothing.
        db.execute(markCandidateRenderedStatement,
                   {renderPath, thumbnailPath, framing, std::string(toRaw(CandidateStage::rendered)), now,
                    clipId.uuidString()});
      }
    });
  }
  pipelineLog().info("Job %s: marked clip %s rendered", jobId.uuidString(), clipId.uuidString());
}

// An unknown id gives nullopt, whereas a row that exists but holds an invalid id, pass or status
// throws from makeJob. The conversion needs no database and so happens after the lock is released.
std::optional<PipelineJob> JobStore::fetchJob(const JobID& jobId) {
  std::optional<PipelineJobRecord> record;
  {
    std::lock_guard lock(mutex_);
    record = dbQueue_->read([&](Database& db) { return PipelineJobRecord::fetchOne(db, jobId.uuidString()); });
  }
  if (!record) return std::nullopt;
  return makeJob(*record);
}

// Includes jobs in pausing, because their run has not come to rest yet.
std::vector<PipelineJob> JobStore::runningJobs() {
  std::vector<PipelineJobRecord> records;
  {
    std::lock_guard lock(mutex_);
    records = dbQueue_->read([&](Database& db) { return PipelineJobRecord::fetchAll(db, selectInterruptedJobs); });
  }
  return makeJobs(records);
}

// The query sets no order, so callers must not rely on the first or last job being the newest.
std::vector<PipelineJob> JobStore::jobs(const VideoID& forVideo) {
  std::vector<PipelineJobRecord> records;
  {
    std::lock_guard lock(mutex_);
    records = dbQueue_->read(
        [&](Database& db) { return PipelineJobRecord::fetchAll(db, selectJobsOfVideo, {forVideo.uuidString()}); });
  }
  return makeJobs(records);
}

std::int64_t JobStore::candidateCount(const VideoID& forVideo) {
  std::lock_guard lock(mutex_);
  return dbQueue_->read([&](Database& db) {
    return db.fetchValue<std::int64_t>(countCandidatesOfVideo, {forVideo.uuidString()}).value_or(0);
  });
}

// Counts by stored path and not by stage, so a row that carried its path over from an earlier set
// counts even when its stage is evaluated.
std::int64_t JobStore::renderedCandidateCount(const VideoID& forVideo) {
  std::lock_guard lock(mutex_);
  return dbQueue_->read([&](Database& db) {
    return db.fetchValue<std::int64_t>(countRenderedCandidatesOfVideo, {forVideo.uuidString()}).value_or(0);
  });
}

// Best score first, and the earlier start first among equal scores. Without `only` the flag is 0
// and every rendered row matches; with an empty list the flag is 1 and the id list is "[]", so
// nothing matches.
std::vector<Candidate> JobStore::renderedCandidates(const VideoID& forVideo,
                                                    const std::optional<std::vector<ClipID>>& only) {
  std::vector<std::string> ids;
  if (only) {
    for (const auto& id : *only) ids.push_back(id.uuidString());
  }
  const std::string idList = JsonColumn::encodeValue(ids).value_or("[]");
  std::vector<CandidateRecord> rows;
  {
    std::lock_guard lock(mutex_);
    rows = dbQueue_->read([&](Database& db) {
      return CandidateRecord::fetchAll(db, selectRenderedCandidates,
                                       {forVideo.uuidString(), std::int64_t{only ? 1 : 0}, idList});
    });
  }
  std::vector<Candidate> out;
  for (const auto& row : rows) {
    // A row that cannot be converted is skipped instead of failing the call, so the result can be
    // shorter than renderedCandidateCount reports.
    if (auto candidate = row.toCandidate(forVideo)) out.push_back(std::move(*candidate));
  }
  return out;
}

platform::DatabaseObservation JobStore::observeActiveVideo(std::function<void(std::optional<VideoID>)> onChange,
                                                           std::function<void(std::exception_ptr)> onError,
                                                           platform::Executor executor) {
  // No store lock here: the fetch runs on the queue after other operations' commits, some of
  // them made while this store's lock is held.
  return dbQueue_->observe<std::optional<VideoID>>(
      [](Database& db) -> std::optional<VideoID> {
        // No active job and an unparsable video id both reach the observer as nullopt.
        const auto text = db.fetchValue<std::string>(selectActiveVideo);
        return text ? VideoID::parse(*text) : std::nullopt;
      },
      std::move(onChange), std::move(onError), std::move(executor));
}

// Removes database rows only; the video's files belong to ArtifactStore, which has its own
// clearAnalysis. The jobs go too, so a job id held from before is no longer found afterwards.
void JobStore::clearAnalysis(const VideoID& videoId) {
  const std::string video = videoId.uuidString();
  std::lock_guard lock(mutex_);
  dbQueue_->write([&](Database& db) { db.execute(clearAnalysisRows, {video, video, video}); });
}

// Makes the given list the video's complete candidate set, so an empty list deletes every row.
// Returns, in sorted order, the clips that had a row before and are not in the new list, so that
// the caller can tell which ones are gone.
std::vector<ClipID> JobStore::persistCandidates(const std::vector<EvaluatedCandidate>& candidates,
                                                const VideoID& videoId, CandidateSource source) {
  const std::string video = videoId.uuidString();
  std::vector<ClipID> dropped;
  {
    std::lock_guard lock(mutex_);
    const std::string now = Date::now().databaseText();
    dbQueue_->write([&](Database& db) {
      // Only what the merge carries over is read, so a previous row that no longer decodes as a
      // whole record is simply replaced.
      std::unordered_map<std::string, PreviousCandidate> previous;
      for (const auto& row : db.fetchAll(selectPreviousCandidates, {video})) {
        auto id = textColumn(row, "id");
        // A row without a text id cannot be matched to a clip; it is deleted with the rest and not
        // reported as dropped.
        if (!id) continue;
        previous.emplace(std::move(*id), PreviousCandidate{textColumn(row, "stage").value_or(std::string()),
                                                           textColumn(row, "render_path"),
                                                           textColumn(row, "thumbnail_path"),
                                                           textColumn(row, "framing_issue")});
      }

      // Has to come after the read above, which is the only source of the carried-over values, and
      // before the inserts, which may reuse the same ids.
      db.execute(deleteCandidatesOfVideo, {video});

      for (const auto& candidate : candidates) {
        CandidateRecord record;
        record.id = candidate.clipId;
        record.videoId = video;
        record.startSeconds = candidate.startSeconds;
        record.endSeconds = candidate.endSeconds;
        record.briefSummary = candidate.completenessReason;
        // The starting stage for every row, replaced below only when the clip was already rendered
        // or degraded.
        record.stage = std::string(toRaw(CandidateStage::evaluated));
        record.source = std::string(toRaw(source));
        record.taglinesJson = JsonColumn::encodeValue(candidate.taglines);
        record.qualityScore = candidate.qualityScore;
        record.rank = candidate.rank;
        record.integrityRisk = std::string(toRaw(candidate.integrityRisk));
        record.defectsJson = JsonColumn::encodeValue(candidate.defects);
        record.coldOpenJson = candidate.coldOpen ? JsonColumn::encodeValue(*candidate.coldOpen) : std::nullopt;
        record.framingIssue = std::nullopt;
        // Ids are compared as exact text, so a clip keeps its render only when both runs spell its
        // id identically.
        if (auto it = previous.find(candidate.clipId); it != previous.end()) {
          const PreviousCandidate& before = it->second;
          if (before.stage == toRaw(CandidateStage::rendered) || before.stage == toRaw(CandidateStage::degraded)) {
            record.stage = before.stage;
            // A clip that keeps its render is not rendered again on resume, so its framing
            // verdict is kept with it; every other clip gets a fresh verdict when it renders.
            record.framingIssue = before.framingIssue;
          }
          // Paths carry over whatever the previous stage was. A clip that was evaluated but had a
          // render path keeps the path and stays evaluated, with no framing verdict.
          record.renderPath = before.renderPath;
          record.thumbnailPath = before.thumbnailPath;
        }
        // Since the old row is gone, creation time restarts as well, even for a clip that keeps
        // its render.
        record.createdAt = now;
        record.updatedAt = now;
        record.insert(db);
      }
      std::set<std::string> listed;
      for (const auto& candidate : candidates) listed.insert(candidate.clipId);
      // With previous rows A, B and C and new candidates B and D, this yields A and C. An id that
      // is not a valid clip id is left out, as it cannot be returned as one.
      for (const auto& [id, before] : previous) {
        if (listed.contains(id)) continue;
        if (const auto clip = ClipID::parse(id)) dropped.push_back(*clip);
      }
    });
  }
  pipelineLog().info("Persisted %ld candidates for video %s", static_cast<std::int64_t>(candidates.size()), video);
  // The map is walked in no particular order, so sorting is what makes the result repeatable.
  std::sort(dropped.begin(), dropped.end());
  return dropped;
}

// Sets stranded jobs to paused and returns them as they are now stored. `isLive` is called with
// the mutex held and inside the write block, so it must be quick and must not call back into this
// store.
std::vector<PipelineJob> JobStore::recoverInterruptedJobs(const std::function<bool(const VideoID&)>& isLive) {
  std::vector<PipelineJobRecord> recovered;
  {
    std::lock_guard lock(mutex_);
    const std::string now = Date::now().databaseText();
    recovered = dbQueue_->write([&](Database& db) {
      std::vector<PipelineJobRecord> interrupted = PipelineJobRecord::fetchAll(db, selectStrandedJobs);
      // Without a test function, every stranded job counts as interrupted and is paused.
      if (isLive) {
        std::erase_if(interrupted, [&](const PipelineJobRecord& record) {
          const auto videoId = VideoID::parse(record.videoId);
          // A video id that does not parse cannot be asked about, so its job is treated as not
          // live.
          return videoId && isLive(*videoId);
        });
      }
      for (auto& record : interrupted) {
        // Only the status and time change; the pass, the completed clips and any error message
        // remain for a later resume.
        record.status = std::string(toRaw(JobStatus::paused));
        record.updatedAt = now;
        record.update(db);
      }
      // Read back as stored after the change.
      std::vector<PipelineJobRecord> stored;
      stored.reserve(interrupted.size());
      for (const auto& record : interrupted) {
        if (auto row = PipelineJobRecord::fetchOne(db, record.id)) stored.push_back(std::move(*row));
      }
      return stored;
    });
  }
  return makeJobs(recovered);
}

// Strict about ids, pass and status, where a bad value throws corruptedData naming it, but lenient
// about the two JSON columns, where unreadable text becomes an empty clip list or no source
// identity.
PipelineJob JobStore::makeJob(const PipelineJobRecord& record) {
  const auto id = JobID::parse(record.id);
  if (!id) throw PipelineError::corruptedData("Invalid job UUID: " + record.id);
  const auto videoId = VideoID::parse(record.videoId);
  if (!videoId) throw PipelineError::corruptedData("Invalid video UUID: " + record.videoId);
  const auto pass = fromRaw<PassType>(record.currentPass);
  if (!pass) throw PipelineError::corruptedData("Invalid pass type: " + record.currentPass);
  const auto status = fromRaw<JobStatus>(record.status);
  if (!status) throw PipelineError::corruptedData("Invalid job status: " + record.status);

  PipelineJob job{*id, *videoId, *pass, *status, decodeCompletedClipIds(record.completedClipIdsJson),
                  record.bookmarkData, std::nullopt};
  if (record.sourceIdentityJson) job.sourceIdentity = decodeSourceIdentity(*record.sourceIdentityJson);
  return job;
}

// NULL, empty text and text that does not decode all give an empty list, so callers cannot tell
// "none finished" from "unreadable".
std::vector<ClipID> JobStore::decodeCompletedClipIds(const std::optional<std::string>& json) {
  if (!json || json->empty()) return {};
  return JsonColumn::decode<std::vector<ClipID>>(json).value_or(std::vector<ClipID>{});
}

std::optional<SourceMediaIdentity> JobStore::decodeSourceIdentity(std::string_view json) {
  return JsonColumn::decode<SourceMediaIdentity>(std::string(json));
}

// No identity is stored as NULL and not as JSON text, which is why makeJob tests the column before
// it decodes.
std::optional<std::string> JobStore::encodeSourceIdentity(const std::optional<SourceMediaIdentity>& identity) {
  if (!identity) return std::nullopt;
  return JsonColumn::encodeValue(*identity);
}

}  // namespace kelvara
