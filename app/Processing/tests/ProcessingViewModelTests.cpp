// The processing view model over a real orchestrator: real passes on a fixture video, a real
// SQLite file and artifact folder, scripted speech and cloud peers (the orchestrator rig), and
// holds that stop a run at a chosen event so the screen can pause, leave or be refused meanwhile.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "PipelineKit/tests/OrchestratorRig.h"
#include "Platform/Files/Files.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Foundation/AppServices.h"
#include "app/Processing/ProcessingViewModel.h"
#include "tests/support/qt/EventLoopWait.h"

// A statically linked QML plugin has to be imported by the executable, or the engine cannot find
// the module that the last test imports by name.
Q_IMPORT_QML_PLUGIN(Kelvara_ProcessingPlugin)

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;
using Settings = ProcessingViewModel::RunSettings;
using Recovery = ProcessingViewModel::LanguageRecovery;

// The usual choice for these tests. Three clips match the "of 3" texts expected below, and the
// language is marked as confirmed.
Settings threeClips() {
  Settings s;
  s.clipCount = 3;
  s.maxClipDurationSeconds = 90;
  s.language = ContentLanguage::english;
  s.languageConfirmed = true;
  return s;
}

// Tells when waiting can stop, which is wider than the model's own ended(): a paused run counts
// here, although ended() stays false for it.
bool isEnded(const ProcessingViewModel& vm) {
  const auto s = vm.status();
  return s == JobStatus::completed || s == JobStatus::degraded || s == JobStatus::failed || s == JobStatus::paused;
}

// One screen over one rig: the model, what it posted and every detail text and bar value it
// showed, in order.
struct Screen {
  // Declared first because the services below are built from it. Members are destroyed in reverse
  // order, so the rig also outlives the model that works on it.
  OrchestratorRig rig;
  ServiceHandles services = [this] {
    ServiceHandles h;
    h.database = rig.database;
    h.jobStore = rig.jobStore;
    h.artifactStore = std::make_shared<const ArtifactStore>(rig.artifacts);
    // The rig keeps ownership of the orchestrator. The empty deleter lets the handles share the
    // pointer without destroying it a second time, and it is valid only as long as the rig lives.
    h.pipelineOrchestrator = std::shared_ptr<PipelineOrchestrator>(rig.orchestrator.get(), [](PipelineOrchestrator*) {});
    return h;
  }();
  // Held by pointer so that a test can destroy the model early, as when the screen goes away
  // during a run.
  std::unique_ptr<ProcessingViewModel> vm = std::make_unique<ProcessingViewModel>();
  std::vector<std::string> details;
  std::vector<double> bar;
  std::vector<VideoID> completions;
  QMetaObject::Connection posted;

  Screen() { attach(*vm); }
  // The connection has no receiver object that would end it, and its handler writes into this
  // struct. The notification center is shared beyond one test, so a handler left behind would
  // write into a destroyed screen.
  ~Screen() { QObject::disconnect(posted); }

  // Gives a model its services and records what it shows. It can be called again for a second
  // model: texts and bar values go on in the same lists, while the completion handler is replaced.
  void attach(ProcessingViewModel& model) {
    model.setServices(services);
    QObject::connect(&model, &ProcessingViewModel::statusDetailChanged, &model,
                     [this, &model] { details.push_back(model.statusDetail().value_or("")); });
    QObject::connect(&model, &ProcessingViewModel::overallDisplayProgressChanged, &model,
                     [this, &model] { bar.push_back(model.overallDisplayProgress()); });
    // Without this, attaching a second model would leave two handlers, and each completion would
    // be counted twice.
    QObject::disconnect(posted);
    posted = QObject::connect(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted,
                              [this](const QString& name, const QVariant&, const QVariantMap& info) {
                                if (name != app_notification::pipelineCompleted) return;
                                if (const auto id = app_notification::videoId(info)) completions.push_back(*id);
                              });
  }
  bool saw(const std::string& detail) const { return std::find(details.begin(), details.end(), detail) != details.end(); }
  // Watches only the screen's own model and also returns on paused. Tests with a second model, or
  // with a run that starts from paused, wait for the exact status instead.
  bool waitEnded(int ms = 60000) { return waitUntil([&] { return isEnded(*vm); }, ms); }
  // Reads the column directly, so the test sees what was stored and not what a model remembers.
  std::optional<std::string> storedLanguage(const LibraryVideo& v) {
    return rig.database->read([&](platform::Database& db) {
      return db.fetchValue<std::string>("SELECT content_language FROM library_videos WHERE id = ?", {v.id.uuidString()});
    });
  }
  /// Runs a whole analysis of a fresh video straight through the orchestrator.
  LibraryVideo analysed() {
    // The view model takes no part in this run, so the tests that expect one completion afterwards
    // count only their own. Waiting for idle means the caller starts with the orchestrator free.
    // The video returned is the value from before the run.
    const LibraryVideo v = rig.addVideo();
    auto events = rig.process(v).collect();
    EXPECT_TRUE(std::holds_alternative<progress::Completed>(events.back())) << describe(events.back());
    rig.orchestrator->waitForIdle();
    return v;
  }
};

