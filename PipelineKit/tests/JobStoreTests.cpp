/*
 * Exercises JobStore against a real SQLite file and checks both what it returns and what it leaves
 * in the tables. SetUp opens a fresh migrated database and adds one library video, which job rows
 * need as their foreign-key parent. A typical test seeds rows through the helpers, calls the
 * store, then reads the raw records back through the same queue, so a conversion in the store
 * cannot hide a wrong column. Seeded rows carry a 2001 timestamp, which makes a fresh stamp easy
 * to tell from an untouched one. The conversion tests need no database, and the screens fixture
 * adds a second video to prove isolation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <latch>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/JobStore.h"
#include "Platform/Database/DatabaseError.h"
#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Json/Json.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/FeedbackRecord.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Database/PipelineJobRecord.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::Database;
using platform::DatabaseError;
using platform::Json;

// Far enough in the past that a row still holding it was plainly not stamped by the call under
// test.
constexpr const char* oldTime = "2001-01-01T00:00:00Z";

// Builds a readable, predictable id: clip(7) ends in 000000000007. The fixed prefix is 24
// characters and the number is padded to 12, so the text is 36 characters and the buffer needs one
// more for the terminator. The padding also makes the ids sort as text in the order of their
// numbers, which tests that read rows by id rely on.
ClipID clip(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return *ClipID::parse(text);
}

// The fractional values end in .5, which a double holds exactly, so an identity that has gone
// through JSON can be compared with plain equality.
SourceMediaIdentity identity() {
  return SourceMediaIdentity{"talk.mp4", 123456, Date::fromTimeIntervalSinceReferenceDate(700000000.5), std::nullopt,
                             61.5, "avc1"};
}

// Each call draws a new random id, so two videos made here can sit in the library together
// although their other facts are the same.
LibraryVideo makeVideo() {
  LibraryVideo v;
  v.id = VideoID::random();
  v.title = "talk";
  v.filePath = "/videos/talk.mp4";
  v.bookmarkData = {0x62, 0x6f, 0x6f, 0x6b};
  v.durationSeconds = 61.5;
  v.resolution = VideoResolution{1920, 1080};
  v.sourceIdentity = identity();
  return v;
}

// Fills the fields with distinct, non-default values, so a column that was skipped or swapped
// shows up. Tests override only the fields they are about.
EvaluatedCandidate evaluated(const ClipID& id, double start = 10, double end = 40) {
  EvaluatedCandidate c;
  c.clipId = id.uuidString();
  c.startSeconds = start;
  c.endSeconds = end;
  c.isComplete = true;
  c.completenessReason = "ends on a full thought";
  c.taglines = {Tagline{"Why it works", true}, Tagline{"The catch", false}};
  c.integrityRisk = IntegrityRisk::medium;
  c.qualityScore = 4;
  c.rank = 2;
  return c;
}

// A migrated database file in a fresh folder, one library video, and the store.
class JobStoreTest : public ::testing::Test {
 protected:
  // The order matters: the tables must exist before the video row goes in, and the video row must
  // exist before a test creates a job for it.
  void SetUp() override {
    queue = platform::DatabaseQueue::open(kelvara::testing::makeTempDir("jobstore") / "kelvara.sqlite");
    DatabaseManager::migrator().migrate(*queue);
    addVideo(video);
    store = std::make_unique<JobStore>(queue);
  }

  // Writes the library row directly through the queue. Without it, creating a job or inserting a
  // candidate for the video breaks the foreign key.
  void addVideo(const LibraryVideo& v) {
    queue->write([&](Database& db) { LibraryVideoRecord::make(v, Date::now()).insert(db); });
  }

  // Reads the stored texts without the store's conversion, so it also works for rows the store
  // refuses to convert. A missing row throws, which ends the test with a message instead of
  // dereferencing an empty optional.
  PipelineJobRecord jobRow(const JobID& id) {
    auto row = queue->read([&](Database& db) { return PipelineJobRecord::fetchOne(db, id.uuidString()); });
    if (!row) throw std::runtime_error("no job row");
    return *row;
  }
  std::optional<CandidateRecord> candidateRow(const std::string& id) {
    return queue->read([&](Database& db) { return CandidateRecord::fetchOne(db, id); });
  }
  std::vector<CandidateRecord> candidateRows(const VideoID& v) {
    return queue->read([&](Database& db) {
      return CandidateRecord::fetchAll(db, "SELECT * FROM candidates WHERE video_id = ? ORDER BY id", {v.uuidString()});
    });
  }
  // Puts the database into states that the store's own calls would not produce, such as unreadable
  // JSON, old timestamps or triggers that refuse a write.
  void exec(const std::string& sql, const platform::StatementArguments& args = {}) {
    queue->write([&](Database& db) { db.execute(sql, args); });
  }
  void insertCandidate(const CandidateRecord& r) {
    queue->write([&](Database& db) { r.insert(db); });
  }
  // The row starts with old paths, a framing issue and 2001 times, so a test can tell for each
  // column whether the store kept, replaced or cleared it. It belongs to the fixture's video; a
  // caller that wants another one changes videoId before inserting.
  CandidateRecord candidate(const ClipID& id, std::string stage) {
    CandidateRecord r;
    r.id = id.uuidString();
    r.videoId = video.id.uuidString();
    r.startSeconds = 1;
    r.endSeconds = 2;
    r.stage = std::move(stage);
    r.source = "localBasic";
    r.renderPath = "/r/old.mp4";
    r.thumbnailPath = "/t/old.jpg";
    r.framingIssue = "multiPerson";
    r.createdAt = oldTime;
    r.updatedAt = oldTime;
    return r;
  }
  // Inserts a job row with the given texts as they stand.
  JobID insertJob(const std::string& status, const std::string& pass = "transcribe", std::string id = {}) {
    JobID jobId = JobID::random();
    if (id.empty()) id = jobId.uuidString();
    queue->write([&](Database& db) {
      PipelineJobRecord{id, video.id.uuidString(), pass, status, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, oldTime, oldTime}
          .insert(db);
    });
    return jobId;
  }

  // Compares the texts themselves, which relies on the database's time format sorting in time
  // order. The caller must take `before` ahead of the operation. Both bounds are inclusive because
  // the clock may not have advanced between two readings.
  static void expectNow(const std::string& text, const std::string& before) {
    EXPECT_TRUE(Date::fromDatabaseText(text).has_value()) << text;
    EXPECT_GE(text, before);
    EXPECT_LE(text, Date::now().databaseText());
  }

  // The queue is shared with the store, so the helpers and the code under test work on the same
  // database. Members are destroyed in reverse order, so the store goes first.
  std::shared_ptr<platform::DatabaseQueue> queue;
  LibraryVideo video = makeVideo();
  std::unique_ptr<JobStore> store;
};

// MARK: creation and updates

TEST_F(JobStoreTest, CreatedJobIsPendingIngestWithTheVideosBookmarkAndIdentity) {
  platform::LogCapture log;
  const std::string before = Date::now().databaseText();
  const PipelineJob job = store->createJob(video);

  EXPECT_EQ(job.videoId, video.id);
  EXPECT_EQ(job.currentPass, PassType::ingest);
  EXPECT_EQ(job.status, JobStatus::pending);
  EXPECT_TRUE(job.completedClipIds.empty());
  EXPECT_EQ(job.bookmarkData, video.bookmarkData);
  EXPECT_EQ(job.sourceIdentity, identity());

  // From here the raw row is checked, because the job returned above could be right while the
  // stored columns are not.
  const PipelineJobRecord row = jobRow(job.id);
  EXPECT_EQ(row.id, job.id.uuidString());
  EXPECT_EQ(row.videoId, video.id.uuidString());
  EXPECT_EQ(row.currentPass, "ingest");
  EXPECT_EQ(row.status, "pending");
  EXPECT_EQ(row.completedClipIdsJson, std::nullopt);
  EXPECT_EQ(row.errorMessage, std::nullopt);
  ASSERT_TRUE(row.sourceIdentityJson);
  EXPECT_EQ(row.sourceIdentityJson->find('\n'), std::string::npos) << "compact JSON";
  EXPECT_EQ(SourceMediaIdentity::fromJson(platform::json::parse(*row.sourceIdentityJson)), identity());
  expectNow(row.startedAt, before);
  EXPECT_EQ(row.updatedAt, row.startedAt);

  // Closes the round trip: the job built from the stored row must equal the one handed out at
  // creation, field by field.
  EXPECT_EQ(store->fetchJob(job.id), job);
  EXPECT_TRUE(log.contains("Created job " + job.id.uuidString() + " for video " + video.id.uuidString()));
}

// An identity that fails to encode costs only that column. The job is still created, and reads
// back without an identity.
TEST_F(JobStoreTest, IdentityThatCannotBeEncodedIsStoredAsNull) {
  LibraryVideo v = makeVideo();
  // JSON has no way to write NaN, so this one field makes the whole identity impossible to encode.
  v.sourceIdentity->durationSeconds = std::numeric_limits<double>::quiet_NaN();
  addVideo(v);
  const PipelineJob job = store->createJob(v);
  EXPECT_EQ(jobRow(job.id).sourceIdentityJson, std::nullopt);
  EXPECT_EQ(store->fetchJob(job.id)->sourceIdentity, std::nullopt);

  LibraryVideo without = makeVideo();
  without.sourceIdentity.reset();
  without.bookmarkData.clear();
  addVideo(without);
  const PipelineJob bare = store->createJob(without);
  EXPECT_EQ(jobRow(bare.id).sourceIdentityJson, std::nullopt);
  // An empty bookmark stays an empty (present) bookmark.
  EXPECT_EQ(jobRow(bare.id).bookmarkData, std::vector<std::uint8_t>{});
  EXPECT_EQ(store->fetchJob(bare.id), bare);
}

TEST_F(JobStoreTest, CreatingAJobForAVideoWithoutLibraryRowFailsAndLogsNothing) {
  platform::LogCapture log;
  // Made but never added to the library, so the job insert has no parent row to refer to.
  const LibraryVideo stranger = makeVideo();
  try {
    store->createJob(stranger);
    FAIL() << "expected a foreign-key failure";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.isForeignKeyViolation()) << e.what();
  }
  // The failed insert must leave no job behind, and the creation message must not appear for a job
  // that does not exist.
  EXPECT_TRUE(store->jobs(stranger.id).empty());
  EXPECT_FALSE(log.contains("Created job"));
}

TEST_F(JobStoreTest, UpdateSetsWhatIsGivenAndKeepsTheRest) {
  const PipelineJob job = store->createJob(video);
  const std::string startedAt = jobRow(job.id).startedAt;
  platform::LogCapture log;

  // Gives both a status and a pass, so the next call, which leaves the pass out, has a value other
  // than the initial ingest to preserve.
  store->updateJob(job.id, JobStatus::running, PassType::transcribe);
  EXPECT_TRUE(log.contains("Updated job " + job.id.uuidString() + ": status=running, pass=transcribe"));

  store->updateJob(job.id, JobStatus::failed, std::nullopt, "Audio extraction failed");
  // An omitted pass is logged as unchanged, since the call itself does not carry the value that
  // stays in the row.
  EXPECT_TRUE(log.contains("Updated job " + job.id.uuidString() + ": status=failed, pass=unchanged"));
  PipelineJobRecord row = jobRow(job.id);
  EXPECT_EQ(row.currentPass, "transcribe");
  EXPECT_EQ(row.errorMessage, "Audio extraction failed");

  // A later failure without a message keeps the old one; any pass and status are accepted.
  exec("UPDATE pipeline_jobs SET updated_at = ? WHERE id = ?", {oldTime, job.id.uuidString()});
  // The stamp was just set back to 2001, so expectNow below can pass only if this update writes a
  // new one. The start time, by contrast, must stay as creation left it.
  const std::string before = Date::now().databaseText();
  store->updateJob(job.id, JobStatus::failed, PassType::ingest);
  row = jobRow(job.id);
  EXPECT_EQ(row.status, "failed");
  EXPECT_EQ(row.currentPass, "ingest");
  EXPECT_EQ(row.errorMessage, "Audio extraction failed");
  expectNow(row.updatedAt, before);
  EXPECT_EQ(row.startedAt, startedAt);
  EXPECT_EQ(row.bookmarkData, video.bookmarkData);
}

// A job that failed keeps its message while it stays stopped; once it runs again or completes,
// the message of the failed attempt goes (it would describe an error the job no longer has).
TEST_F(JobStoreTest, TheMessageOfAFailedAttemptGoesOnceTheJobMovesOn) {
  // `next` and `message` are what the second update is given; `stored` is the error text the row
  // must hold afterwards. Running and completed drop the old text, the other statuses keep it, and
  // a message that is given wins even for completed.
  struct Case {
    JobStatus next;
    std::optional<std::string> message;
    std::optional<std::string> stored;
  };
  const std::string failure = "Audio extraction failed";
  const std::vector<Case> cases{
      {JobStatus::completed, std::nullopt, std::nullopt},
      {JobStatus::running, std::nullopt, std::nullopt},
      {JobStatus::failed, std::nullopt, failure},
      {JobStatus::paused, std::nullopt, failure},
      {JobStatus::degraded, std::nullopt, failure},
      {JobStatus::pending, std::nullopt, failure},
      {JobStatus::completed, std::string("note"), std::string("note")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(toRaw(c.next)) + (c.message ? " with a message" : ""));
    // A new job for each case, so a message kept or dropped in one case cannot leak into the next.
    const PipelineJob job = store->createJob(video);
    store->updateJob(job.id, JobStatus::failed, PassType::render, failure);
    // The pass is left out for every case, so the row must still say render whatever happens to
    // the message.
    store->updateJob(job.id, c.next, std::nullopt, c.message);
    const PipelineJobRecord row = jobRow(job.id);
    EXPECT_EQ(row.status, toRaw(c.next));
    EXPECT_EQ(row.currentPass, "render");
    EXPECT_EQ(row.errorMessage, c.stored);
  }
}

// MARK: unknown jobs

TEST_F(JobStoreTest, UnknownJobIsNotFoundAndNothingIsWritten) {
  // The candidate really exists, so a store that updated it before noticing the missing job would
  // be caught by the comparison at the end.
  const ClipID c = clip(1);
  insertCandidate(candidate(c, "evaluated"));
  const CandidateRecord untouched = *candidateRow(c.uuidString());
  const JobID unknown = JobID::random();
  platform::LogCapture log;

  // Wrapping the calls lets one loop hold all three to the same rule: an unknown job gives
  // jobNotFound carrying the id that was asked for.
  const std::vector<std::pair<const char*, std::function<void()>>> calls{
      {"updateJob", [&] { store->updateJob(unknown, JobStatus::running, PassType::render); }},
      {"markClipRendered/2", [&] { store->markClipRendered(unknown, c); }},
      {"markClipRendered/5",
       [&] { store->markClipRendered(unknown, c, "/r/new.mp4", "/t/new.jpg", FramingIssue::lowQuality); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    try {
      call();
      FAIL() << "expected jobNotFound";
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.kind(), PipelineError::Kind::jobNotFound);
      EXPECT_EQ(e.jobId(), unknown);
    }
  }
  // Compares the whole record, timestamps included, so even a rewrite with identical values but a
  // new time would fail.
  EXPECT_EQ(candidateRow(c.uuidString()), untouched);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(store->fetchJob(unknown), std::nullopt);
}

// MARK: marking clips rendered

TEST_F(JobStoreTest, MarkingKeepsMarkingOrderAndListsAClipOnce) {
  const PipelineJob job = store->createJob(video);
  const ClipID c = clip(7);
  insertCandidate(candidate(c, "evaluated"));
  platform::LogCapture log;

  // Marks 3, 7, 1 and later 7 again. The numbers are out of order on purpose: a store that sorted
  // the list, or moved a repeated clip to the end, would give a different result.
  store->markClipRendered(job.id, clip(3));
  store->markClipRendered(job.id, c, "/r/first.mp4", std::nullopt, std::nullopt);
  store->markClipRendered(job.id, clip(1));

  // The second mark of the same clip still stamps the job and rewrites the candidate row.
  exec("UPDATE pipeline_jobs SET updated_at = ? WHERE id = ?", {oldTime, job.id.uuidString()});
  // The stage goes back to evaluated so that the second mark has to set it to rendered again;
  // otherwise the value left by the first mark would pass the check.
  exec("UPDATE candidates SET updated_at = ?, stage = 'evaluated' WHERE id = ?", {oldTime, c.uuidString()});
  const std::string before = Date::now().databaseText();
  store->markClipRendered(job.id, c, "/r/second.mp4", "/t/second.jpg", FramingIssue::onScreenText);

  // Clip 7 keeps its first position, giving 3, 7, 1, although its second mark came last.
  EXPECT_EQ(store->fetchJob(job.id)->completedClipIds, (std::vector<ClipID>{clip(3), c, clip(1)}));
  const PipelineJobRecord row = jobRow(job.id);
  expectNow(row.updatedAt, before);
  ASSERT_TRUE(row.completedClipIdsJson);
  EXPECT_EQ(platform::json::parse(*row.completedClipIdsJson),
            Json::array({clip(3).uuidString(), c.uuidString(), clip(1).uuidString()}));

  const CandidateRecord cand = *candidateRow(c.uuidString());
  EXPECT_EQ(cand.renderPath, "/r/second.mp4");
  EXPECT_EQ(cand.thumbnailPath, "/t/second.jpg");
  EXPECT_EQ(cand.framingIssue, "onScreenText");
  EXPECT_EQ(cand.stage, "rendered");
  expectNow(cand.updatedAt, before);
  EXPECT_TRUE(log.contains("Job " + job.id.uuidString() + ": marked clip " + c.uuidString() + " rendered"));
}

// A completed list that cannot be read must not block marking. It counts as empty, so the result
// holds just the newly marked clip.
TEST_F(JobStoreTest, UnreadableCompletedListIsReplacedByTheMarkedClip) {
  const ClipID c = clip(9);
  // Each pair is the stored text and the list expected after marking clip 9. One bad element
  // spoils the whole list: clip 2 followed by null loses clip 2 as well, while a list with clip 2
  // alone keeps it and gains clip 9.
  const std::vector<std::pair<std::string, std::vector<ClipID>>> cases{
      {"", {c}},
      {"not json", {c}},
      {"{\"a\":1}", {c}},
      {"[\"not-a-uuid\"]", {c}},
      {"[1, 2]", {c}},
      {std::string("[\"\xff\"]"), {c}},
      {"[\"" + clip(2).uuidString() + "\", null]", {c}},
      // A readable list, even in lower case, is kept and the clip is not added twice.
      {"[\"00000000-0000-4000-8000-000000000009\"]", {c}},
      {"[\"00000000-0000-4000-8000-000000000002\"]", {clip(2), c}},
  };
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    const PipelineJob job = store->createJob(video);
    // Writes the text straight into the column, since the store itself writes only well-formed
    // lists.
    exec("UPDATE pipeline_jobs SET completed_clip_ids_json = ? WHERE id = ?", {stored, job.id.uuidString()});
    store->markClipRendered(job.id, c);
    EXPECT_EQ(store->fetchJob(job.id)->completedClipIds, expected);
  }
}

TEST_F(JobStoreTest, CandidateRowFollowsTheGivenFiles) {
  // The first three optionals are the arguments of the call, the last three are the columns
  // expected afterwards. A path that is not given keeps the stored one, but the framing issue is
  // always taken from the call: a render without an issue clears the old multiPerson instead of
  // keeping it.
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> render;
    std::optional<std::filesystem::path> thumb;
    std::optional<FramingIssue> framing;
    std::optional<std::string> renderPath, thumbnailPath, framingIssue;
  };
  const std::vector<Case> cases{
      {"thumbnail only, verdict", std::nullopt, "/t/new.jpg", FramingIssue::letterboxed, "/r/old.mp4", "/t/new.jpg",
       "letterboxed"},
      {"thumbnail only, clean", std::nullopt, "/t/new.jpg", std::nullopt, "/r/old.mp4", "/t/new.jpg", std::nullopt},
      {"render only", "/r/new.mp4", std::nullopt, std::nullopt, "/r/new.mp4", "/t/old.jpg", std::nullopt},
      {"both", "/r/new.mp4", "/t/new.jpg", FramingIssue::lowQuality, "/r/new.mp4", "/t/new.jpg", "lowQuality"},
  };
  int n = 100;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const PipelineJob job = store->createJob(video);
    // Counts on from 100, so the cases use clips 101 to 104 and each candidate gets a primary key
    // of its own.
    const ClipID c = clip(++n);
    insertCandidate(candidate(c, "evaluated"));
    const std::string before = Date::now().databaseText();
    store->markClipRendered(job.id, c, k.render, k.thumb, k.framing);
    const CandidateRecord row = *candidateRow(c.uuidString());
    EXPECT_EQ(row.renderPath, k.renderPath);
    EXPECT_EQ(row.thumbnailPath, k.thumbnailPath);
    EXPECT_EQ(row.framingIssue, k.framingIssue);
    EXPECT_EQ(row.stage, "rendered");
    expectNow(row.updatedAt, before);
    EXPECT_EQ(row.createdAt, oldTime);
    EXPECT_EQ(jobRow(job.id).updatedAt, row.updatedAt) << "one time per operation";
  }
}

// With neither a render nor a thumbnail path the call concerns the job alone. A framing issue by
// itself is not enough to touch the candidate, as the second call shows, though the clip is still
// listed as completed.
TEST_F(JobStoreTest, MarkingWithoutFilesLeavesTheCandidateRowAlone) {
  const PipelineJob job = store->createJob(video);
  const ClipID c = clip(5);
  insertCandidate(candidate(c, "evaluated"));
  const CandidateRecord before = *candidateRow(c.uuidString());

  store->markClipRendered(job.id, c);
  store->markClipRendered(job.id, c, std::nullopt, std::nullopt, FramingIssue::multiPerson);
  EXPECT_EQ(candidateRow(c.uuidString()), before);
  EXPECT_EQ(store->fetchJob(job.id)->completedClipIds, std::vector<ClipID>{c});
}

// A clip without a candidate row is no error: the job lists it, and the update must not fall on
// some other candidate of the same video.
TEST_F(JobStoreTest, UnknownClipIsListedAndNoCandidateChanges) {
  const PipelineJob job = store->createJob(video);
  insertCandidate(candidate(clip(1), "evaluated"));
  const auto rowsBefore = candidateRows(video.id);

  store->markClipRendered(job.id, clip(2), "/r/x.mp4", "/t/x.jpg", FramingIssue::lowQuality);
  EXPECT_EQ(store->fetchJob(job.id)->completedClipIds, std::vector<ClipID>{clip(2)});
  EXPECT_EQ(candidateRows(video.id), rowsBefore);
}

TEST_F(JobStoreTest, JobAndCandidateChangesCommitTogether) {
  const PipelineJob job = store->createJob(video);
  const ClipID c = clip(4);
  insertCandidate(candidate(c, "evaluated"));
  // Refuses every update of a candidate, which makes the second half of the operation fail. If the
  // job were written in a transaction of its own, its completed list would survive; it must come
  // out null instead.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON candidates BEGIN SELECT RAISE(ABORT, 'refused'); END");
  platform::LogCapture log;

  EXPECT_THROW(store->markClipRendered(job.id, c, "/r/new.mp4", std::nullopt, std::nullopt), DatabaseError);
  EXPECT_EQ(jobRow(job.id).completedClipIdsJson, std::nullopt);
  EXPECT_EQ(candidateRow(c.uuidString())->stage, "evaluated");
  // The message belongs to a committed change, so a rolled-back one must not be logged.
  EXPECT_FALSE(log.contains("marked clip"));
}

// MARK: reading jobs

TEST_F(JobStoreTest, ReadsSelectByVideoAndByStatus) {
  // A second video with its own job shows that the selection goes by video and does not simply
  // return whatever is stored.
  LibraryVideo other = makeVideo();
  addVideo(other);
  std::map<std::string, JobID> byStatus;
  // One job for each of seven status texts, written directly, so the reads below must pick by
  // status and not by what the store last did.
  for (const char* status : {"pending", "running", "pausing", "paused", "completed", "failed", "degraded"}) {
    byStatus.emplace(status, insertJob(status));
  }
  const PipelineJob otherJob = store->createJob(other);

  std::set<JobID> running;
  for (const auto& j : store->runningJobs()) running.insert(j.id);
  // A pausing job still counts as running, since it has not stopped yet; a paused one does not.
  EXPECT_EQ(running, (std::set<JobID>{byStatus.at("running"), byStatus.at("pausing")}));

  std::set<JobID> ofVideo;
  for (const auto& j : store->jobs(video.id)) ofVideo.insert(j.id);
  EXPECT_EQ(ofVideo.size(), 7u);
  EXPECT_FALSE(ofVideo.contains(otherJob.id));
  EXPECT_EQ(store->jobs(other.id), std::vector<PipelineJob>{otherJob});
  EXPECT_TRUE(store->jobs(VideoID::random()).empty());
}

// A read is all or nothing: a row that cannot be converted makes the call throw and is not left
// out silently, so the caller never takes a partial list for a full one.
TEST_F(JobStoreTest, OneUnreadableRowFailsTheWholeRead) {
  store->createJob(video);
  insertJob("paused");
  insertJob("archived");
  try {
    store->jobs(video.id);
    FAIL() << "expected corruptedData";
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.kind(), PipelineError::Kind::corruptedData);
    EXPECT_EQ(e.text(), "Invalid job status: archived");
  }

  // Pass names are matched by exact case, so Render is unknown. The archived row from above does
  // not interfere, because runningJobs selects by status before it converts anything.
  insertJob("running", "Render");
  try {
    store->runningJobs();
    FAIL() << "expected corruptedData";
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.text(), "Invalid pass type: Render");
  }
}

// Conversion checks the job id, then the video id, the pass and the status, and stops at the first
// failure. The first case has all four wrong, yet only the job id is reported.
TEST(JobStoreConversion, ChecksRunInOrderWithTheStoredTextAppended) {
  const std::string job = "0A0B0C0D-0000-4000-8000-00000000ABCD";
  const std::string video = "1A0B0C0D-0000-4000-8000-00000000ABCD";
  struct Case {
    std::string id, videoId, pass, status, message;
  };
  // Near misses are refused rather than repaired: an id in braces, an id after a space, a
  // different case, or an underscore form. The offending text is appended as stored, which is why
  // the case with the leading space has two spaces after the colon.
  const std::vector<Case> cases{
      {"not-a-uuid", "bad", "bad", "bad", "Invalid job UUID: not-a-uuid"},
      {"{" + job + "}", video, "ingest", "pending", "Invalid job UUID: {" + job + "}"},
      {job, "", "bad", "bad", "Invalid video UUID: "},
      {job, " " + video, "ingest", "pending", "Invalid video UUID:  " + video},
      {job, video, "Ingest", "bad", "Invalid pass type: Ingest"},
      {job, video, "cloud_enhance", "pending", "Invalid pass type: cloud_enhance"},
      {job, video, "cloudEnhance", "Running", "Invalid job status: Running"},
      {job, video, "render", "", "Invalid job status: "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    const PipelineJobRecord r{k.id, k.videoId, k.pass, k.status, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, oldTime, oldTime};
    try {
      JobStore::makeJob(r);
      FAIL() << "expected corruptedData";
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.kind(), PipelineError::Kind::corruptedData);
      EXPECT_EQ(e.text(), k.message);
    }
  }
}

// The completed list, bookmark and identity are secondary, so bad content there becomes empty or
// absent. The id, video, pass and status stay strict, as the test above shows.
TEST(JobStoreConversion, LenientColumnsNeverFailARow) {
  const std::string lowerJob = "0a0b0c0d-0000-4000-8000-00000000abcd";
  // The completed list breaks off after a comma and the identity has a number where its name
  // should be, so one column is broken JSON and the other is valid JSON of the wrong shape.
  PipelineJobRecord r{lowerJob, "1A0B0C0D-0000-4000-8000-00000000ABCD", "cloudEnhance", "degraded",
                      "[\"0A0B0C0D-0000-4000-8000-000000000001\",", std::nullopt, "{\"originalPathDisplayName\":1}",
                      "boom", oldTime, oldTime};
  PipelineJob job = JobStore::makeJob(r);
  // A lower-case id is accepted and comes out in upper case, so ids compare equal whichever way
  // they were stored.
  EXPECT_EQ(job.id.uuidString(), "0A0B0C0D-0000-4000-8000-00000000ABCD");
  EXPECT_EQ(job.currentPass, PassType::cloudEnhance);
  EXPECT_EQ(job.status, JobStatus::degraded);
  EXPECT_TRUE(job.completedClipIds.empty());
  EXPECT_EQ(job.bookmarkData, std::nullopt);
  EXPECT_EQ(job.sourceIdentity, std::nullopt);

  // Invalid UTF-8: the first byte announces a two-byte character, but the second is not a
  // continuation byte. Parsing must yield no identity rather than let an error out.
  r.sourceIdentityJson = std::string("\xc3\x28");
  EXPECT_EQ(JobStore::makeJob(r).sourceIdentity, std::nullopt);
  // Text from the store's own encoder must be accepted by the same conversion, which shows that
  // the earlier absences came from the content.
  r.sourceIdentityJson = JobStore::encodeSourceIdentity(identity());
  r.bookmarkData = std::vector<std::uint8_t>{};
  job = JobStore::makeJob(r);
  EXPECT_EQ(job.sourceIdentity, identity());
  // An empty bookmark stays present, distinct from the null column seen above.
  EXPECT_EQ(job.bookmarkData, std::vector<std::uint8_t>{});
}

// MARK: candidates

TEST_F(JobStoreTest, PersistWritesEveryColumnOfANewRow) {
  // One candidate with every optional part filled and one with as few as possible, saved in a
  // single call, so the same insert is checked for values and for nulls.
  EvaluatedCandidate full = evaluated(clip(1), 12.25, 48.5);
  full.coldOpen = ColdOpen{"You won't believe it", 30, 33.5};
  full.defects = {"dead_air", "filler"};
  EvaluatedCandidate bare = evaluated(clip(2));
  bare.completenessReason.reset();
  bare.taglines.clear();
  bare.integrityRisk = IntegrityRisk::high;
  bare.qualityScore = 0;
  bare.rank = -3;
  platform::LogCapture log;
  const std::string before = Date::now().databaseText();

  store->persistCandidates({full, bare}, video.id, CandidateSource::llmEnhanced);

  // The helper orders by id, so the full candidate, clip 1, is rows[0] and the bare one, clip 2,
  // is rows[1].
  const auto rows = candidateRows(video.id);
  ASSERT_EQ(rows.size(), 2u);
  const CandidateRecord& a = rows[0];
  EXPECT_EQ(a.id, clip(1).uuidString());
  EXPECT_EQ(a.videoId, video.id.uuidString());
  EXPECT_EQ(a.startSeconds, 12.25);
  EXPECT_EQ(a.endSeconds, 48.5);
  EXPECT_EQ(a.briefSummary, "ends on a full thought");
  EXPECT_EQ(a.stage, "evaluated");
  EXPECT_EQ(a.source, "llmEnhanced");
  // Parsed before comparing, so the order of keys and the spacing of the stored text do not
  // matter.
  EXPECT_EQ(platform::json::parse(*a.taglinesJson),
            Json::parse(R"([{"text":"Why it works","integrityCheckPassed":true},
                            {"text":"The catch","integrityCheckPassed":false}])"));
  EXPECT_EQ(a.qualityScore, 4);
  EXPECT_EQ(a.rank, 2);
  EXPECT_EQ(a.integrityRisk, "medium");
  EXPECT_EQ(platform::json::parse(*a.defectsJson), Json::parse(R"(["dead_air","filler"])"));
  EXPECT_EQ(platform::json::parse(*a.coldOpenJson),
            Json::parse(R"({"quoteText":"You won't believe it","startSeconds":30,"endSeconds":33.5})"));
  EXPECT_EQ(a.renderPath, std::nullopt);
  EXPECT_EQ(a.thumbnailPath, std::nullopt);
  EXPECT_EQ(a.framingIssue, std::nullopt);
  expectNow(a.createdAt, before);
  EXPECT_EQ(a.updatedAt, a.createdAt);

  const CandidateRecord& b = rows[1];
  EXPECT_EQ(b.briefSummary, std::nullopt);
  // An empty list is stored as an empty JSON array. Null is kept apart from it: the next test
  // shows it standing for a list that could not be encoded.
  EXPECT_EQ(b.taglinesJson, "[]");
  EXPECT_EQ(b.defectsJson, "[]");
  EXPECT_EQ(b.coldOpenJson, std::nullopt);
  EXPECT_EQ(b.integrityRisk, "high");
  EXPECT_EQ(b.qualityScore, 0);
  EXPECT_EQ(b.rank, -3);
  EXPECT_EQ(store->candidateCount(video.id), 2);
  EXPECT_TRUE(log.contains(video.id.uuidString()));

  // The rows read back as the candidates the screens show.
  const Candidate shown = *a.toCandidate(video.id);
  EXPECT_EQ(shown.taglines, full.taglines);
  EXPECT_EQ(shown.coldOpen, full.coldOpen);
  EXPECT_EQ(shown.defects, full.defects);
}

// Encoding fails per column and not per candidate: the row is still inserted, with null where the
// JSON could not be written.
TEST_F(JobStoreTest, ValuesThatCannotBeEncodedAreStoredAsNull) {
  EvaluatedCandidate c = evaluated(clip(1));
  c.coldOpen = ColdOpen{"q", std::numeric_limits<double>::quiet_NaN(), 3};
  c.taglines = {Tagline{"\xff\xfe", true}};
  // The first entry is fine and the second is not valid UTF-8. The whole column becomes null
  // instead of holding a shortened list.
  c.defects = {"ok", "\xc0"};
  store->persistCandidates({c}, video.id, CandidateSource::localBasic);
  const CandidateRecord row = *candidateRow(clip(1).uuidString());
  EXPECT_EQ(row.coldOpenJson, std::nullopt);
  EXPECT_EQ(row.taglinesJson, std::nullopt);
  EXPECT_EQ(row.defectsJson, std::nullopt);
}

// A new analysis replaces the video's rows but carries over what belongs to finished renders.
// Times, source and clip bounds come from the new list; paths come from the old row; stage and
// framing issue survive only where the old stage was rendered or degraded.
TEST_F(JobStoreTest, PersistMergesWithThePreviousRows) {
  // Previous rows of every kind of stage; clip 6 is not in the new list.
  const std::vector<std::pair<int, std::string>> previous{
      {1, "rendered"}, {2, "degraded"}, {3, "enhanced"}, {4, "archived"}, {5, "Rendered"}, {6, "rendered"}};
  for (const auto& [n, stage] : previous) insertCandidate(candidate(clip(n), stage));
  // A rendered row without files separates the two rules: its stage and framing issue must be kept
  // although there are no paths to carry over.
  CandidateRecord noPaths = candidate(clip(8), "rendered");
  noPaths.renderPath.reset();
  noPaths.thumbnailPath.reset();
  insertCandidate(noPaths);
  const std::string before = Date::now().databaseText();

  std::vector<EvaluatedCandidate> list;
  for (int n : {1, 2, 3, 4, 5, 7, 8}) list.push_back(evaluated(clip(n), n, n + 30));
  // The one clip whose row went and is not listed again is named, so its files can follow.
  EXPECT_EQ(store->persistCandidates(list, video.id, CandidateSource::userEdited), std::vector<ClipID>{clip(6)});

  // Clips 1, 2 and 8 keep their stage. Clip 5 falls back to evaluated because the stage is matched
  // by exact case, clips 3 and 4 because their stages do not count as finished renders, and clip 7
  // is new.
  const std::map<int, std::string> expectedStage{{1, "rendered"},  {2, "degraded"},  {3, "evaluated"}, {4, "evaluated"},
                                                 {5, "evaluated"}, {7, "evaluated"}, {8, "rendered"}};
  const auto rows = candidateRows(video.id);
  ASSERT_EQ(rows.size(), expectedStage.size());
  for (const auto& row : rows) {
    // Undoes clip(): the first 24 characters are the fixed prefix, and the 12 digits after them
    // give the number, so 000000000005 becomes 5.
    const int n = std::stoi(row.id.substr(24));
    SCOPED_TRACE(n);
    EXPECT_EQ(row.stage, expectedStage.at(n));
    // Clips 1 to 5 had old paths and keep them even when the stage falls back to evaluated. Clip 7
    // had no row and clip 8 had no paths.
    const bool hadPaths = n <= 5;
    EXPECT_EQ(row.renderPath, hadPaths ? std::optional<std::string>("/r/old.mp4") : std::nullopt);
    EXPECT_EQ(row.thumbnailPath, hadPaths ? std::optional<std::string>("/t/old.jpg") : std::nullopt);
    // The framing issue describes the old render, so it goes together with the stage and not with
    // the paths.
    const bool keptRender = expectedStage.at(n) != "evaluated";
    EXPECT_EQ(row.framingIssue, keptRender ? std::optional<std::string>("multiPerson") : std::nullopt);
    EXPECT_EQ(row.startSeconds, n);
    EXPECT_EQ(row.source, "userEdited");
    expectNow(row.createdAt, before);
  }
  EXPECT_EQ(candidateRow(clip(6).uuidString()), std::nullopt);

  // Persisting the same list again gives the same rows apart from the times.
  auto strip = [](std::vector<CandidateRecord> rs) {
    for (auto& r : rs) r.createdAt = r.updatedAt = "";
    return rs;
  };
  const auto first = strip(candidateRows(video.id));
  // The returned list names only clips that lost their row for good. Deleting and inserting the
  // same ids again must therefore report none.
  EXPECT_EQ(store->persistCandidates(list, video.id, CandidateSource::userEdited), std::vector<ClipID>{});
  EXPECT_EQ(strip(candidateRows(video.id)), first);

  std::vector<ClipID> all;
  for (int n : {1, 2, 3, 4, 5, 7, 8}) all.push_back(clip(n));
  // The expected list is sorted because the store returns the dropped clips in ascending order.
  std::sort(all.begin(), all.end());
  // An empty list is a valid analysis with no candidates: it removes all the video's rows and
  // names each of them.
  EXPECT_EQ(store->persistCandidates({}, video.id, CandidateSource::userEdited), all);
  EXPECT_EQ(store->candidateCount(video.id), 0);
}

TEST_F(JobStoreTest, PersistTouchesOnlyItsOwnVideo) {
  LibraryVideo other = makeVideo();
  addVideo(other);
  store->persistCandidates({evaluated(clip(1))}, other.id, CandidateSource::localBasic);
  store->persistCandidates({evaluated(clip(2))}, video.id, CandidateSource::localBasic);
  // The empty save comes last, so a delete that forgot to filter by video would also take the
  // other video's candidate.
  store->persistCandidates({}, video.id, CandidateSource::localBasic);
  EXPECT_EQ(store->candidateCount(other.id), 1);
  EXPECT_EQ(store->candidateCount(video.id), 0);
}

// Saving removes the old rows and inserts the new ones in one transaction. If an insert fails, the
// previous candidates must be back, or a failed save would cost the user the earlier analysis.
TEST_F(JobStoreTest, AFailingInsertTakesTheDeleteBack) {
  LibraryVideo other = makeVideo();
  addVideo(other);
  store->persistCandidates({evaluated(clip(50))}, other.id, CandidateSource::localBasic);

  // Rows of a video whose library row is gone (written while foreign keys were off).
  const VideoID orphan = VideoID::random();
  // SQLite ignores a change of foreign_keys inside a transaction, so this must run outside one.
  // The setting belongs to the connection and is switched on again at the end; left off, the
  // second case below would succeed instead of failing.
  queue->writeWithoutTransaction([&](Database& db) {
    db.execute("PRAGMA foreign_keys = OFF");
    CandidateRecord r = candidate(clip(60), "rendered");
    r.videoId = orphan.uuidString();
    r.insert(db);
    db.execute("PRAGMA foreign_keys = ON");
  });

  // `keptClip` is the one row that must be left for the video after the failure, and `foreignKey`
  // tells which kind of constraint has to have been broken.
  struct Case {
    const char* name;
    VideoID videoId = VideoID::random();
    std::vector<EvaluatedCandidate> list;
    std::string keptClip;
    bool foreignKey;
  };
  store->persistCandidates({evaluated(clip(1))}, video.id, CandidateSource::localBasic);
  // In the first case clip 2 can be inserted and only clip 50 collides, so the rollback has to
  // remove clip 2 as well as restore clip 1. In the second case the old row of clip 60 is deleted,
  // then clip 61 fails for want of a library row.
  const std::vector<Case> cases{
      // The second clip's id belongs to the other video's row.
      {"primary key held by another video", video.id, {evaluated(clip(2)), evaluated(clip(50))},
       clip(1).uuidString(), false},
      {"no library row", orphan, {evaluated(clip(61))}, clip(60).uuidString(), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    platform::LogCapture log;
    try {
      store->persistCandidates(k.list, k.videoId, CandidateSource::llmEnhanced);
      FAIL() << "expected a constraint failure";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.isConstraintViolation()) << e.what();
      EXPECT_EQ(e.isForeignKeyViolation(), k.foreignKey) << e.what();
    }
    // Exactly one row shows both halves of the rollback: the old candidate is back, and no new one
    // stayed.
    const auto rows = candidateRows(k.videoId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, k.keptClip);
    EXPECT_FALSE(log.contains("candidates"));
  }
  EXPECT_EQ(candidateRow(clip(50).uuidString())->videoId, other.id.uuidString());
}

// MARK: recovery

TEST_F(JobStoreTest, RecoveryPausesUnfinishedJobsOnly) {
  std::map<std::string, JobID> byStatus;
  // Each status is stored with the evaluate pass, so the checks can also show that recovery
  // changes the status and leaves the pass where the job stopped.
  for (const char* status : {"pending", "running", "pausing", "paused", "completed", "failed", "degraded"}) {
    byStatus.emplace(status, insertJob(status, "evaluate"));
  }
  platform::LogCapture log;
  const std::string before = Date::now().databaseText();

  const auto recovered = store->recoverInterruptedJobs();

  std::set<JobID> ids;
  for (const auto& j : recovered) {
    ids.insert(j.id);
    // The returned jobs already show the new status, so a caller need not read them again.
    EXPECT_EQ(j.status, JobStatus::paused);
    EXPECT_EQ(j.currentPass, PassType::evaluate);
  }
  EXPECT_EQ(ids, (std::set<JobID>{byStatus.at("running"), byStatus.at("pausing"), byStatus.at("pending")}));
  for (const auto& [status, id] : byStatus) {
    SCOPED_TRACE(status);
    const PipelineJobRecord row = jobRow(id);
    const bool interrupted = status == "running" || status == "pausing" || status == "pending";
    EXPECT_EQ(row.status, interrupted ? "paused" : status);
    if (interrupted) {
      // Only the rows that recovery changed get a new time. The others, the already paused one
      // included, must still carry the 2001 stamp.
      expectNow(row.updatedAt, before);
    } else {
      EXPECT_EQ(row.updatedAt, oldTime);
    }
  }
  // The launch code reports the count in its own category.
  EXPECT_TRUE(log.entries().empty());
  // Running it twice is harmless: the first call left these jobs paused, and paused jobs are not
  // picked up.
  EXPECT_TRUE(store->recoverInterruptedJobs().empty());
}

// The status change is committed before the rows are turned into jobs. An unreadable pass still
// makes the call throw, but the row is already paused and a later recovery will not select it
// again.
TEST_F(JobStoreTest, RecoveryCommitsBeforeAConversionFails) {
  const JobID broken = insertJob("running", "bogus");
  try {
    store->recoverInterruptedJobs();
    FAIL() << "expected corruptedData";
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.text(), "Invalid pass type: bogus");
  }
  // Read as a raw record, because the store's own fetch would trip over the same bad pass.
  EXPECT_EQ(jobRow(broken).status, "paused");
}

// MARK: concurrency

TEST_F(JobStoreTest, ConcurrentCallersLoseNothing) {
  // The numbers fix the expected total: 8 threads with 15 clips each, plus 5 clips they all mark,
  // make 125 distinct clips on the shared job.
  constexpr int threads = 8;
  constexpr int clipsPerThread = 15;
  constexpr int sharedClips = 5;
  // Durability is not what this test is about; without a sync per commit it runs in a moment.
  queue->writeWithoutTransaction([](Database& db) { db.execute("PRAGMA synchronous = OFF"); });
  const PipelineJob shared = store->createJob(video);
  for (int t = 0; t < threads; ++t) {
    // Each thread gets a block of 100 numbers, thread 2 starting at 1200, so blocks of 15 cannot
    // overlap, and none meets the shared clips 0 to 4. The rows are made up front so that the
    // workers only update them.
    for (int i = 0; i < clipsPerThread; ++i) insertCandidate(candidate(clip(1000 + t * 100 + i), "evaluated"));
  }

  // Holds each worker until all have started, which makes their first writes compete instead of
  // running one thread after another.
  std::latch start(threads);
  // Both vectors have their full size before the threads start, and each thread writes only its
  // own slot, so they need no lock. They are read after the threads have ended.
  std::vector<JobID> own(threads);
  std::vector<std::exception_ptr> failures(threads);
  {
    // The jthreads join when this vector goes out of scope, so everything after the inner block
    // sees finished work.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        // An exception leaving a thread's function would end the whole process. It is kept here
        // and thrown again on the test's own thread.
        try {
          start.arrive_and_wait();
          own[t] = store->createJob(video).id;
          for (int i = 0; i < clipsPerThread; ++i) {
            const ClipID c = clip(1000 + t * 100 + i);
            // All threads add to the same job's list. Reading the list and writing it back must be
            // one transaction, or two threads could start from the same list and one mark would
            // vanish.
            store->markClipRendered(shared.id, c, "/r/" + c.uuidString() + ".mp4", std::nullopt, std::nullopt);
            store->markClipRendered(shared.id, clip(i % sharedClips));  // every thread marks these
            store->markClipRendered(own[t], c);
            store->updateJob(own[t], JobStatus::running, PassType::render);
            // Updates the row whose list other threads are extending. The update must leave that
            // list alone, or it could put back an older one.
            store->updateJob(shared.id, JobStatus::running, PassType::render);
            if (i % 5 == 0) (void)store->jobs(video.id);  // readers interleave with the writers
          }
          store->updateJob(own[t], JobStatus::completed);
        } catch (...) {
          failures[t] = std::current_exception();
        }
      });
    }
  }
  // Comes before the checks: a worker that failed early may have left its job id unset, and the
  // lookups below would then hide the real cause.
  for (const auto& f : failures) {
    if (f) std::rethrow_exception(f);
  }

  const std::vector<ClipID> completed = store->fetchJob(shared.id)->completedClipIds;
  const std::set<ClipID> distinct(completed.begin(), completed.end());
  // 8 × 15 + 5 = 125. The five shared clips are marked three times by each thread, 24 times in
  // all, yet count once each; a lost mark gives fewer and a repeated one more.
  EXPECT_EQ(completed.size(), static_cast<std::size_t>(threads * clipsPerThread + sharedClips));
  EXPECT_EQ(distinct.size(), completed.size());
  for (int t = 0; t < threads; ++t) {
    const PipelineJob job = *store->fetchJob(own[t]);
    EXPECT_EQ(job.status, JobStatus::completed);
    EXPECT_EQ(job.currentPass, PassType::render);
    ASSERT_EQ(job.completedClipIds.size(), static_cast<std::size_t>(clipsPerThread));
    for (int i = 0; i < clipsPerThread; ++i) {
      const ClipID c = clip(1000 + t * 100 + i);
      EXPECT_EQ(job.completedClipIds[i], c) << "marking order kept";
      EXPECT_TRUE(distinct.contains(c));
      EXPECT_EQ(candidateRow(c.uuidString())->stage, "rendered");
    }
  }
  // One job for each thread plus the shared one, nine in total.
  EXPECT_EQ(store->jobs(video.id).size(), static_cast<std::size_t>(threads + 1));
}


// MARK: what the screens read and clear

class JobStoreScreens : public JobStoreTest {
 protected:
  void SetUp() override {
    // The base part must run first, because adding the second video needs the open, migrated
    // database.
    JobStoreTest::SetUp();
    addVideo(other);
  }
  // One row of each table the analysis fills, for `v`.
  void analyse(const LibraryVideo& v) {
    store->createJob(v);
    CandidateRecord c = candidate(ClipID::random(), "rendered");
    // candidate() assigns the row to the fixture's first video, so the owner has to be replaced
    // before the insert.
    c.videoId = v.id.uuidString();
    insertCandidate(c);
    queue->write([&](Database& db) {
      FeedbackRecord{std::nullopt, v.id.uuidString(), c.id, "liked", std::nullopt, oldTime}.insert(db);
    });
  }
  std::int64_t rows(const char* table, const LibraryVideo& v) {
    // A table name cannot be bound as an SQL argument, so it is joined into the text, which is
    // fine for the literals passed here. The library table is keyed by its own id, the others by
    // video_id. The fallback of -1 cannot be mistaken for a real count.
    return queue->read([&](Database& db) {
      return db.fetchValue<std::int64_t>(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " +
                                             (std::string(table) == "library_videos" ? "id" : "video_id") + " = ?",
                                         {v.id.uuidString()})
          .value_or(-1);
    });
  }
  // A rendered (or not) candidate of `v` with that score and start.
  ClipID addClip(const LibraryVideo& v, std::int64_t quality, double start, bool rendered = true) {
    CandidateRecord c = candidate(ClipID::random(), rendered ? "rendered" : "evaluated");
    c.videoId = v.id.uuidString();
    c.qualityScore = quality;
    c.startSeconds = start;
    c.endSeconds = start + 30;
    // An unfinished clip has no file, so the path goes too and the row agrees with its stage.
    if (!rendered) c.renderPath.reset();
    insertCandidate(c);
    return *ClipID::parse(c.id);
  }
  static std::vector<ClipID> ids(const std::vector<Candidate>& candidates) {
    std::vector<ClipID> out;
    for (const auto& c : candidates) out.push_back(c.id);
    return out;
  }

  LibraryVideo other = makeVideo();
};

TEST_F(JobStoreScreens, ClearingAnAnalysisRemovesThatVideosCandidatesJobsAndFeedback) {
  analyse(video);
  analyse(other);
  store->clearAnalysis(video.id);
  // Each table is checked for both videos: zero rows for the cleared one and one for the other, so
  // a delete without a filter would fail here.
  for (const char* table : {"candidates", "pipeline_jobs", "feedback"}) {
    EXPECT_EQ(rows(table, video), 0) << table;
    EXPECT_EQ(rows(table, other), 1) << table << " of another video";
  }
  EXPECT_EQ(rows("library_videos", video), 1) << "the video stays in the library";
  EXPECT_NO_THROW(store->clearAnalysis(VideoID::random())) << "nothing to clear is no error";
}

TEST_F(JobStoreScreens, AClearThatFailsPartWayChangesNoTable) {
  analyse(video);
  // Refuses only deletes from feedback. Removing candidates and jobs would succeed by itself, so
  // their surviving rows show that the three deletes share one transaction, whatever order they
  // run in.
  exec("CREATE TRIGGER keep_feedback BEFORE DELETE ON feedback BEGIN SELECT RAISE(ABORT, 'kept'); END");
  EXPECT_THROW(store->clearAnalysis(video.id), DatabaseError);
  for (const char* table : {"candidates", "pipeline_jobs", "feedback"}) EXPECT_EQ(rows(table, video), 1) << table;
}

TEST_F(JobStoreScreens, RenderedCandidatesComeBestFirstThenEarliestAndOnlyThoseAsked) {
  // Late goes in before early with the same score, so insertion order alone would give the wrong
  // result; the start time has to break the tie.
  const ClipID late = addClip(video, 80, 60);
  const ClipID early = addClip(video, 80, 10);
  const ClipID best = addClip(video, 95, 30);
  const ClipID weak = addClip(video, 20, 0);
  // This one and the next have the highest scores, so either would come first if the store did not
  // filter by stage or by video.
  addClip(video, 99, 0, /*rendered=*/false);
  addClip(other, 100, 0);

  // `only` has three meanings: absent asks for all rendered clips, an empty list for none, and a
  // filled list limits the result without setting its order. Asking for weak then best still gives
  // best first, 95 before 20.
  struct Case {
    const char* name;
    std::optional<std::vector<ClipID>> only;
    std::vector<ClipID> expected;
  };
  const std::vector<Case> cases{
      {"all", std::nullopt, {best, early, late, weak}},
      {"some, in the store's order", std::vector<ClipID>{weak, best}, {best, weak}},
      {"an empty list selects none", std::vector<ClipID>{}, {}},
      {"ids of no rendered clip of the video", std::vector<ClipID>{ClipID::random()}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(store->renderedCandidates(video.id, c.only)), c.expected) << c.name;
  EXPECT_EQ(store->renderedCandidates(video.id).front().renderPath, std::optional<std::string>("/r/old.mp4"));
  EXPECT_EQ(store->renderedCandidateCount(video.id), 4);
  EXPECT_EQ(store->renderedCandidateCount(VideoID::random()), 0);
}

