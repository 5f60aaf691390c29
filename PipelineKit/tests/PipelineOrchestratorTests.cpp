// The orchestrator's runs: admission, the six pass steps and their events, the credit estimate,
// candidate persistence and captions, the render outcomes and the failure endings. Real
// database, real Ingest on a fixture, real passes; scripted speech, vision and cloud peers
// (OrchestratorRig.h).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "MLEngine/Cloud/LLMServiceError.h"
#include "PipelineKit/Orchestration/LaunchRecovery.h"
#include "PipelineKit/Orchestration/PipelineOrchestrator.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/JobRunLock.h"
#include "PipelineKit/tests/OrchestratorRig.h"
#include "Platform/Concurrency/IdleCaches.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using testing::OrchestratorRig;
using testing::outline;
using Strings = std::vector<std::string>;

class PipelineOrchestratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing::fixturesDir() / "slide.mp4")) GTEST_SKIP() << "fixture missing: slide.mp4 (run tests/fixtures/make-fixtures)";
  }
};

// The whole run: every pass in order with its events, the job moving to completed, the merged
// clips persisted and rendered, one caption file per clip, the cloud job released once.
TEST_F(PipelineOrchestratorTest, ProcessRunsTheSixPassesAndRecordsEveryClip) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  platform::LogCapture log;
  const auto events = rig.process(video).collect();

  const Strings expected{"started:ingest",    "completed:ingest",  "started:transcribe", "completed:transcribe",
                         "credits:3",         "started:discover",  "found:3",            "completed:discover",
                         "started:evaluate",  "completed:evaluate", "started:cloudEnhance", "completed:cloudEnhance",
                         "started:render",    "clip:0/3",          "clip:1/3",           "clip:2/3",
                         "rendered:0/3:ok",   "rendered:1/3:ok",   "rendered:2/3:ok",    "completed:render",
                         "done"};
  EXPECT_EQ(outline(events), expected);
  // Ingest reports its three stages, in order.
  std::vector<std::pair<double, std::string>> ingest;
  for (const auto& e : events) {
    if (const auto* p = std::get_if<progress::PassProgress>(&e); p && p->pass == PassType::ingest) ingest.emplace_back(p->fraction, *p->detail);
  }
  EXPECT_EQ(ingest, (std::vector<std::pair<double, std::string>>{
                        {0.1, "Loading your video\u2026"}, {0.6, "Separating the sound\u2026"}, {0.95, "Getting things ready\u2026"}}));

  const PipelineJob job = rig.onlyJob(video);
  EXPECT_EQ(std::get<progress::Completed>(events.back()).jobId, job.id);
  EXPECT_EQ(job.status, JobStatus::completed);
  EXPECT_EQ(job.currentPass, PassType::render);
  EXPECT_EQ(job.completedClipIds.size(), 3u);

  // Candidate rows: the enhanced clips, rendered, with the hook as their tagline.
  const auto rows = rig.candidateRows(video);
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> rowIds;
  for (const auto& r : rows) {
    rowIds.insert(r.id);
    EXPECT_EQ(r.stage, "rendered");
    EXPECT_EQ(r.source, "llmEnhanced");
    ASSERT_TRUE(r.renderPath);
    EXPECT_TRUE(fs::is_regular_file(*r.renderPath));
    ASSERT_TRUE(r.thumbnailPath);
    EXPECT_TRUE(fs::is_regular_file(*r.thumbnailPath));
    EXPECT_NE(r.taglinesJson.value_or("").find("Hook "), std::string::npos) << r.taglinesJson.value_or("");
  }
  std::set<std::string> completed;
  for (const auto& id : job.completedClipIds) completed.insert(id.uuidString());
  EXPECT_EQ(completed, rowIds);
  EXPECT_EQ(rig.filesOf(video, "captions_").size(), 3u);
  EXPECT_EQ(rig.filesOf(video, "crop_track_").size(), 3u);
  for (const char* name : {"pass1_metadata.json", "pass2_transcript.json", "pass3_candidates.json", "pass4_evaluated.json",
                           "pass5_cloud_enhanced.json"}) {
    EXPECT_TRUE(rig.artifacts.exists(name, video.id)) << name;
  }
  // The renderer got the clips in merged order (score first) with their caption cues.
  {
    auto lock = rig.renderer->lock();
    ASSERT_EQ(rig.renderer->clipCalls.size(), 3u);
    EXPECT_DOUBLE_EQ(rig.renderer->clipCalls[0].candidate.startSeconds, 10);
    EXPECT_FALSE(rig.renderer->clipCalls[0].candidate.captionSegments.empty());
    EXPECT_TRUE(rig.renderer->clipCalls[0].cropTrack.has_value());
  }
  EXPECT_EQ(rig.service->releases(), Strings{job.id.uuidString()});
  EXPECT_EQ(rig.service->quotes(), (std::vector<double>{200}));
  rig.orchestrator->waitForIdle();  // the line follows the end of the stream
  EXPECT_TRUE(log.contains("Pipeline completed for job " + job.id.uuidString()));
  EXPECT_EQ(rig.orchestrator->slot(), PipelineOrchestrator::Slot{});
}