// ---- A run from start to end -------------------------------------------------------------------

TEST(ProcessingRun, AStartedAnalysisReachesCompletedWithItsTextsAndARisingBar) {
  Screen screen;
  LibraryVideo v = screen.rig.addVideo();
  v.contentLanguage = ContentLanguage::japanese;  // the row says japanese; the screen chose english
  screen.rig.database->write([&](platform::Database& db) {
    db.execute("UPDATE library_videos SET content_language = 'japanese' WHERE id = ?", {v.id.uuidString()});
  });

  screen.vm->startProcessing(v, threeClips());
  // Checked before any waiting: the screen must show a running state at once, not only when the
  // first event arrives.
  EXPECT_EQ(screen.vm->status(), JobStatus::running);
  EXPECT_TRUE(screen.vm->ticking());
  ASSERT_TRUE(screen.waitEnded());

  EXPECT_EQ(screen.vm->status(), JobStatus::completed);
  EXPECT_EQ(screen.vm->statusDetail(), "Processing complete");
  EXPECT_TRUE(screen.saw("Building clip 1 of 3"));
  EXPECT_TRUE(screen.saw("Building clip 3 of 3"));
  EXPECT_EQ(screen.vm->candidateCount(), 3);
  EXPECT_EQ(screen.vm->estimatedCredits(), 3);
  ASSERT_TRUE(screen.vm->clipProgress().has_value());
  EXPECT_EQ(screen.vm->clipProgress()->current, 3);
  EXPECT_EQ(screen.vm->clipProgress()->total, 3);
  EXPECT_EQ(screen.vm->currentPass(), PassType::render);
  EXPECT_EQ(screen.vm->overallDisplayProgress(), 1.0);
  EXPECT_TRUE(screen.vm->finishing());
  EXPECT_FALSE(screen.vm->ticking());
  EXPECT_EQ(screen.storedLanguage(v), "english") << "the chosen language is written before the run";

  ASSERT_GE(screen.bar.size(), 6u) << "the bar moves through the passes, not in one jump";
  // Equal neighbours are allowed; only a step back would fail.
  EXPECT_TRUE(std::is_sorted(screen.bar.begin(), screen.bar.end())) << "the bar never goes back";
  EXPECT_EQ(screen.completions, std::vector<VideoID>{v.id});

  // The elapsed time is fixed at the end.
  const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
  // Both readings lie in the future and an hour apart, so a clock that still ran would give two
  // different values.
  EXPECT_EQ(screen.vm->elapsedTime(later), screen.vm->elapsedTime(later + std::chrono::hours(1)));
  EXPECT_FALSE(screen.vm->remainingTime(later).has_value());
}

TEST(ProcessingRun, AFailedRunShowsTheErrorStopsTheClockAndOffersAnotherLanguage) {
  Screen screen;
  screen.rig.transcript.clear();  // the speech engine hears nothing
  const LibraryVideo v = screen.rig.addVideo();
  screen.vm->startProcessing(v, threeClips());
  ASSERT_TRUE(screen.waitEnded());

  EXPECT_EQ(screen.vm->status(), JobStatus::failed);
  EXPECT_EQ(screen.vm->statusDetail(), PipelineError::noSpeechDetected().localizedDescription());
  // Nothing was detected, so the offer comes from the chosen language alone: english leads to
  // chinese. The table of recovery offers further down covers the other pairs.
  EXPECT_EQ(screen.vm->languageRecovery(), (Recovery{ContentLanguage::english, ContentLanguage::chinese}));
  EXPECT_TRUE(screen.vm->ended());
  EXPECT_FALSE(screen.vm->ticking());
  EXPECT_LT(screen.vm->overallDisplayProgress(), 1.0) << "the bar stays where the run stopped";
  EXPECT_TRUE(screen.completions.empty());

  screen.vm->clearLanguageRecovery();
  EXPECT_FALSE(screen.vm->languageRecovery().has_value());
}

TEST(ProcessingRun, ARunRefusedBecauseAnotherVideoIsBusyFailsWithTheRefusal) {
  Screen screen;
  const LibraryVideo busy = screen.rig.addVideo();
  // Holding the first video at the start of its transcribe pass keeps the orchestrator occupied
  // for as long as the test needs, so the refusal does not depend on timing.
  const auto hold = screen.rig.holds.at(startedAt(PassType::transcribe));
  auto other = screen.rig.process(busy);
  ASSERT_TRUE(waitUntil([&] { return screen.rig.holds.isReached(hold); }, 60000)) << "hold never reached";

  const LibraryVideo v = screen.rig.addVideo();
  screen.vm->startProcessing(v, threeClips());
  ASSERT_TRUE(screen.waitEnded());
  EXPECT_EQ(screen.vm->status(), JobStatus::failed);
  EXPECT_EQ(screen.vm->statusDetail(), PipelineError::busy(busy.id).localizedDescription());
  // A refusal says nothing about the spoken language, so no other language is offered.
  EXPECT_FALSE(screen.vm->languageRecovery().has_value());
  EXPECT_TRUE(screen.vm->ended());
  // Released only after the checks, since the refusal needs the other run to be in progress. The
  // held run can then go on.
  screen.rig.holds.release(hold);
}

