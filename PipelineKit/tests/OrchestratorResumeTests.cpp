// Resume from checkpoints: which passes are replayed, what is run again, which clips are left
// out, and the two faults of a naive resume (a skipped enhancement that would delete the clips,
// and checkpoints of an older run paired with a newer run's).

#include <gtest/gtest.h>

#include <set>

#include "PipelineKit/Orchestration/PipelineOrchestrator.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/tests/OrchestratorRig.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::OrchestratorRig;
using testing::outline;
using testing::startedAt;
using Strings = std::vector<std::string>;

class OrchestratorResume : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing::fixturesDir() / "slide.mp4")) GTEST_SKIP() << "fixture missing: slide.mp4 (run tests/fixtures/make-fixtures)";
  }

  // A finished run of a new video: every checkpoint is current.
  PipelineJob finishedRun(OrchestratorRig& rig, LibraryVideo& video) {
    video = rig.addVideo();
    EXPECT_EQ(outline(rig.process(video).collect()).back(), "done");
    return rig.onlyJob(video);
  }

  platform::AsyncStream<PipelineProgress> resume(OrchestratorRig& rig, const PipelineJob& job, const LibraryVideo& video,
                                                 ContentLanguage language = ContentLanguage::english) {
    return rig.orchestrator->resume(job, video, rig.options(3, language), RenderOptions{});
  }

  static void rewrite(const fs::path& file, const std::function<void(Json&)>& change) {
    Json j = platform::json::parse(platform::files::readFile(file));
    change(j);
    platform::files::writeFileAtomically(file, platform::json::write(j, true));
  }

  static std::set<std::string> discoveredIds(const OrchestratorRig& rig, const LibraryVideo& video) {
    std::set<std::string> ids;
    for (const auto& c : rig.artifacts.read<DiscoverPass::Output>("pass3_candidates.json", video.id).candidates) ids.insert(c.clipId);
    return ids;
  }
};

// Every checkpoint current: five replays and no pass before Render; Render still merges,
// persists, builds captions and renders the clips not yet recorded. A restyle (empty completed
// list) renders every clip again; a job that has them all renders none.
TEST_F(OrchestratorResume, AllCheckpointsCurrentReplaysEveryAnalysisPass) {
  OrchestratorRig rig;
  LibraryVideo video;
  PipelineJob job = finishedRun(rig, video);
  const auto callsBefore = rig.renderer->clipCalls.size();

  PipelineJob restyle = job;
  restyle.completedClipIds.clear();
  rig.orchestrator->waitForIdle();  // the first run logs its ending after its stream has finished
  platform::LogCapture log;
  const auto events = outline(resume(rig, restyle, video).collect());
  const Strings replays{"skipped:ingest:Checkpoint artifact exists", "skipped:transcribe:Checkpoint artifact exists",
                        "skipped:discover:Checkpoint artifact exists", "skipped:evaluate:Checkpoint artifact exists",
                        "skipped:cloudEnhance:Checkpoint artifact exists", "started:render"};
  ASSERT_GE(events.size(), replays.size());
  EXPECT_EQ(Strings(events.begin(), events.begin() + 6), replays);
  EXPECT_EQ(events.back(), "done");
  EXPECT_EQ(rig.renderer->clipCalls.size(), callsBefore + 3);
  EXPECT_EQ(rig.service->quotes().size(), 1u);  // the first run's only
  EXPECT_EQ(rig.service->releases(), (Strings{job.id.uuidString(), job.id.uuidString()}));
  EXPECT_EQ(rig.candidateRows(video).size(), 3u);
  rig.orchestrator->waitForIdle();
  EXPECT_TRUE(log.contains("Resume: job " + job.id.uuidString() + ", latest completed pass: cloudEnhance"));
  EXPECT_FALSE(log.contains("Pipeline completed"));  // a resumed run writes no ending line

  // Everything recorded: nothing to render.
  const auto nothing = outline(resume(rig, rig.onlyJob(video), video).collect());
  EXPECT_EQ(Strings(nothing.end() - 3, nothing.end()), (Strings{"started:render", "completed:render", "done"}));
  EXPECT_EQ(rig.renderer->clipCalls.size(), callsBefore + 3);

  // Two of three recorded: one clip, index 2 of 3 in clipProcessing, 0 of 1 in clipRendered.
  PipelineJob partial = rig.onlyJob(video);
  partial.completedClipIds.resize(2);
  const auto one = outline(resume(rig, partial, video).collect());
  EXPECT_EQ(Strings(one.end() - 5, one.end()), (Strings{"started:render", "clip:2/3", "rendered:0/1:ok", "completed:render", "done"}));
}