// What the analysis passes keep for reuse (speech decoders, classifiers) is released before the
// renderer is first called: the encoders' memory does not come on top of it.
TEST_F(PipelineOrchestratorTest, TheRenderPassStartsWithTheIdleCachesReleased) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  std::atomic<int> releases{0};
  const auto cache = platform::registerIdleCache([&] { ++releases; });
  std::atomic<int> releasesAtFirstRendererCall{-1};
  auto firstCall = [&] {
    int unset = -1;
    releasesAtFirstRendererCall.compare_exchange_strong(unset, releases.load());
  };
  rig.renderer->beforeNormalize = [&](const fs::path&) { firstCall(); };
  rig.renderer->beforeRender = [&](const RenderCandidate&, const fs::path&) { firstCall(); };
  const auto events = rig.process(video).collect();
  ASSERT_TRUE(std::holds_alternative<progress::Completed>(events.back()));
  EXPECT_GE(releasesAtFirstRendererCall.load(), 1);
}

// Admission: another video holds the orchestrator (busy, carrying that video's id); the video
// has an unfinished job (jobAlreadyExists, no new row); finished jobs do not block.
TEST_F(PipelineOrchestratorTest, AdmissionRefusesABusyOrchestratorAndAnUnfinishedJob) {
  OrchestratorRig rig;
  const LibraryVideo running = rig.addVideo();
  const LibraryVideo other = rig.addVideo();
  const auto hold = rig.holds.at(testing::startedAt(PassType::transcribe));
  auto first = rig.process(running);
  rig.holds.waitReached(hold);

  const auto refused = rig.process(other).collect();
  ASSERT_EQ(refused.size(), 1u);
  const auto busy = testing::failure<PipelineError>(refused);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->kind(), PipelineError::Kind::busy);
  EXPECT_EQ(busy->videoId(), running.id);
  EXPECT_EQ(busy->localizedDescription(),
            "Another video is still being processed. Pause or let it finish before starting a new one.");
  EXPECT_TRUE(rig.jobsOf(other).empty());
  EXPECT_EQ(rig.orchestrator->slot().activeVideoId, running.id);
  rig.holds.release(hold);
  EXPECT_EQ(outline(first.collect()).back(), "done");

  // Job states of the same video: the unfinished ones refuse, the finished ones do not.
  const struct {
    const char* status;
    bool refused;
  } cases[] = {{"pending", true}, {"running", true}, {"pausing", true}, {"paused", true},
               {"completed", false}, {"failed", false}, {"degraded", false}};
  for (const auto& c : cases) {
    const LibraryVideo v = rig.addVideo();
    const PipelineJob old = rig.jobStore->createJob(v);
    rig.jobStore->updateJob(old.id, *fromRaw<JobStatus>(c.status));
    const auto events = rig.process(v).collect();
    if (c.refused) {
      ASSERT_EQ(events.size(), 1u) << c.status;
      const auto error = testing::failure<PipelineError>(events);
      ASSERT_TRUE(error) << c.status;
      EXPECT_EQ(error->kind(), PipelineError::Kind::jobAlreadyExists) << c.status;
      EXPECT_EQ(error->videoId(), v.id);
      EXPECT_EQ(rig.jobsOf(v).size(), 1u) << c.status;
      EXPECT_EQ(rig.jobRow(old.id).status, c.status);
    } else {
      EXPECT_EQ(outline(events).back(), "done") << c.status;
      EXPECT_EQ(rig.jobsOf(v).size(), 2u) << c.status;
    }
    EXPECT_EQ(rig.orchestrator->slot(), PipelineOrchestrator::Slot{}) << c.status;
  }
}