// ---- Pause and resume ------------------------------------------------------------------------

TEST(ProcessingRun, PauseStopsAtTheNextCheckpointAndResumeFinishesFromThere) {
  Screen screen;
  const LibraryVideo v = screen.rig.addVideo();
  // The run stands still at the start of discover while the pause is requested. That makes the
  // short pausing state visible before a checkpoint turns it into paused.
  const auto hold = screen.rig.holds.at(startedAt(PassType::discover), /*releaseOnCancel*/ false);
  screen.vm->startProcessing(v, threeClips());
  ASSERT_TRUE(waitUntil([&] { return screen.rig.holds.isReached(hold); }, 60000)) << "hold never reached";

  screen.vm->pause();
  EXPECT_EQ(screen.vm->status(), JobStatus::pausing);
  EXPECT_EQ(screen.vm->statusDetail(), "Pausing at next checkpoint...");
  // The request must have reached the orchestrator before the hold is released. Otherwise the run
  // could pass the checkpoint without knowing of the pause.
  ASSERT_TRUE(waitUntil([&] { return screen.rig.orchestrator->slot().pausingVideoId == v.id; }));
  screen.rig.holds.release(hold);
  ASSERT_TRUE(screen.waitEnded());
  EXPECT_EQ(screen.vm->status(), JobStatus::paused);
  EXPECT_EQ(screen.vm->statusDetail(), "Paused");
  EXPECT_FALSE(screen.vm->ended()) << "a paused run has not ended";
  ASSERT_EQ(screen.rig.onlyJob(v).status, JobStatus::paused);

  // Taken while paused and compared right after the resume, before any new event is handled, so a
  // bar that was reset to zero for a moment would be caught.
  const double before = screen.vm->overallDisplayProgress();
  const auto passBefore = screen.vm->currentPass();
  EXPECT_GT(before, 0.0);
  screen.vm->resume(v, threeClips());
  EXPECT_EQ(screen.vm->overallDisplayProgress(), before) << "a resumed run's bar continues where it stopped";
  EXPECT_EQ(screen.vm->currentPass(), passBefore);
  // Waits for completed itself, because waitEnded would also accept paused, the state this run is
  // just leaving.
  ASSERT_TRUE(waitUntil([&] { return screen.vm->status() == JobStatus::completed; }, 60000))
      << screen.vm->statusDetail().value_or("");
  EXPECT_EQ(screen.vm->overallDisplayProgress(), 1.0);
  EXPECT_EQ(screen.completions, std::vector<VideoID>{v.id});
}

TEST(ProcessingRun, AResumeRendersWithTheLookTheRunRecordedNotTheScreensDefaults) {
  Screen screen;
  const LibraryVideo v = screen.rig.addVideo();
  Settings chosen = threeClips();
  chosen.captionStyle = CaptionStylePreset::karaokePerWord;
  chosen.taglineCardStyle = TaglineCardStylePreset::glassOutlined;
  chosen.watermarkText = "@me";
  chosen.captionFontScale = 1.25;
  // Stopped inside the Render pass (a pause would wait for its end): the job is left paused with
  // the chosen look recorded.
  const auto hold = screen.rig.holds.at(clipStarting(1));
  screen.vm->startProcessing(v, chosen);
  ASSERT_TRUE(waitUntil([&] { return screen.rig.holds.isReached(hold); }, 60000)) << "hold never reached";
  // The model lets go first and the run is cancelled afterwards, so the screen does not follow the
  // cancellation. No release by hand is needed here, as the cancel ends the held run.
  screen.vm->stop();
  screen.rig.orchestrator->cancel(v.id);
  ASSERT_EQ(screen.rig.onlyJob(v).status, JobStatus::paused);

  // After a relaunch the screen holds its defaults.
  auto fresh = std::make_unique<ProcessingViewModel>();
  screen.attach(*fresh);
  // Default settings are passed on purpose. If the resume used them, the recorded look read below
  // would have lost the karaoke style and the watermark.
  fresh->resume(v, Settings{});
  ASSERT_TRUE(waitUntil([&] { return fresh->status() == JobStatus::completed; }, 60000))
      << fresh->statusDetail().value_or("");
  const auto look = screen.rig.artifacts.read<RenderSettings>(ArtifactStore::FileName::renderSettings, v.id);
  EXPECT_EQ(look.captionStyle, CaptionStylePreset::karaokePerWord);
  EXPECT_EQ(look.taglineCardStyle, TaglineCardStylePreset::glassOutlined);
  EXPECT_EQ(look.watermarkText, "@me");
  EXPECT_EQ(look.captionFontScale, 1.25);
}