// A checkpoint that is outdated or unreadable stops the scan there: its pass and every later one
// run again; a current checkpoint that does not decode fails the run without running its pass.
TEST_F(OrchestratorResume, TheScanStopsAtTheFirstCheckpointThatIsNotCurrent) {
  OrchestratorRig rig;
  LibraryVideo video;
  const PipelineJob job = finishedRun(rig, video);
  const fs::path folder = rig.artifacts.directory(video.id);

  rewrite(folder / "pass3_candidates.json", [](Json& j) { j["schemaVersion"] = 12; });
  EXPECT_EQ(PipelineOrchestrator::latestCompletedPass(video.id, rig.artifacts), PassType::transcribe);
  const auto events = outline(resume(rig, job, video).collect());
  EXPECT_EQ(Strings(events.begin(), events.begin() + 6),
            (Strings{"skipped:ingest:Checkpoint artifact exists", "skipped:transcribe:Checkpoint artifact exists", "credits:3",
                     "started:discover", "found:3", "completed:discover"}));
  EXPECT_NE(std::find(events.begin(), events.end(), "started:evaluate"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "started:cloudEnhance"), events.end());
  EXPECT_EQ(events.back(), "done");

  // The scan, file by file: text or fractional versions and non-object documents count as missing.
  const struct {
    const char* file;
    Json schemaVersion;
    std::optional<PassType> latest;
  } cases[] = {
      {"pass2_transcript.json", "3", PassType::ingest},
      {"pass2_transcript.json", 3.5, PassType::ingest},
      {"pass4_evaluated.json", 4, PassType::discover},
      {"pass5_cloud_enhanced.json", 10, PassType::evaluate},
      {"pass1_metadata.json", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string original = platform::files::readFile(folder / c.file);
    rewrite(folder / c.file, [&](Json& j) {
      if (c.schemaVersion.is_null()) j = Json::array();
      else j["schemaVersion"] = c.schemaVersion;
    });
    EXPECT_EQ(PipelineOrchestrator::latestCompletedPass(video.id, rig.artifacts), c.latest) << c.file;
    platform::files::writeFileAtomically(folder / c.file, original);
  }
  EXPECT_EQ(PipelineOrchestrator::latestCompletedPass(video.id, rig.artifacts), PassType::cloudEnhance);

  // A current transcript whose segments do not decode: the run fails, Transcribe is not run.
  const int transcriptions = rig.transcriptions;
  rewrite(folder / "pass2_transcript.json", [](Json& j) { j["segments"] = Json::array({Json{{"text", 3}}}); });
  const auto failed = resume(rig, rig.onlyJob(video), video).collect();
  ASSERT_TRUE(isFailed(failed.back()));
  EXPECT_EQ(rig.transcriptions, transcriptions);
  EXPECT_EQ(rig.jobRow(job.id).status, "failed");
  EXPECT_EQ(rig.jobRow(job.id).currentPass, "transcribe");
}

// A final clip whose stored id is not UUID text is damaged data: the run fails with
// corruptedData before the Render step persists or renders anything, instead of carrying the
// clip on under a made-up id (a new one on every run) that no checkpoint, row or file knows.
TEST_F(OrchestratorResume, AStoredClipIdThatDoesNotParseFailsTheRun) {
  OrchestratorRig rig;
  LibraryVideo video;
  PipelineJob job = finishedRun(rig, video);
  const fs::path folder = rig.artifacts.directory(video.id);
  std::set<std::string> rowsBefore;
  for (const auto& r : rig.candidateRows(video)) rowsBefore.insert(r.id);
  const auto rendersBefore = rig.filesOf(video, "render_");
  const auto callsBefore = rig.renderer->clipCalls.size();

  rewrite(folder / "pass5_cloud_enhanced.json", [](Json& j) { j["enhancedCandidates"][0]["clipId"] = "clip-one"; });
  job.completedClipIds.clear();  // a restyle: every clip would render again
  const auto events = resume(rig, job, video).collect();
  ASSERT_FALSE(events.empty());
  const auto error = testing::failure<PipelineError>(events);
  ASSERT_TRUE(error.has_value()) << outline(events).back();
  EXPECT_EQ(error->kind(), PipelineError::Kind::corruptedData);
  EXPECT_NE(error->text().find("clip-one"), std::string::npos) << error->text();
  EXPECT_EQ(rig.jobRow(job.id).status, "failed");
  EXPECT_EQ(rig.renderer->clipCalls.size(), callsBefore);
  std::set<std::string> rowsAfter;
  for (const auto& r : rig.candidateRows(video)) rowsAfter.insert(r.id);
  EXPECT_EQ(rowsAfter, rowsBefore);
  EXPECT_EQ(rig.filesOf(video, "render_"), rendersBefore);
}

// The transcript replayed from its checkpoint decides the captions' and the renderer's language,
// whatever the option says.
TEST_F(OrchestratorResume, TheReplayedTranscriptDecidesTheLanguage) {
  OrchestratorRig rig;
  LibraryVideo video;
  PipelineJob job = finishedRun(rig, video);
  job.completedClipIds.clear();
  const auto callsBefore = rig.renderer->clipCalls.size();
  EXPECT_EQ(outline(resume(rig, job, video, ContentLanguage::japanese).collect()).back(), "done");
  auto lock = rig.renderer->lock();
  ASSERT_EQ(rig.renderer->clipCalls.size(), callsBefore + 3);
  for (std::size_t i = callsBefore; i < rig.renderer->clipCalls.size(); ++i) {
    EXPECT_EQ(rig.renderer->clipCalls[i].candidate.captionLanguage, ContentLanguage::english);
  }
}

// A run paused before the enhancement and resumed without a cloud service: the enhancement is
// skipped and the video keeps Evaluate's clips (as localBasic) with their crop tracks, instead of
// losing every candidate while reporting success.
TEST_F(OrchestratorResume, ASkippedEnhancementKeepsEvaluatesClips) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  const auto hold = rig.holds.at(startedAt(PassType::evaluate), false);
  auto stream = rig.process(video);
  rig.holds.waitReached(hold);
  rig.orchestrator->pause(video.id);
  rig.holds.release(hold);
  EXPECT_EQ(outline(stream.collect()).back(), "paused");
  const PipelineJob job = rig.onlyJob(video);
  EXPECT_EQ(job.currentPass, PassType::cloudEnhance);

  rig.mlEngine->service = nullptr;
  const auto events = outline(resume(rig, job, video).collect());
  EXPECT_NE(std::find(events.begin(), events.end(), "skipped:cloudEnhance:LLM service unavailable"), events.end());
  EXPECT_EQ(events.back(), "done");
  const auto rows = rig.candidateRows(video);
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> ids;
  for (const auto& r : rows) {
    EXPECT_EQ(r.source, "localBasic");
    EXPECT_EQ(r.stage, "rendered");
    ids.insert(r.id);
  }
  EXPECT_EQ(ids, discoveredIds(rig, video));
  EXPECT_EQ(rig.filesOf(video, "crop_track_").size(), 3u);
  EXPECT_FALSE(rig.artifacts.exists("pass5_cloud_enhanced.json", video.id));
}