// Without a renderer the run still persists the clips and builds their captions, then skips
// Render and completes; a renderer given to one run is used for that run only.
TEST_F(PipelineOrchestratorTest, RendererChoiceAndTheRunWithoutOne) {
  OrchestratorRig rig(nullptr, /*withRenderer=*/false);
  const LibraryVideo video = rig.addVideo();
  platform::LogCapture log;
  const auto events = outline(rig.process(video).collect());
  EXPECT_EQ(Strings(events.end() - 3, events.end()),
            (Strings{"completed:cloudEnhance", "skipped:render:Renderer not configured", "done"}));
  EXPECT_EQ(std::count(events.begin(), events.end(), "started:render"), 0);
  EXPECT_EQ(rig.onlyJob(video).status, JobStatus::completed);
  EXPECT_EQ(rig.candidateRows(video).size(), 3u);
  EXPECT_EQ(rig.filesOf(video, "captions_").size(), 3u);
  EXPECT_TRUE(rig.filesOf(video, "render_").empty());
  rig.orchestrator->waitForIdle();
  EXPECT_TRUE(log.contains("No renderer configured, skipping Pass 6"));

  // A renderer for one run, then none again; then a stored one.
  const LibraryVideo second = rig.addVideo();
  auto own = std::make_shared<testing::SmallClipRenderer>();
  EXPECT_EQ(outline(rig.process(second, 3, own).collect()).back(), "done");
  EXPECT_EQ(own->clipCalls.size(), 3u);
  const LibraryVideo third = rig.addVideo();
  EXPECT_EQ(outline(rig.process(third).collect()).end()[-2], "skipped:render:Renderer not configured");
  rig.orchestrator->setRenderer(rig.renderer);
  const LibraryVideo fourth = rig.addVideo();
  EXPECT_EQ(outline(rig.process(fourth).collect()).back(), "done");
  EXPECT_EQ(rig.renderer->clipCalls.size(), 3u);
  EXPECT_EQ(own->clipCalls.size(), 3u);
}

// Render outcomes: some clips fail (degraded), all fail (failed with its message), and a final
// job update that fails (the job row vanished) ends with that error instead of the outcome.
TEST_F(PipelineOrchestratorTest, RenderOutcomes) {
  OrchestratorRig rig;
  rig.trimClips(5);
  {
    const LibraryVideo video = rig.addVideo();
    int n = 0;
    rig.renderer->beforeRender = [&](const RenderCandidate&, const fs::path&) {
      if (n++ % 2 == 1) throw std::runtime_error("encoder broke");
    };
    const auto events = outline(rig.process(video, 5).collect());
    EXPECT_EQ(Strings(events.end() - 6, events.end()),
              (Strings{"rendered:0/5:ok", "rendered:1/5:failed", "rendered:2/5:ok", "rendered:3/5:failed", "rendered:4/5:ok",
                       "degraded:3/2"}));
    const PipelineJob job = rig.onlyJob(video);
    EXPECT_EQ(job.status, JobStatus::degraded);
    EXPECT_EQ(job.completedClipIds.size(), 3u);
  }
  {
    const LibraryVideo video = rig.addVideo();
    rig.renderer->beforeRender = [](const RenderCandidate&, const fs::path&) { throw std::runtime_error("no encoder"); };
    const auto events = rig.process(video, 5).collect();
    const auto error = testing::failure<PipelineError>(events);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PipelineError::Kind::allClipsRenderFailed);
    const auto row = rig.jobRow(rig.onlyJob(video).id);
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.errorMessage, "All clips failed to render");
    EXPECT_EQ(row.currentPass, "render");
  }
  {
    const LibraryVideo video = rig.addVideo();
    rig.renderer->beforeRender = [&](const RenderCandidate&, const fs::path&) {
      rig.database->write([&](platform::Database& db) {
        db.execute("DELETE FROM pipeline_jobs WHERE video_id = ?", {platform::DatabaseValue(video.id.uuidString())});
      });
    };
    const auto events = rig.process(video, 5).collect();
    const auto error = testing::failure<PipelineError>(events);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PipelineError::Kind::jobNotFound);
    EXPECT_EQ(testing::terminalCount(events), 1);
    EXPECT_EQ(rig.orchestrator->slot(), PipelineOrchestrator::Slot{});
  }
}