// ---- Restyle ---------------------------------------------------------------------------------

TEST(ProcessingRestyle, RendersEveryClipAgainAndClearsTheOldEdits) {
  Screen screen;
  const LibraryVideo v = screen.analysed();
  // The content does not matter, only that the file exists, so that its removal can be seen after
  // the restyle.
  screen.rig.artifacts.writeJson(platform::Json::object(), ArtifactStore::FileName::clipEdits, v.id);
  // Kept from before the restyle: an unchanged value at the end shows that speech was not
  // transcribed again.
  const auto transcriptions = screen.rig.transcriptions;

  Settings look = threeClips();
  look.captionStyle = CaptionStylePreset::phraseBlock;
  look.taglineFontScale = 1.5;
  look.maxClipDurationSeconds = 300;  // not a restyle's business
  screen.vm->restyle(v, look);
  ASSERT_TRUE(waitUntil([&] { return screen.vm->status() == JobStatus::completed; }, 60000))
      << screen.vm->statusDetail().value_or("");

  EXPECT_FALSE(screen.rig.artifacts.exists(ArtifactStore::FileName::clipEdits, v.id));
  // The recorded settings share the "render_" prefix with the clips, which makes 3 + 1 = 4 files.
  // Clips left over from the first run would raise the number.
  EXPECT_EQ(screen.rig.filesOf(v, "render_").size(), 4u) << "three clips and the recorded look";
  const auto settings = screen.rig.artifacts.read<RenderSettings>(ArtifactStore::FileName::renderSettings, v.id);
  EXPECT_EQ(settings.captionStyle, CaptionStylePreset::phraseBlock);
  EXPECT_EQ(settings.taglineCardFontScale, 1.5);
  EXPECT_EQ(screen.rig.transcriptions, transcriptions) << "only the Render pass ran";
  // A restyle has a single pass, so that one segment makes up the whole bar.
  EXPECT_EQ(screen.vm->estimate().segments().size(), 1u);
  EXPECT_TRUE(screen.saw("Building clip 1 of 3"));
  EXPECT_EQ(screen.completions, std::vector<VideoID>{v.id});
}

TEST(ProcessingRestyle, ARefusedRestyleKeepsTheOldClipsAndEdits) {
  Screen screen;
  const LibraryVideo v = screen.analysed();
  screen.rig.artifacts.writeJson(platform::Json::object(), ArtifactStore::FileName::clipEdits, v.id);
  const auto clipsBefore = screen.rig.filesOf(v, "render_");
  // Guards the comparison below: two empty lists would be equal and prove nothing about kept
  // clips.
  ASSERT_FALSE(clipsBefore.empty());

  const LibraryVideo busy = screen.rig.addVideo();
  const auto hold = screen.rig.holds.at(startedAt(PassType::transcribe));
  auto other = screen.rig.process(busy);
  ASSERT_TRUE(waitUntil([&] { return screen.rig.holds.isReached(hold); }, 60000)) << "hold never reached";

  // The old files may go only once the new run is accepted. Clearing them before the refusal would
  // leave the video with neither old nor new clips.
  screen.vm->restyle(v, threeClips());
  ASSERT_TRUE(screen.waitEnded());
  EXPECT_EQ(screen.vm->status(), JobStatus::failed);
  EXPECT_EQ(screen.vm->statusDetail(), PipelineError::busy(busy.id).localizedDescription());
  EXPECT_EQ(screen.rig.filesOf(v, "render_"), clipsBefore);
  EXPECT_TRUE(screen.rig.artifacts.exists(ArtifactStore::FileName::clipEdits, v.id));
  // Files on disk are not enough, because the stored rows must still point to them. A cleared path
  // or a path to a removed file would fail here.
  for (const auto& row : screen.rig.candidateRows(v)) {
    ASSERT_TRUE(row.renderPath.has_value());
    EXPECT_TRUE(fs::exists(*row.renderPath)) << *row.renderPath;
  }
  screen.rig.holds.release(hold);
}