// A new analysis of a finished video that stops after Discover: Evaluate's and the enhancement's
// checkpoints of the earlier run are gone with the earlier clips, so the resume evaluates and
// enhances the new clips instead of rendering clips whose ids no longer exist.
TEST_F(OrchestratorResume, ANewChainNeverPicksUpAnOlderRunsLaterCheckpoints) {
  OrchestratorRig rig;
  LibraryVideo video;
  finishedRun(rig, video);
  const auto oldIds = discoveredIds(rig, video);

  const auto hold = rig.holds.at(startedAt(PassType::discover), false);
  auto stream = rig.process(video);
  rig.holds.waitReached(hold);
  rig.orchestrator->pause(video.id);
  rig.holds.release(hold);
  EXPECT_EQ(outline(stream.collect()).back(), "paused");
  EXPECT_FALSE(rig.artifacts.exists("pass4_evaluated.json", video.id));
  EXPECT_FALSE(rig.artifacts.exists("pass5_cloud_enhanced.json", video.id));
  const auto newIds = discoveredIds(rig, video);
  for (const auto& id : newIds) EXPECT_FALSE(oldIds.contains(id));

  PipelineJob job;
  for (const auto& j : rig.jobsOf(video)) {
    if (j.status == JobStatus::paused) job = j;
  }
  const auto events = outline(resume(rig, job, video).collect());
  EXPECT_EQ(Strings(events.begin(), events.begin() + 4),
            (Strings{"skipped:ingest:Checkpoint artifact exists", "skipped:transcribe:Checkpoint artifact exists",
                     "skipped:discover:Checkpoint artifact exists", "started:evaluate"}));
  EXPECT_EQ(events.back(), "done");
  std::set<std::string> rows;
  for (const auto& r : rig.candidateRows(video)) rows.insert(r.id);
  EXPECT_EQ(rows, newIds);
  std::set<std::string> tracks;
  for (const auto& name : rig.filesOf(video, "crop_track_")) tracks.insert(name.substr(11, 36));
  EXPECT_EQ(tracks, newIds);
}