// A pass that fails: the job records the error's user text, the last event carries the error
// itself, the cloud job is released once; without a service Discover refuses, nothing is
// quoted and nothing released.
TEST_F(PipelineOrchestratorTest, FailureEndings) {
  OrchestratorRig rig;
  {
    const LibraryVideo video = rig.addVideo();
    rig.transcript.clear();
    platform::LogCapture log;
    const auto events = rig.process(video).collect();
    EXPECT_EQ(outline(events).end()[-2], "started:transcribe");
    const auto error = testing::failure<PipelineError>(events);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PipelineError::Kind::noSpeechDetected);
    const PipelineJob job = rig.onlyJob(video);
    const auto row = rig.jobRow(job.id);
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.currentPass, "transcribe");
    EXPECT_EQ(row.errorMessage, error->localizedDescription());
    EXPECT_EQ(rig.service->releases(), Strings{job.id.uuidString()});
    rig.orchestrator->waitForIdle();
    EXPECT_TRUE(log.contains("Pipeline failed: " + error->localizedDescription()));
    rig.transcript = testing::tenSecondSegments();
  }
  {
    rig.mlEngine->service = nullptr;
    const LibraryVideo video = rig.addVideo();
    const auto events = rig.process(video).collect();
    const auto error = testing::failure<PipelineError>(events);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PipelineError::Kind::candidateSelectionUnavailable);
    const auto described = outline(events);
    EXPECT_EQ(std::count(described.begin(), described.end(), "credits:3"), 0);
    EXPECT_EQ(rig.service->releases().size(), 1u);  // the first case's only
    EXPECT_EQ(rig.jobRow(rig.onlyJob(video).id).currentPass, "discover");
    rig.mlEngine->service = rig.service;
  }
}

// A database that refuses the run's ending records (the final status and the failure with its
// message) still leaves the job resumable: its status alone is written as paused, never left
// "running" by a run that has given up.
TEST_F(PipelineOrchestratorTest, AnEndingTheDatabaseRefusesLeavesTheJobPaused) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  rig.database->write([](platform::Database& db) {
    db.execute(
        "CREATE TRIGGER refuse_endings BEFORE UPDATE OF status ON pipeline_jobs "
        "WHEN NEW.status IN ('completed', 'degraded', 'failed') "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  });
  platform::LogCapture log;
  const auto events = rig.process(video).collect();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::holds_alternative<progress::Failed>(events.back())) << testing::describe(events.back());
  const auto row = rig.jobRow(rig.onlyJob(video).id);
  EXPECT_EQ(row.status, "paused");
  EXPECT_EQ(row.currentPass, "render");
  rig.orchestrator->waitForIdle();
  EXPECT_TRUE(log.contains("Recording job " + row.id + " as failed failed: "));
}

// The credit estimate: a quote of 0 gives no event, a failing quote is only logged and Discover
// starts as usual.
TEST_F(PipelineOrchestratorTest, CreditEstimateIsBestEffort) {
  OrchestratorRig rig;
  rig.service->onQuote = [](double) { return std::int64_t{0}; };
  auto events = outline(rig.process(rig.addVideo()).collect());
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("credits:", 0) == 0; }), 0);
  EXPECT_EQ(events.back(), "done");

  rig.service->onQuote = [](double) -> std::int64_t { throw LLMServiceError::timeout(); };
  platform::LogCapture log;
  events = outline(rig.process(rig.addVideo()).collect());
  EXPECT_TRUE(log.contains("quote (pre-flight estimate) failed: "));
  const auto discover = std::find(events.begin(), events.end(), "started:discover");
  ASSERT_NE(discover, events.end());
  EXPECT_EQ(discover[-1], "completed:transcribe");
  EXPECT_EQ(events.back(), "done");
}