TEST(ProcessingRestyle, NothingToRestyleFailsWithItsTextAndStopsTheTimer) {
  struct Case {
    const char* name;
    std::optional<JobStatus> job;  // the video's only job
    std::int64_t clipCount;
    const char* detail;
  };
  // Two conditions are checked: the video needs a completed or degraded job, and the settings must
  // ask for at least one clip. Failed and paused jobs count as unfinished even with three clips,
  // and a finished job with zero clips gets the other text.
  const std::vector<Case> cases{
      {"no job", std::nullopt, 3, "No finished analysis to restyle. Run Analyze first."},
      {"failed job", JobStatus::failed, 3, "No finished analysis to restyle. Run Analyze first."},
      {"paused job", JobStatus::paused, 3, "No finished analysis to restyle. Run Analyze first."},
      {"no clips", JobStatus::completed, 0, "No rendered clips to restyle."},
      {"no clips of a degraded job", JobStatus::degraded, 0, "No rendered clips to restyle."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen for each case brings its own rig, so the job made below is the only one and no
    // earlier failure shows through.
    Screen screen;
    const LibraryVideo v = screen.rig.addVideo();
    // The job is set straight to the wanted status without running a pass, which is enough because
    // the restyle must fail before it renders.
    if (c.job) screen.rig.jobStore->updateJob(screen.rig.jobStore->createJob(v).id, *c.job);
    screen.rig.artifacts.writeJson(platform::Json::object(), ArtifactStore::FileName::clipEdits, v.id);
    Settings s = threeClips();
    s.clipCount = c.clipCount;
    screen.vm->restyle(v, s);
    ASSERT_TRUE(screen.waitEnded());
    EXPECT_EQ(screen.vm->status(), JobStatus::failed);
    EXPECT_EQ(screen.vm->statusDetail(), c.detail);
    EXPECT_TRUE(screen.vm->ended()) << "the elapsed time stops with the failure";
    EXPECT_FALSE(screen.vm->ticking());
    EXPECT_TRUE(screen.rig.artifacts.exists(ArtifactStore::FileName::clipEdits, v.id)) << "nothing is removed";
  }
}

TEST(ProcessingRestyle, ARenderOfTheVideoStillGoingMakesTheRestyleWaitForAnotherTry) {
  Screen screen;
  const LibraryVideo v = screen.analysed();
  const auto clipsBefore = screen.rig.filesOf(v, "render_");
  // The lock is held until the end of the test, so the restyle meets it at the moment it wants to
  // clear the clips. It must give up with a text that invites another try and leave the files
  // alone.
  const VideoRenderLock render(screen.rig.artifacts, v.id);  // a re-render of one clip is going
  screen.vm->restyle(v, threeClips());
  ASSERT_TRUE(screen.waitEnded());
  EXPECT_EQ(screen.vm->status(), JobStatus::failed);
  EXPECT_EQ(screen.vm->statusDetail(), "Couldn't clear the old clips. Try again.");
  EXPECT_TRUE(screen.vm->ended());
  EXPECT_EQ(screen.rig.filesOf(v, "render_"), clipsBefore);
  EXPECT_EQ(screen.rig.onlyJob(v).status, JobStatus::completed) << "no run was started";
}

// ---- Resume without a paused job ---------------------------------------------------------------

TEST(ProcessingRun, AResumeWithoutAPausedJobFailsAndStopsTheTimer) {
  Screen screen;
  // The finished analysis leaves a job in the store, but a completed one. The resume must look for
  // a paused job and not take whichever job exists.
  const LibraryVideo v = screen.analysed();
  screen.vm->resume(v, threeClips());
  ASSERT_TRUE(screen.waitEnded());
  EXPECT_EQ(screen.vm->status(), JobStatus::failed);
  EXPECT_EQ(screen.vm->statusDetail(), "No paused job found to resume");
  EXPECT_TRUE(screen.vm->ended());
  const auto later = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  EXPECT_EQ(screen.vm->elapsedTime(later), screen.vm->elapsedTime(later + std::chrono::minutes(5)));
}

// ---- Attaching, leaving ------------------------------------------------------------------------

TEST(ProcessingAttach, FollowsTheJobRowThatAnotherWriterChanges) {
  Screen screen;
  const LibraryVideo v = screen.analysed();
  PipelineJob job = screen.rig.onlyJob(v);
  ASSERT_EQ(job.completedClipIds.size(), 3u);
  // Only the copy in memory is cut to one finished clip; the row keeps three. The two sources then
  // give different texts, which shows that the model reads both.
  job.completedClipIds.resize(1);
  job.status = JobStatus::running;
  screen.rig.jobStore->updateJob(job.id, JobStatus::running, PassType::render);

  screen.vm->observeJob(job, v);
  EXPECT_EQ(screen.vm->status(), JobStatus::running);
  EXPECT_EQ(screen.vm->currentPass(), PassType::render);
  EXPECT_TRUE(screen.vm->ticking());
  // The first snapshot is the job as handed in; then the row (3 clips of 3).
  ASSERT_TRUE(waitUntil([&] { return screen.saw("Building clip 3 of 3"); }));
  // One finished clip of three means that clip 2 is being built. With three finished the next
  // would be number 4, so the text is held at "clip 3 of 3".
  EXPECT_TRUE(screen.saw("Building clip 2 of 3"));
  EXPECT_EQ(screen.vm->candidateCount(), 3);
  EXPECT_EQ(screen.vm->clipProgress(), (ProcessingViewModel::ClipCount{3, 3}));

  // Only the row is changed, yet the model must finish as it does for a run of its own: full bar,
  // final text and one completion posted.
  screen.rig.jobStore->updateJob(job.id, JobStatus::completed);
  ASSERT_TRUE(waitUntil([&] { return screen.vm->status() == JobStatus::completed; }));
  EXPECT_EQ(screen.vm->statusDetail(), "Processing complete");
  EXPECT_EQ(screen.vm->overallDisplayProgress(), 1.0);
  EXPECT_TRUE(screen.vm->ended());
  EXPECT_EQ(screen.completions, std::vector<VideoID>{v.id});

  screen.rig.jobStore->updateJob(job.id, JobStatus::failed);
  // Gives a late change time to arrive. Without the wait the next check would pass even if the
  // model were still following the row.
  spin(200);
  EXPECT_EQ(screen.vm->status(), JobStatus::completed) << "the finished observation no longer follows the row";
}

TEST(ProcessingAttach, AFailedRowEndsTheFollowingWithoutOffer) {
  Screen screen;
  const LibraryVideo v = screen.rig.addVideo();
  const PipelineJob job = screen.rig.jobStore->createJob(v);
  // The test changes only the row's status and pass, and no run or error stands behind it. The
  // model can therefore show just the general failure text and has nothing to base a language
  // offer on.
  screen.rig.jobStore->updateJob(job.id, JobStatus::running, PassType::discover);
  screen.vm->observeJob(job, v);
  ASSERT_TRUE(waitUntil([&] { return screen.vm->currentPass() == PassType::discover; }));
  screen.rig.jobStore->updateJob(job.id, JobStatus::failed);
  ASSERT_TRUE(waitUntil([&] { return screen.vm->status() == JobStatus::failed; }));
  EXPECT_EQ(screen.vm->statusDetail(), "Processing failed");
  EXPECT_TRUE(screen.vm->ended());
  EXPECT_FALSE(screen.vm->ticking());
  EXPECT_FALSE(screen.vm->languageRecovery().has_value());
  EXPECT_TRUE(screen.completions.empty());
}

TEST(ProcessingAttach, PausingAStalePendingJobLeavesItReadyToResume) {
  Screen screen;
  const LibraryVideo v = screen.rig.addVideo();
  const PipelineJob job = screen.rig.jobStore->createJob(v);  // left behind; no run drives it
  screen.vm->observeJob(job, v);
  // Lets the first observation arrive, so the pause below acts on a model that has settled on
  // pending.
  spin(100);
  ASSERT_EQ(screen.vm->status(), JobStatus::pending);
  screen.vm->pause();
  // No run will reach a checkpoint for this job, so waiting for one would leave the screen at
  // pausing. The pause has to mark the job as paused itself, which the next check reads from the
  // store.
  ASSERT_TRUE(waitUntil([&] { return screen.vm->status() == JobStatus::paused; }))
      << "status " << screen.vm->statusText().toStdString();
  EXPECT_EQ(screen.rig.onlyJob(v).status, JobStatus::paused);

  screen.vm->resume(v, threeClips());
  ASSERT_TRUE(waitUntil([&] { return screen.vm->status() == JobStatus::completed; }, 60000))
      << screen.vm->statusDetail().value_or("");
}

TEST(ProcessingAttach, StopLeavesTheRunGoingAndANewScreenAttachesToIt) {
  Screen screen;
  const LibraryVideo v = screen.rig.addVideo();
  const auto hold = screen.rig.holds.at(startedAt(PassType::discover), /*releaseOnCancel*/ false);
  screen.vm->startProcessing(v, threeClips());
  ASSERT_TRUE(waitUntil([&] { return screen.rig.holds.isReached(hold); }, 60000)) << "hold never reached";
  // The run is held just as discover starts, so transcribe is the last pass the model has been
  // told about. Waiting for it makes sure the screen was following before it leaves.
  ASSERT_TRUE(waitUntil([&] { return screen.vm->currentPass() == PassType::transcribe; }));

  screen.vm->stop();
  EXPECT_FALSE(screen.vm->ticking());
  // From here on the screen's own model is gone, so waitEnded must not be used and the checks go
  // to the new one.
  screen.vm.reset();  // the screen goes away
  auto fresh = std::make_unique<ProcessingViewModel>();
  screen.attach(*fresh);
  // The new model attaches while the run is still held. Releasing first could let the run finish
  // before anyone followed it.
  fresh->observeJob(screen.rig.onlyJob(v), v);
  screen.rig.holds.release(hold);

  ASSERT_TRUE(waitUntil([&] { return fresh->status() == JobStatus::completed; }, 60000));
  EXPECT_EQ(fresh->statusDetail(), "Processing complete");
  EXPECT_EQ(screen.rig.onlyJob(v).status, JobStatus::completed) << "the run went on without the first screen";
  EXPECT_EQ(screen.completions, std::vector<VideoID>{v.id}) << "posted once, by the screen that followed";
}

// ---- Events and the clock without a run --------------------------------------------------------

// A model whose clock the test moves, fed events by hand (the run control's own rules).
struct ClockedModel {
  ProcessingViewModel vm;
  ProgressEstimate::TimePoint at = ProgressEstimate::TimePoint{} + std::chrono::hours(1);
  ClockedModel() {
    // The clock reads the member each time it is asked, so moving the time here is enough. The
    // lambda keeps this object's address, so the object must stay where it is.
    vm.setClock([this] { return at; });
  }
  // Moves time in small steps with a tick after each, as a timer would: 39 seconds make 390 ticks.
  // The small margin in the loop condition absorbs the rounding error of adding 0.1 many times,
  // which could otherwise cause one tick too many. The step must be above zero, or the loop would
  // not end.
  void advance(double seconds, double step = 0.1) {
    for (double t = 0; t < seconds - 1e-9; t += step) {
      at += std::chrono::microseconds(static_cast<std::int64_t>(step * 1e6));
      vm.tick();
    }
  }
};

LibraryVideo oneWindowVideo() {
  LibraryVideo v;
  v.id = VideoID::random();
  v.durationSeconds = 600;
  return v;
}

TEST(ProcessingEvents, TheClockCreditsTimeOnlyWhileRunning) {
  ClockedModel m;
  const LibraryVideo v = oneWindowVideo();
  // The model has no services in this test, so it knows the job only as handed in, and everything
  // after that comes from the events and ticks below.
  m.vm.observeJob(PipelineJob{JobID::random(), v.id, PassType::ingest, JobStatus::running, {}, {}, {}}, v);
  m.vm.handleProgress(progress::PassStarted{PassType::discover, "Finding moments"});
  m.vm.tick();
  m.advance(39);
  // 39 / 78 is 0.5, and the tolerance of 0.01 allows for 0.78 seconds of difference.
  EXPECT_NEAR(m.vm.passProgress(), 0.5, 0.01) << "39 s of the 78 s the discover pass is expected to take";
  const double bar = m.vm.overallDisplayProgress();
  EXPECT_GT(bar, m.vm.estimate().segments().at(PassType::discover).start);

  m.vm.handleProgress(progress::Paused{});
  // Thirty more seconds would add 30 / 78, about 0.38, and lift the pass to roughly 0.88 if paused
  // time were counted.
  m.advance(30);
  EXPECT_NEAR(m.vm.passProgress(), 0.5, 0.01) << "a pause is never credited to the pass";
  EXPECT_EQ(m.vm.overallDisplayProgress(), bar);
}

TEST(ProcessingEvents, ATimedPassWaitsBelowItsEndUntilItCompletes) {
  ClockedModel m;
  const LibraryVideo v = oneWindowVideo();
  m.vm.observeJob(PipelineJob{JobID::random(), v.id, PassType::ingest, JobStatus::running, {}, {}, {}}, v);
  m.vm.handleProgress(progress::PassStarted{PassType::discover, "Finding moments"});
  m.vm.tick();
  // 80 seconds is past the expected 78, so time alone would give about 1.03. The estimate stops at
  // its ceiling, because only the completion event may fill the pass.
  m.advance(80);
  EXPECT_EQ(m.vm.passProgress(), ProgressEstimate::timeBasedCeiling);
  m.vm.handleProgress(progress::PassCompleted{PassType::discover});
  EXPECT_EQ(m.vm.passProgress(), 1.0);
  EXPECT_EQ(m.vm.overallDisplayProgress(), m.vm.estimate().segments().at(PassType::discover).end);
  // Ten more ticks after the completion: the time estimate must not take over again and pull the
  // bar back to the ceiling.
  m.advance(1);
  EXPECT_EQ(m.vm.overallDisplayProgress(), m.vm.estimate().segments().at(PassType::discover).end)
      << "later ticks in the pass never lower the bar";
}

TEST(ProcessingEvents, EachEventSetsItsTexts) {
  ProcessingViewModel vm;
  vm.handleProgress(progress::PassStarted{PassType::render, "Rendering"});
  EXPECT_EQ(vm.statusDetail(), "Rendering");
  vm.handleProgress(progress::PassProgress{PassType::render, 0.4, std::nullopt});
  EXPECT_EQ(vm.statusDetail(), "Rendering") << "a fraction without a detail changes nothing";
  // The event's index starts at zero, so index 0 reads "clip 1 of 5" while the count of finished
  // clips is still 0.
  vm.handleProgress(progress::ClipProcessing{0, 5});
  EXPECT_EQ(vm.statusDetail(), "Building clip 1 of 5");
  EXPECT_EQ(vm.clipProgress(), (ProcessingViewModel::ClipCount{0, 5}));
  // Index 4 is the fifth clip. It failed, but it still counts as handled, so the progress reaches
  // 5 of 5.
  vm.handleProgress(progress::ClipRendered{4, 5, false, std::nullopt, "boom"});
  EXPECT_EQ(vm.clipProgress(), (ProcessingViewModel::ClipCount{5, 5}));
  vm.handleProgress(progress::CloudError{"The cloud is slow"});
  EXPECT_EQ(vm.cloudErrorMessage(), "The cloud is slow");
  vm.handleProgress(progress::CompletedDegraded{JobID::random(), 3, 2});
  EXPECT_EQ(vm.status(), JobStatus::degraded);
  EXPECT_EQ(vm.statusDetail(), "3 clips rendered, 2 failed");
  EXPECT_EQ(vm.overallDisplayProgress(), 1.0);

  // Equal values notify nobody.
  QSignalSpy credits(&vm, &ProcessingViewModel::estimatedCreditsChanged);
  QSignalSpy detail(&vm, &ProcessingViewModel::statusDetailChanged);
  vm.handleProgress(progress::CreditEstimate{7});
  vm.handleProgress(progress::CreditEstimate{7});
  vm.handleProgress(progress::CompletedDegraded{JobID::random(), 3, 2});
  EXPECT_EQ(credits.count(), 1);
  EXPECT_EQ(detail.count(), 0);
}

// Without a video there is nothing to pause, so the status must not even pass through pausing. The
// spy would catch a change that was undone again.
TEST(ProcessingEvents, PauseWithoutAVideoDoesNothing) {
  ProcessingViewModel vm;
  QSignalSpy status(&vm, &ProcessingViewModel::statusChanged);
  vm.pause();
  EXPECT_EQ(vm.status(), JobStatus::pending);
  EXPECT_FALSE(vm.statusDetail().has_value());
  EXPECT_EQ(status.count(), 0);
}

TEST(ProcessingEvents, TheRecoveryOfferFollowsTheError) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<ContentLanguage> current;
    std::optional<Recovery> offer;
  };
  using L = ContentLanguage;
  // Builds the error as an exception pointer, the form that recoveryFor takes, so the rule can be
  // tested without throwing or running anything.
  const auto mismatch = [](L selected, std::optional<L> detected) {
    return std::make_exception_ptr(PipelineError::transcriptLanguageMismatch(selected, detected));
  };
  const auto noSpeech = std::make_exception_ptr(PipelineError::noSpeechDetected());
  // A detected language wins. Without one, english leads to chinese, and japanese and korean lead
  // to english. With no current language there is nothing to switch from, and errors that are not
  // about speech or language give no offer.
  const std::vector<Case> cases{
      {"mismatch from english", mismatch(L::english, std::nullopt), L::english, Recovery{L::english, L::chinese}},
      {"mismatch from japanese", mismatch(L::japanese, std::nullopt), L::japanese, Recovery{L::japanese, L::english}},
      {"mismatch with a detection", mismatch(L::english, L::korean), L::english, Recovery{L::english, L::korean}},
      {"no speech in english", noSpeech, L::english, Recovery{L::english, L::chinese}},
      {"no speech in korean", noSpeech, L::korean, Recovery{L::korean, L::english}},
      {"no speech, no language", noSpeech, std::nullopt, std::nullopt},
      {"busy", std::make_exception_ptr(PipelineError::busy(VideoID::random())), L::english, std::nullopt},
      {"not a pipeline error", std::make_exception_ptr(std::runtime_error("disk")), L::english, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessingViewModel::recoveryFor(c.error, c.current), c.offer) << c.name;
  }
}