// An Evaluate checkpoint with far more clips than the target and no enhancement checkpoint: only
// the clips that can make the final list are sent to the cloud (before, every clip was, in one
// request per two clips), and the final clips are the ones the merge keeps from a full
// enhancement: best score first, then earliest start, ties in Evaluate's order.
TEST_F(OrchestratorResume, OnlyClipsWithinTheTargetAreEnhanced) {
  OrchestratorRig rig;
  LibraryVideo video;
  PipelineJob job = finishedRun(rig, video);
  auto evaluated = rig.artifacts.read<EvaluatePass::Output>("pass4_evaluated.json", video.id);
  const auto originals = evaluated.evaluatedCandidates;
  ASSERT_FALSE(originals.empty());
  std::vector<EvaluatePass::EvaluatedCandidate> many;
  for (int i = 0; i < 2000; ++i) {
    auto c = originals[static_cast<std::size_t>(i) % originals.size()];
    c.clipId = Uuid::random().uuidString();
    c.qualityScore = i % 50;
    c.startSeconds = originals.front().startSeconds;
    c.endSeconds = originals.front().endSeconds;
    many.push_back(std::move(c));
  }
  many[1500].qualityScore = 90;  // first despite coming late
  many[300].qualityScore = 80;   // equal score and start: Evaluate's order decides
  many[700].qualityScore = 80;
  many[900].qualityScore = 80;   // fourth: never enhanced
  many[1900].qualityScore = 80;
  many[1900].startSeconds -= 0.5;  // an earlier start wins the tie on score
  evaluated.evaluatedCandidates = many;
  rig.artifacts.write(evaluated, "pass4_evaluated.json", video.id);
  rig.artifacts.remove("pass5_cloud_enhanced.json", video.id);
  const Strings expected{many[1500].clipId, many[1900].clipId, many[300].clipId};

  job.completedClipIds.clear();
  const int requestsBefore = rig.service->hookRequests();
  const auto events = outline(resume(rig, job, video).collect());
  EXPECT_EQ(events.back(), "done");
  EXPECT_EQ(rig.service->hookRequests() - requestsBefore, 2);  // 3 clips: chunks of 2 and 1
  Strings enhanced;
  for (const auto& e : rig.artifacts.read<CloudEnhancePass::Output>("pass5_cloud_enhanced.json", video.id).enhancedCandidates)
    enhanced.push_back(e.clipId);
  EXPECT_EQ(enhanced, expected);
  std::set<std::string> rows;
  for (const auto& r : rig.candidateRows(video)) rows.insert(r.id);
  EXPECT_EQ(rows, std::set<std::string>(expected.begin(), expected.end()));

  // The cut keeps exactly the merge's first places, whatever the target.
  for (const std::int64_t target : {0, 1, 3, 4, 2000, 5000}) {
    std::optional<CloudEnhancePass::Output> full = CloudEnhancePass::Output{};
    std::optional<CloudEnhancePass::Output> cut = CloudEnhancePass::Output{};
    auto enhance = [](const std::vector<EvaluatePass::EvaluatedCandidate>& from, CloudEnhancePass::Output& into) {
      for (const auto& c : from)
        into.enhancedCandidates.push_back({c.clipId, c.startSeconds, c.endSeconds, c.qualityScore, c.integrityRisk, c.defects, {}, std::nullopt});
    };
    enhance(many, *full);
    enhance(PipelineOrchestrator::clipsWithinTarget(many, target), *cut);
    EXPECT_EQ(PipelineOrchestrator::mergeEnhancedCandidates(many, cut, target),
              PipelineOrchestrator::mergeEnhancedCandidates(many, full, target))
        << "target " << target;
  }
}