// A stream nobody reads: the run still reaches its end and the job its final status.
TEST_F(PipelineOrchestratorTest, AnUnreadStreamDoesNotStopTheRun) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  { rig.process(video); }
  rig.orchestrator->waitForIdle();
  EXPECT_EQ(rig.onlyJob(video).status, JobStatus::completed);
}

// The merge of Evaluate's and the enhancement's records, case by case.
// Everything a run leaves in the data folder is the user's alone — the library database, the
// artifact folders, checkpoints, audio, crop tracks, captions, renders and stills — even under
// the widest umask: folders 0700, files 0600.
TEST_F(PipelineOrchestratorTest, EverythingARunWritesIsPrivateToTheUser) {
  const mode_t previous = ::umask(0);
  std::vector<std::string> wide;
  {
    OrchestratorRig rig;
    const LibraryVideo video = rig.addVideo();
    EXPECT_EQ(outline(rig.process(video).collect()).back(), "done");
    rig.orchestrator->waitForIdle();
    ::umask(previous);
    std::set<std::string> kinds;
    auto check = [&](const fs::path& p) {
      struct stat st {};
      ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
      const mode_t want = S_ISDIR(st.st_mode) ? 0700 : 0600;
      if ((st.st_mode & 0777) != want) wide.push_back(p.string());
      const std::string name = p.filename().string();
      kinds.insert(name.substr(0, name.find_first_of("_.")));
    };
    check(rig.folder / "kelvara.sqlite");
    check(rig.folder / "artifacts");
    for (const auto& e : fs::recursive_directory_iterator(rig.folder / "artifacts")) check(e.path());
    for (const char* kind : {"audio", "pass1", "pass5", "crop", "captions", "render", "vstill"}) EXPECT_TRUE(kinds.contains(kind)) << kind;
  }
  ::umask(previous);
  EXPECT_TRUE(wide.empty()) << ::testing::PrintToString(wide);
}

// A second run of a video whose first run completed replaces its clips: the first run's render
// and still files go with their rows; other files stay, and a link in a clip file's place is
// removed without touching what it points to.
TEST_F(PipelineOrchestratorTest, ARerunRemovesTheEarlierRunsClipFilesAndNothingElse) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  ASSERT_EQ(outline(rig.process(video).collect()).back(), "done");
  std::set<std::string> firstClips;
  for (const auto& r : rig.candidateRows(video)) firstClips.insert(r.id);
  ASSERT_EQ(firstClips.size(), 3u);
  const fs::path folder = rig.artifacts.directory(video.id);
  const fs::path outside = rig.folder / "kept-elsewhere.mp4";
  platform::files::writeFileAtomically(outside, "not a clip of this run");
  const fs::path linked = folder / ("render_" + *firstClips.begin() + ".mp4");
  fs::remove(linked);
  fs::create_symlink(outside, linked);
  platform::files::writeFileAtomically(folder / "render_notes.txt", "mine");

  ASSERT_EQ(outline(rig.process(video).collect()).back(), "done");
  std::set<std::string> secondClips;
  for (const auto& r : rig.candidateRows(video)) secondClips.insert(r.id);
  ASSERT_EQ(secondClips.size(), 3u);
  for (const auto& id : secondClips) EXPECT_FALSE(firstClips.contains(id));

  Strings renders{"render_notes.txt", "render_settings.json"}, stills;
  for (const auto& id : secondClips) {
    renders.push_back("render_" + id + ".mp4");
    stills.push_back("vstill_" + id + ".jpg");
  }
  std::sort(renders.begin(), renders.end());
  std::sort(stills.begin(), stills.end());
  EXPECT_EQ(rig.filesOf(video, "render_"), renders);
  EXPECT_EQ(rig.filesOf(video, "vstill_"), stills);
  EXPECT_EQ(platform::files::readFile(outside), "not a clip of this run");
}