// ---- Made by QML -----------------------------------------------------------------------------

TEST(ProcessingModelFromQml, TakesItsServicesFromTheEngineAndShowsItsState) {
  Screen screen;
  QQmlEngine engine;
  // Qt places compiled-in QML modules under this resource path, and the engine needs it to resolve
  // the import in the snippet below.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData("import Kelvara.Processing\nProcessingViewModel {}", QUrl());
  // The caller owns the object that create() returns. It is declared after the engine and the
  // component, so it is destroyed before them.
  std::unique_ptr<QObject> made(component.create());
  ASSERT_TRUE(made) << component.errorString().toStdString();
  auto* model = qobject_cast<ProcessingViewModel*>(made.get());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(made->property("status").toString(), "pending");
  // An estimate that does not exist yet reaches QML as an invalid variant, which keeps "unknown"
  // apart from a real zero.
  EXPECT_FALSE(made->property("estimatedCredits").isValid());

  // The model was made before the engine's registry had any services. It must pick them up when
  // they are provided and marked ready, since QML may create it first.
  AppServices& registry = AppServices::of(engine);
  registry.provide(screen.services);
  registry.markReady();
  EXPECT_EQ(model->services(), screen.services);

  model->handleProgress(progress::CreditEstimate{4});
  model->handleProgress(progress::ClipProcessing{1, 3});
  EXPECT_EQ(made->property("estimatedCredits").toLongLong(), 4);
  // QML cannot read the C++ count struct directly, so the property hands it over as a map with
  // named entries.
  EXPECT_EQ(made->property("clipProgress").toMap().value("total").toLongLong(), 3);
  EXPECT_EQ(made->property("statusDetail").toString(), "Building clip 2 of 3");
}

}  // namespace
}  // namespace kelvara::testing