TEST_F(JobStoreScreens, TheActiveVideoFollowsTheRunningAndPausingJobs) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<VideoID>> seen;
  // The handler locks because it may run on another thread than the test. The observation is
  // declared after the mutex, condition and list that its handler refers to, so it is destroyed
  // before them.
  auto observation = store->observeActiveVideo([&](std::optional<VideoID> id) {
    std::lock_guard lock(mutex);
    seen.push_back(id);
    changed.notify_all();
  });
  // Waits for a total number of values, not for the next signal, so one that arrived before the
  // wait still counts. After 20 seconds it returns false, and the test fails instead of hanging.
  auto waitFor = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return seen.size() >= count; });
  };
  // The first value comes without any write: it tells the observer the state at the start, when no
  // job exists.
  ASSERT_TRUE(waitFor(1));
  const PipelineJob job = store->createJob(video);
  store->updateJob(job.id, JobStatus::running);
  // Two writes lie between this wait and the previous one, and each brings a value: none for the
  // pending job, then the video once it runs.
  ASSERT_TRUE(waitFor(3));
  store->updateJob(job.id, JobStatus::pausing);
  // Going from running to pausing leaves the same video active, yet a value is still delivered.
  // Listeners must accept repeats.
  ASSERT_TRUE(waitFor(4));
  store->updateJob(job.id, JobStatus::paused);
  ASSERT_TRUE(waitFor(5));
  // The list is shared with the handler, so the final comparison needs the lock too. Declared
  // last, it is released before the observation is destroyed.
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::optional<VideoID>>{std::nullopt, std::nullopt, video.id, video.id, std::nullopt}))
      << "pending and paused jobs are not active";
}

}  // namespace
}  // namespace kelvara