TEST(PipelineOrchestratorMerge, MergesEnhancedRecordsOverEvaluatedOnes) {
  auto evaluated = [](std::string id, double start, std::int64_t rank, std::vector<Tagline> taglines, bool coldOpen) {
    EvaluatePass::EvaluatedCandidate e;
    e.clipId = std::move(id);
    e.startSeconds = start;
    e.endSeconds = start + 30;
    e.isComplete = false;
    e.completenessReason = "reason";
    e.taglines = std::move(taglines);
    if (coldOpen) e.coldOpen = ColdOpen{"quote", start + 1, start + 4};
    e.rank = rank;
    e.qualityScore = 1;
    return e;
  };
  auto enhanced = [](std::string id, double start, std::int64_t score, std::vector<Tagline> improved) {
    CloudEnhancePass::EnhancedCandidateOutput e;
    e.clipId = std::move(id);
    e.startSeconds = start;
    e.endSeconds = start + 20;
    e.qualityScore = score;
    e.integrityRisk = IntegrityRisk::high;
    e.defects = {"d"};
    e.improvedTaglines = std::move(improved);
    return e;
  };
  const std::vector<EvaluatePass::EvaluatedCandidate> evaluatedList{
      evaluated("A", 10, 4, {Tagline{"eval A", true}}, true), evaluated("B", 50, 2, {Tagline{"eval B", true}}, false),
      evaluated("C", 90, 7, {}, false), evaluated("A", 99, 9, {Tagline{"duplicate", true}}, false)};
  CloudEnhancePass::Output output;
  output.enhancedCandidates = {enhanced("B", 50, 3, {}), enhanced("A", 10, 5, {Tagline{"better A", false}}),
                               enhanced("X", 5, 3, {}), enhanced("C", 90, 3, {})};

  const auto merged = PipelineOrchestrator::mergeEnhancedCandidates(evaluatedList, output, 10);
  ASSERT_EQ(merged.size(), 4u);
  // Score first; equal scores by start; equal in both would keep the enhancement's order.
  EXPECT_EQ((Strings{merged[0].clipId, merged[1].clipId, merged[2].clipId, merged[3].clipId}), (Strings{"A", "X", "B", "C"}));
  EXPECT_EQ(merged[0].taglines, (std::vector<Tagline>{{"better A", false}}));  // improved ones win
  EXPECT_FALSE(merged[0].coldOpen);                                             // none stays none
  EXPECT_EQ(merged[0].rank, 4);                                                 // first evaluated A
  EXPECT_EQ(merged[0].isComplete, true);
  EXPECT_FALSE(merged[0].completenessReason);
  EXPECT_DOUBLE_EQ(merged[0].endSeconds, 30);  // the enhancement's window
  EXPECT_EQ(merged[0].integrityRisk, IntegrityRisk::high);
  EXPECT_EQ(merged[0].defects, Strings{"d"});
  EXPECT_EQ(merged[1].rank, std::numeric_limits<std::int64_t>::max());  // not in Evaluate
  EXPECT_TRUE(merged[1].taglines.empty());
  EXPECT_EQ(merged[2].taglines, (std::vector<Tagline>{{"eval B", true}}));  // falls back to Evaluate's

  EXPECT_EQ(PipelineOrchestrator::mergeEnhancedCandidates(evaluatedList, output, 2).size(), 2u);
  // No enhancement: Evaluate's records as they stand, capped.
  const auto fallback = PipelineOrchestrator::mergeEnhancedCandidates(evaluatedList, std::nullopt, 3);
  ASSERT_EQ(fallback.size(), 3u);
  EXPECT_EQ(fallback[0], evaluatedList[0]);
  EXPECT_EQ(fallback[2], evaluatedList[2]);
}