// A cloud error that left one clip without taglines: the application's resume leaves it so;
// the retrying resume asks the service again for that clip alone (no scan), renders it again
// and, once its file has the tagline, stores it in the checkpoint (a failed render leaves it to
// the next retry); once it has them, a further retry asks and renders nothing.
TEST_F(OrchestratorResume, ARetryAsksAgainOnlyForTheClipsACloudErrorLeftBare) {
  OrchestratorRig rig;
  std::mutex mutex;
  std::vector<std::vector<std::string>> asked;
  bool failing = true;
  rig.service->onHooks = [&](const std::vector<LLMHookInput>& inputs) {
    std::vector<std::string> ids;
    for (const auto& i : inputs) ids.push_back(i.clipId);
    std::lock_guard lock(mutex);
    asked.push_back(ids);
    // The first run's request for the lone third clip fails, its retry too.
    if (failing && inputs.size() == 1) throw std::runtime_error("HTTP 500");
    std::vector<LLMHookResult> out;
    for (const auto& i : inputs) out.push_back(LLMHookResult{i.clipId, {Tagline{"Hook for " + i.clipId, false}}, std::nullopt, std::nullopt});
    return out;
  };
  const LibraryVideo video = rig.addVideo();
  const auto first = rig.process(video).collect();
  EXPECT_EQ(outline(first).back(), "done");
  const auto checkpoint = rig.artifacts.read<CloudEnhancePass::Output>("pass5_cloud_enhanced.json", video.id);
  const auto bare = CloudEnhancePass::unenhancedClips(checkpoint);
  ASSERT_EQ(bare.size(), 1u);
  const PipelineJob job = rig.onlyJob(video);
  ASSERT_EQ(job.status, JobStatus::completed);
  const auto scans = rig.service->curate->calls().scans.size();
  auto askedSoFar = [&] {
    std::lock_guard lock(mutex);
    return asked.size();
  };

  // The application's resume replays the checkpoint as it stands.
  const std::size_t requestsBefore = askedSoFar();
  EXPECT_EQ(outline(resume(rig, rig.onlyJob(video), video).collect())[4], "skipped:cloudEnhance:Checkpoint artifact exists");
  EXPECT_EQ(askedSoFar(), requestsBefore);

  // A retried clip whose render fails keeps its old file, so the checkpoint keeps it bare for
  // the next retry.
  failing = false;
  rig.renderer->beforeRender = [&](const RenderCandidate& c, const fs::path&) {
    if (c.clipId.uuidString() == bare[0]) throw std::runtime_error("disk full");
  };
  const auto unrendered = outline(rig.orchestrator->resumeRetryingEnhancement(rig.onlyJob(video), video, rig.options(3), RenderOptions{}).collect());
  EXPECT_EQ(unrendered.back(), "failed:" + PipelineError::allClipsRenderFailed().localizedDescription());
  EXPECT_EQ(CloudEnhancePass::unenhancedClips(rig.artifacts.read<CloudEnhancePass::Output>("pass5_cloud_enhanced.json", video.id)), bare);
  rig.renderer->beforeRender = nullptr;

  const std::size_t retriesBefore = askedSoFar();
  const std::size_t renderedBefore = rig.renderer->clipCalls.size();
  const auto events = outline(rig.orchestrator->resumeRetryingEnhancement(rig.onlyJob(video), video, rig.options(3), RenderOptions{}).collect());
  const Strings expected{"skipped:ingest:Checkpoint artifact exists",   "skipped:transcribe:Checkpoint artifact exists",
                         "skipped:discover:Checkpoint artifact exists", "skipped:evaluate:Checkpoint artifact exists",
                         "started:cloudEnhance",                        "completed:cloudEnhance",
                         "started:render",                              "clip:2/3",
                         "rendered:0/1:ok",                             "completed:render",
                         "done"};
  EXPECT_EQ(events, expected);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(asked.size(), retriesBefore + 1);
    EXPECT_EQ(asked.back(), bare);
    EXPECT_EQ(asked[requestsBefore], bare);
  }
  EXPECT_EQ(rig.service->curate->calls().scans.size(), scans) << "the retry scanned again";

  const auto after = rig.artifacts.read<CloudEnhancePass::Output>("pass5_cloud_enhanced.json", video.id);
  EXPECT_TRUE(CloudEnhancePass::unenhancedClips(after).empty());
  ASSERT_EQ(after.enhancedCandidates.size(), checkpoint.enhancedCandidates.size());
  for (std::size_t i = 0; i < after.enhancedCandidates.size(); ++i) {
    if (after.enhancedCandidates[i].clipId == bare[0]) continue;
    EXPECT_EQ(after.enhancedCandidates[i], checkpoint.enhancedCandidates[i]) << "a clip that had its taglines changed";
  }
  ASSERT_EQ(rig.renderer->clipCalls.size(), renderedBefore + 1);
  const RenderCandidate& rendered = rig.renderer->clipCalls.back().candidate;
  EXPECT_EQ(rendered.clipId.uuidString(), bare[0]);
  ASSERT_EQ(rendered.taglines.size(), 1u);
  EXPECT_EQ(rendered.taglines[0].text, "Hook for " + bare[0]);
  for (const auto& row : rig.candidateRows(video)) {
    EXPECT_EQ(row.source, "llmEnhanced");
    if (row.id == bare[0]) {
      EXPECT_NE(row.taglinesJson.value_or("[]"), "[]");
    }
  }
  EXPECT_EQ(rig.onlyJob(video).status, JobStatus::completed);

  const auto again = outline(rig.orchestrator->resumeRetryingEnhancement(rig.onlyJob(video), video, rig.options(3), RenderOptions{}).collect());
  EXPECT_EQ(again[4], "skipped:cloudEnhance:Checkpoint artifact exists");
  EXPECT_EQ(again.back(), "done");
  EXPECT_EQ(askedSoFar(), retriesBefore + 1);
  EXPECT_EQ(rig.renderer->clipCalls.size(), renderedBefore + 1);
}