// Launch recovery: running, pausing and stranded pending jobs become paused, the others stay; a row that cannot
// be read is only logged.
TEST(LaunchRecovery, InterruptedJobsBecomePaused) {
  const fs::path folder = testing::makeTempDir("recovery");
  auto queue = platform::DatabaseQueue::open(folder / "kelvara.sqlite");
  DatabaseManager::migrator().migrate(*queue);
  JobStore store(queue);
  const ArtifactStore artifacts(folder / "artifacts");
  LibraryVideo video = testing::videoWithoutFile();
  queue->write([&](platform::Database& db) { LibraryVideoRecord::make(video, Date::now()).insert(db); });
  std::map<JobID, JobStatus> before;
  for (JobStatus s : {JobStatus::pending, JobStatus::running, JobStatus::pausing, JobStatus::paused, JobStatus::completed,
                      JobStatus::failed, JobStatus::degraded}) {
    const auto job = store.createJob(video);
    store.updateJob(job.id, s, PassType::discover);
    before[job.id] = s;
  }
  platform::LogCapture log;
  const platform::Logger launchLog("com.kelvaraworks", "LaunchTest");
  const auto recovered = recoverInterruptedJobsAtLaunch(store, artifacts, launchLog);
  EXPECT_EQ(recovered.size(), 3u);
  for (const auto& job : store.jobs(video.id)) {
    const JobStatus was = before.at(job.id);
    const bool interrupted = was == JobStatus::running || was == JobStatus::pausing || was == JobStatus::pending;
    EXPECT_EQ(job.status, interrupted ? JobStatus::paused : was) << toRaw(was);
    EXPECT_EQ(job.currentPass, PassType::discover);
  }
  EXPECT_TRUE(log.contains("Recovered 3 interrupted jobs \u2192 paused"));
  EXPECT_EQ(log.entries().size(), 1u);
  EXPECT_TRUE(recoverInterruptedJobsAtLaunch(store, artifacts, launchLog).empty());

  queue->write([&](platform::Database& db) {
    db.execute("UPDATE pipeline_jobs SET status = 'running', current_pass = 'nowhere' WHERE id = ?",
               {platform::DatabaseValue(before.begin()->first.uuidString())});
  });
  EXPECT_TRUE(recoverInterruptedJobsAtLaunch(store, artifacts, launchLog).empty());
  EXPECT_TRUE(log.contains("Startup recovery failed: "));
}

// A running job whose run lock is held (here by this test, as another process would hold it) is
// live: recovery leaves it running and says so; once the lock is gone, it is recovered.
TEST(LaunchRecovery, AJobWhoseRunIsLiveIsLeftRunning) {
  const fs::path folder = testing::makeTempDir("recovery");
  auto queue = platform::DatabaseQueue::open(folder / "kelvara.sqlite");
  DatabaseManager::migrator().migrate(*queue);
  JobStore store(queue);
  const ArtifactStore artifacts(folder / "artifacts");
  const LibraryVideo live = testing::videoWithoutFile();
  const LibraryVideo left = testing::videoWithoutFile();
  std::map<VideoID, JobID> jobOf;
  for (const auto& v : {live, left}) {
    queue->write([&](platform::Database& db) { LibraryVideoRecord::make(v, Date::now()).insert(db); });
    const auto job = store.createJob(v);
    store.updateJob(job.id, JobStatus::running, PassType::render);
    jobOf[v.id] = job.id;
  }
  platform::LogCapture log;
  const platform::Logger launchLog("com.kelvaraworks", "LaunchTest");
  {
    const JobRunLock held(artifacts, live.id);
    ASSERT_TRUE(held.owns());
    const auto recovered = recoverInterruptedJobsAtLaunch(store, artifacts, launchLog);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].id, jobOf.at(left.id));
    EXPECT_EQ(store.fetchJob(jobOf.at(live.id))->status, JobStatus::running);
    EXPECT_TRUE(log.contains("Job of video " + live.id.uuidString() + " is being run by another process; left as it is"));
  }
  const auto recovered = recoverInterruptedJobsAtLaunch(store, artifacts, launchLog);
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0].id, jobOf.at(live.id));
  EXPECT_EQ(recovered[0].status, JobStatus::paused);
}

}  // namespace
}  // namespace kelvara