// A resume whose job row is gone fails with jobNotFound; one for another video while a run
// holds the orchestrator is refused as busy and leaves its job alone.
TEST_F(OrchestratorResume, RefusalsAndAMissingJob) {
  OrchestratorRig rig;
  LibraryVideo video;
  const PipelineJob job = finishedRun(rig, video);
  PipelineJob ghost = job;
  ghost.id = JobID::random();
  const auto missing = resume(rig, ghost, video).collect();
  ASSERT_EQ(testing::terminalCount(missing), 1);
  EXPECT_EQ(testing::failure<PipelineError>(missing)->kind(), PipelineError::Kind::jobNotFound);
  EXPECT_EQ(rig.orchestrator->slot(), PipelineOrchestrator::Slot{});

  const LibraryVideo other = rig.addVideo();
  const auto hold = rig.holds.at(startedAt(PassType::ingest), false);
  auto running = rig.process(other);
  rig.holds.waitReached(hold);
  const auto busy = resume(rig, job, video).collect();
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(testing::failure<PipelineError>(busy)->videoId(), other.id);
  EXPECT_EQ(rig.jobRow(job.id).status, "completed");
  rig.holds.release(hold);
  EXPECT_EQ(outline(running.collect()).back(), "done");
}

}  // namespace
}  // namespace kelvara
