// The detail pane: its routing rules as tables, then the router model over a seeded real SQLite
// file with the real library model (job loads, notifications, the flows and their alerts, the
// export list), and the cancel flow against a real orchestrator run held mid-pass.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>

#include "PipelineKit/tests/OrchestratorRig.h"
#include "Platform/Errors/Errors.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Shell/ContentRouter/ContentRouterModel.h"
#include "app/Shell/ContentRouter/DetailRoute.h"
#include "app/Shell/ContentRouter/ExportCandidates.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/EventLoopWait.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;

// Checks which page the detail pane shows and what its flows do to the stored jobs, clips and
// files. Table tests call the routing functions directly, while the Router fixture joins a scratch
// library, a library model and the router on the same service handles. Requests reach the router
// by direct call or through the process-wide notification centre. Loads and flows finish later on
// the event loop, so tests wait for them before reading the result. The last test uses a real
// orchestrator run to pin down the order of stopping and deleting.
void post(const QString& name, const QVariantMap& userInfo = {}) {
  AppNotificationCenter::defaultCenter().post(name, QVariant(), userInfo);
}

// ---- The rules as tables ----------------------------------------------------------------------

TEST(DetailRouteRules, TheFirstRuleThatHoldsWins) {
  const VideoID selected = VideoID::random();
  const VideoID other = VideoID::random();
  struct Case {
    const char* name;
    RoutingState state;
    DetailRoute expected;
  };
  // The starting state is a selected, listed video without a job, which routes to the import
  // options. with() changes a fresh copy, so no case inherits another's change.
  auto base = [&] {
    RoutingState s;
    s.selectedVideoId = selected;
    s.selectedVideoInList = true;
    return s;
  };
  auto with = [&](auto change) {
    RoutingState s = base();
    change(s);
    return s;
  };
  // Cases with several conditions set fix the order of the rules. Loading, export and a running
  // job together give loading; export and a running job give the export page; a re-analysis
  // request with a paused job gives processing; the same request with a completed job gives the
  // re-analysis page.
  const std::vector<Case> cases{
      {"no selection", with([](RoutingState& s) { s.selectedVideoId.reset(); }), DetailRoute::importWithoutVideo},
      {"selection not in the list", with([](RoutingState& s) { s.selectedVideoInList = false; }),
       DetailRoute::importWithoutVideo},
      {"no job", base(), DetailRoute::importOptions},
      {"pending job", with([](RoutingState& s) { s.latestJobStatus = JobStatus::pending; }), DetailRoute::importOptions},
      {"failed job", with([](RoutingState& s) { s.latestJobStatus = JobStatus::failed; }), DetailRoute::importOptions},
      {"completed job", with([](RoutingState& s) { s.latestJobStatus = JobStatus::completed; }), DetailRoute::clipList},
      {"degraded job", with([](RoutingState& s) { s.latestJobStatus = JobStatus::degraded; }), DetailRoute::clipList},
      {"running job", with([](RoutingState& s) { s.latestJobStatus = JobStatus::running; }), DetailRoute::processing},
      {"pausing job", with([](RoutingState& s) { s.latestJobStatus = JobStatus::pausing; }), DetailRoute::processing},
      {"paused job", with([](RoutingState& s) { s.latestJobStatus = JobStatus::paused; }), DetailRoute::processing},
      {"run handed to the processing screen",
       with([&](RoutingState& s) { s.processingVideoId = selected; s.latestJobStatus = JobStatus::completed; }),
       DetailRoute::processing},
      {"processing another video", with([&](RoutingState& s) { s.processingVideoId = other; }), DetailRoute::importOptions},
      {"loading hides everything, even an open export",
       with([](RoutingState& s) { s.isLoadingJob = true; s.showExport = true; s.latestJobStatus = JobStatus::running; }),
       DetailRoute::loading},
      {"export hides an active run", with([](RoutingState& s) { s.showExport = true; s.latestJobStatus = JobStatus::running; }),
       DetailRoute::exportClips},
      {"restyle request for the video",
       with([&](RoutingState& s) { s.reconfigure = ReconfigureContext{selected, ProcessingStartMode::restyle};
                                   s.latestJobStatus = JobStatus::completed; }),
       DetailRoute::restyleOptions},
      {"re-analysis request for the video",
       with([&](RoutingState& s) { s.reconfigure = ReconfigureContext{selected, ProcessingStartMode::analyze};
                                   s.latestJobStatus = JobStatus::completed; }),
       DetailRoute::reanalysisOptions},
      {"a run beats a re-analysis request",
       with([&](RoutingState& s) { s.reconfigure = ReconfigureContext{selected, ProcessingStartMode::analyze};
                                   s.latestJobStatus = JobStatus::paused; }),
       DetailRoute::processing},
      {"request for another video",
       with([&](RoutingState& s) { s.reconfigure = ReconfigureContext{other, ProcessingStartMode::restyle};
                                   s.latestJobStatus = JobStatus::completed; }),
       DetailRoute::clipList},
  };
  for (const auto& c : cases) EXPECT_EQ(routeFor(c.state), c.expected) << c.name;
}

TEST(DetailRouteRules, TheMostRelevantJobByPrecedenceKeepsTheStoreOrderForEqualRanks) {
  struct Case {
    std::vector<JobStatus> statuses;
    std::size_t expectedIndex;
  };
  using S = JobStatus;
  // The index points into the input order. In {pending, failed, degraded} the last entry wins, so
  // the result is 2; in {completed, completed} nothing separates the two and the first stays, so
  // it is 0.
  const std::vector<Case> cases{
      {{S::failed, S::completed}, 1},
      {{S::completed, S::paused}, 1},
      {{S::pending, S::failed, S::degraded}, 2},
      {{S::completed, S::degraded}, 0},
      {{S::completed, S::completed}, 0},
      {{S::pausing, S::running, S::paused}, 1},
      {{S::pending}, 0},
  };
  for (const auto& c : cases) {
    std::vector<PipelineJob> jobs;
    for (auto s : c.statuses) {
      PipelineJob j;
      // Jobs of equal status can be told apart only by id, which the tie cases depend on.
      j.id = JobID::random();
      j.status = s;
      jobs.push_back(j);
    }
    const auto best = mostRelevantJob(jobs);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->id, jobs[c.expectedIndex].id) << "case of " << c.statuses.size() << " jobs, expected " << c.expectedIndex;
  }
  EXPECT_FALSE(mostRelevantJob({}).has_value());
  EXPECT_EQ(pageName(DetailRoute::reanalysisOptions), std::string("ImportDetailView (re-analysis)"));
}

// ---- The router over a real library -----------------------------------------------------------

class Router : public ::testing::Test {
 protected:
  // Both models get the same handles as the scratch library, so rows a test writes through lib are
  // the ones the models read.
  void SetUp() override {
    services.database = lib.database;
    services.jobStore = lib.jobStore;
    services.artifactStore = lib.artifacts;
    library.setServices(services);
    router.setServices(services);
    router.setLibraryViewModel(&library);
  }

  // A selection missing from the list routes to the import page without a video, so the list goes
  // in together with the selection before anything is checked.
  void show(const std::vector<LibraryVideo>& videos, const std::optional<VideoID>& selected) {
    router.setVideos(videos);
    router.setSelectedVideoId(selected);
    settle();
  }
  void settle() {
    // Idle means no job load, no export load and no flow for a listed video; a flow of an unlisted
    // video goes unnoticed here. On a timeout ASSERT_TRUE leaves only this helper: the failure is
    // recorded, but the calling test runs on.
    ASSERT_TRUE(waitUntil([&] {
      if (router.isLoadingJob() || router.isLoadingExport()) return false;
      for (const auto& v : router.videos()) {
        if (router.flowRunning(v.id)) return false;
      }
      return true;
    }));
  }
  std::string page() const { return pageName(router.route()); }
  // Waits by id, so it works for an unlisted video too, then settles because the end of a flow can
  // start another job load.
  void waitFlow(const LibraryVideo& v) {
    ASSERT_TRUE(waitUntil([&] { return !router.flowRunning(v.id); }));
    settle();
  }
  // The 6 clips, 45 seconds and "@me" act as markers: tests look for them in runOptions() to tell
  // whether this request took effect. The tagline font scale is left alone, and a start is
  // expected to show it as 1.0.
  AnalysisStartRequest request() const {
    AnalysisStartRequest r;
    r.look.captionStyle = CaptionStylePreset::karaokePerWord;
    r.look.taglineCardStyle = TaglineCardStylePreset::glassOutlined;
    r.look.coldOpenEnabled = false;
    r.look.watermarkText = "@me";
    r.look.captionFontScale = 1.3;
    r.clipCount = 6;
    r.maxClipDurationSeconds = 45;
    r.language = ContentLanguage::japanese;
    return r;
  }
  std::vector<std::int64_t> exportedQualities() const {
    std::vector<std::int64_t> out;
    // A clip without a score appears as -1, so it shows up in a comparison and is not silently
    // dropped.
    for (const auto& c : router.exportCandidates()) out.push_back(c.qualityScore.value_or(-1));
    return out;
  }

  ScratchLibrary lib;
  ServiceHandles services;
  LibraryViewModel library;
  // Declared after the library model whose address it is given, so it is destroyed first and the
  // pointer stays valid for its whole life.
  ContentRouterModel router;
};

TEST_F(Router, ShowsEachVideoByItsMostRelevantJob) {
  using S = JobStatus;
  struct Case {
    const char* title;
    std::vector<JobStatus> jobs;
    const char* page;
  };
  const std::vector<Case> cases{
      {"no job", {}, "ImportDetailView"},
      {"pending", {S::pending}, "ImportDetailView"},
      {"failed only", {S::failed}, "ImportDetailView"},
      {"completed and failed", {S::failed, S::completed}, "CandidatesView"},
      {"degraded", {S::degraded}, "CandidatesView"},
      {"paused and completed", {S::completed, S::paused}, "ProcessingView"},
      {"running", {S::running}, "ProcessingView"},
      {"pausing", {S::pausing}, "ProcessingView"},
  };
  std::vector<LibraryVideo> videos;
  for (const auto& c : cases) {
    videos.push_back(lib.addVideo(c.title));
    for (auto s : c.jobs) lib.addJob(videos.back(), s);
  }
  router.setVideos(videos);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The selection switches to loading within this call, so the page can be checked before the
    // event loop has delivered the job.
    router.setSelectedVideoId(videos[i].id);
    EXPECT_EQ(page(), "Loading...") << "while the job loads";
    settle();
    EXPECT_EQ(page(), cases[i].page) << cases[i].title;
  }

  router.setSelectedVideoId(VideoID::random());
  settle();
  EXPECT_EQ(router.route(), DetailRoute::importWithoutVideo) << "a selection that is not in the list";
  router.setSelectedVideoId(std::nullopt);
  settle();
  EXPECT_EQ(router.route(), DetailRoute::importWithoutVideo);
}

TEST_F(Router, OfTwoCompletedJobsTheOneTheStoreReturnsFirstWins) {
  const LibraryVideo v = lib.addVideo("twice");
  lib.addJob(v, JobStatus::completed);
  lib.addJob(v, JobStatus::completed);
  show({v}, v.id);
  ASSERT_TRUE(router.latestJob().has_value());
  // The expected id is read back from the store, because which of two equal jobs comes first is
  // the store's ordering and not the router's choice.
  EXPECT_EQ(router.latestJob()->id, lib.jobStore->jobs(v.id).front().id);
}

TEST_F(Router, ALateJobLoadForAnEarlierSelectionNeverWins) {
  const LibraryVideo a = lib.addVideo("a");
  const LibraryVideo b = lib.addVideo("b");
  // Different statuses make a wrong winner visible: a's running job would show ProcessingView,
  // while b's completed one shows CandidatesView.
  lib.addJob(a, JobStatus::running);
  lib.addJob(b, JobStatus::completed);
  router.setVideos({a, b});

  // a's load is under way when the selection leaves; its result arrives later and is dropped.
  router.setSelectedVideoId(a.id);
  router.setSelectedVideoId(std::nullopt);
  EXPECT_FALSE(router.isLoadingJob());
  // Sleeping handles no events but gives a's load time to finish, so its result is waiting by the
  // time settle() runs.
  QThread::msleep(50);
  settle();
  EXPECT_FALSE(router.latestJob().has_value());

  // Quick moves a → b → a → b: the pane ends on b's job whatever order the loads finish in.
  for (const auto& id : {a.id, b.id, a.id, b.id}) router.setSelectedVideoId(id);
  settle();
  ASSERT_TRUE(router.latestJob().has_value());
  EXPECT_EQ(router.latestJob()->videoId, b.id);
  EXPECT_EQ(page(), "CandidatesView");
}

TEST_F(Router, BlockedByNamesAnotherVideoBeingAnalysed) {
  const LibraryVideo busy = lib.addVideo("Busy talk");
  const LibraryVideo idle = lib.addVideo("Idle talk");
  lib.addJob(busy, JobStatus::running);
  show({busy, idle}, idle.id);
  // The blocking video comes from the library model's own state, which settle() does not cover, so
  // it needs a wait of its own.
  ASSERT_TRUE(waitUntil([&] { return library.activeProcessingVideoId() == busy.id; }));
  EXPECT_EQ(router.blockedByTitle(), "Busy talk");
  router.setSelectedVideoId(busy.id);
  settle();
  EXPECT_EQ(router.blockedByTitle(), std::nullopt) << "the selected video is not blocked by itself";
  router.setSelectedVideoId(std::nullopt);
  EXPECT_EQ(router.blockedByTitle(), "Busy talk") << "the page without a video";

  // Undoes the pointer set in SetUp(). The busy job is still running, so the empty title comes
  // from the absent model alone.
  router.setLibraryViewModel(nullptr);
  EXPECT_EQ(router.blockedByTitle(), std::nullopt) << "no library model, never blocked";
}

TEST_F(Router, ReconfigureRequestsNeedAVideoIdValueAndWaitForTheirVideo) {
  const LibraryVideo a = lib.addVideo("a");
  const LibraryVideo b = lib.addVideo("b");
  const LibraryVideo c = lib.addVideo("c");
  for (const auto& v : {a, b, c}) lib.addJob(v, JobStatus::completed);
  show({a, b, c}, a.id);

  // Missing, or the id as text instead of a VideoID value: nothing changes.
  const QVariantMap wrongType{{app_notification::videoIdKey, QString::fromStdString(a.id.uuidString())}};
  // Both requests go through the same two posts: one without user info, one whose id is right but
  // of the wrong type.
  for (const QString& name : {app_notification::reanalyzeVideo, app_notification::restyleVideo}) {
    post(name);
    post(name, wrongType);
  }
  EXPECT_FALSE(router.reconfigure().has_value());
  EXPECT_EQ(page(), "CandidatesView");

  post(app_notification::restyleVideo, app_notification::videoIdUserInfo(a.id));
  EXPECT_EQ(page(), "RestyleOptionsPanel");
  router.cancelReconfigure();
  EXPECT_EQ(page(), "CandidatesView");

  // For a video not selected: invisible until that video is selected.
  post(app_notification::reanalyzeVideo, app_notification::videoIdUserInfo(b.id));
  EXPECT_EQ(page(), "CandidatesView");
  // Moving from a to b keeps the request, because it names the video being selected.
  router.setSelectedVideoId(b.id);
  settle();
  EXPECT_EQ(page(), "ImportDetailView (re-analysis)");

  // Dropped when the selection moves to any other video.
  post(app_notification::reanalyzeVideo, app_notification::videoIdUserInfo(b.id));
  // Traced: the request names b, the move to c discards it, and the return to b finds only the
  // completed job, hence the clip list.
  router.setSelectedVideoId(c.id);
  settle();
  router.setSelectedVideoId(b.id);
  settle();
  EXPECT_EQ(page(), "CandidatesView");
}

TEST_F(Router, PipelineCompletedLeavesProcessingOnlyForTheSelectedVideo) {
  const LibraryVideo a = lib.addVideo("a");
  const LibraryVideo b = lib.addVideo("b");
  show({a, b}, a.id);
  // No job row exists yet; the processing page rests on processingVideoId() alone, which is why a
  // stray completion must not clear it.
  router.startProcessing(a, request());
  ASSERT_EQ(page(), "ProcessingView");

  // One completion names the other video and the next names none; neither may end the processing
  // page.
  post(app_notification::pipelineCompleted, app_notification::videoIdUserInfo(b.id));
  post(app_notification::pipelineCompleted);
  settle();
  EXPECT_EQ(router.processingVideoId(), a.id) << "another video's completion changes nothing";
  EXPECT_EQ(page(), "ProcessingView");

  lib.addJob(a, JobStatus::completed);
  // A third video makes the list reload observable: projects() can reach 3 only once this row has
  // been read.
  lib.addVideo("imported meanwhile", 800000000);
  // Records each change of page, starting with the current one and skipping repeats, so a page
  // that appears only briefly between two states still ends up in the list.
  std::vector<std::string> pages{page()};
  QObject::connect(&router, &ContentRouterModel::stateChanged, &router, [&] {
    if (pages.back() != page()) pages.push_back(page());
  });
  post(app_notification::pipelineCompleted, app_notification::videoIdUserInfo(a.id));
  ASSERT_TRUE(waitUntil([&] { return library.projects().size() == 3; })) << "the list is reloaded";
  // The list also follows the library table, so it can be complete before the router's own
  // reload of the video's jobs has come back.
  EXPECT_TRUE(waitUntil([&] { return page() == "CandidatesView"; })) << page();
  EXPECT_FALSE(router.processingVideoId().has_value());
  EXPECT_EQ(pages, (std::vector<std::string>{"ProcessingView", "Loading...", "CandidatesView"}))
      << "never the import page on the way";
  EXPECT_EQ(router.runOptions().clipCount, 6) << "the run options are kept";
}

TEST_F(Router, AJobReloadHidesEvenAnOpenExportBehindLoading) {
  const LibraryVideo v = lib.addVideo("v");
  lib.addJob(v, JobStatus::completed);
  lib.addCandidate(v, 70, 5);
  show({v}, v.id);
  router.presentExport({});
  ASSERT_TRUE(waitUntil([&] { return router.showExport(); }));

  std::vector<std::string> pages{page()};
  QObject::connect(&router, &ContentRouterModel::stateChanged, &router, [&] {
    if (pages.back() != page()) pages.push_back(page());
  });
  post(app_notification::pipelineCompleted, app_notification::videoIdUserInfo(v.id));
  // Waits for the second page first: settle() looks only at the current state and could return
  // before the reload has begun.
  ASSERT_TRUE(waitUntil([&] { return pages.size() >= 2; }));
  settle();
  // The reload covers the export screen without closing it, so the same screen returns once the
  // job is loaded.
  EXPECT_EQ(pages, (std::vector<std::string>{"ExportView", "Loading...", "ExportView"}));
  router.exportBack();
  EXPECT_EQ(page(), "CandidatesView");
}

TEST_F(Router, ExportListsRenderedClipsOnDiskByQualityThenStart) {
  const LibraryVideo v = lib.addVideo("v");
  const LibraryVideo other = lib.addVideo("other");
  lib.addJob(v, JobStatus::running);
  // The last argument is the start. The two clips scoring 70 are added with the later one first,
  // so insertion order cannot pass for order by start: 90, then 70 at 20, then 70 at 300.
  const ClipID late70 = lib.addCandidate(v, 70, 300);
  const ClipID best = lib.addCandidate(v, 90, 100);
  const ClipID early70 = lib.addCandidate(v, 70, 20);
  // This clip and the next two must be left out: not rendered, file missing, and belonging to
  // another video. They score 95, 99 and 100, so any one that slipped in would head the list.
  lib.addCandidate(v, 95, 0, /*rendered*/ false);
  lib.addCandidate(v, 99, 0, /*rendered*/ true, /*withFile*/ false);
  lib.addCandidate(other, 100, 0);
  show({v, other}, v.id);
  ASSERT_EQ(page(), "ProcessingView");

  router.presentExport({});
  ASSERT_TRUE(waitUntil([&] { return router.showExport(); }));
  EXPECT_EQ(exportedQualities(), (std::vector<std::int64_t>{90, 70, 70}));
  // Fatal on purpose, since the next lines index up to [2].
  ASSERT_EQ(router.exportCandidates().size(), 3u);
  EXPECT_EQ(router.exportCandidates()[1].id, early70);
  EXPECT_EQ(router.exportCandidates()[2].id, late70);
  EXPECT_EQ(page(), "ExportView") << "the export screen hides the active run";

  // A list limits the export to those clips, in the same order, ids in either case.
  router.exportBack();
  // The export was closed just before, so the wait below can be met only by this request. One id
  // is sent in lower case to show that matching ignores case.
  post(app_notification::exportClips,
       {{app_notification::clipIdsKey,
         QStringList{QString::fromStdString(late70.uuidString()).toLower(), QString::fromStdString(best.uuidString())}}});
  ASSERT_TRUE(waitUntil([&] { return router.showExport(); }));
  EXPECT_EQ(exportedQualities(), (std::vector<std::int64_t>{90, 70}));
  EXPECT_EQ(router.exportCandidates()[1].id, late70);

  // A selection change closes it and empties the list.
  router.setSelectedVideoId(other.id);
  settle();
  EXPECT_FALSE(router.showExport());
  EXPECT_TRUE(router.exportCandidates().empty());
}

TEST_F(Router, ClipIdsHoldingSqlChangeNothingAndNoClipKeepsTheExportClosed) {
  const LibraryVideo v = lib.addVideo("v");
  lib.addJob(v, JobStatus::completed);
  const ClipID clip = lib.addCandidate(v, 80, 0);
  const LibraryVideo gone = lib.addVideo("files deleted");
  lib.addJob(gone, JobStatus::completed);
  lib.addCandidate(gone, 80, 0, true, false);
  show({v, gone}, v.id);

  // None of these strings may match a clip. The third begins with the real clip's id, so reading
  // only its leading part would wrongly let that clip in.
  const std::vector<std::vector<std::string>> hostile{
      {"x') OR 1=1 --"},
      {"' ; DELETE FROM candidates; --"},
      {clip.uuidString() + "' OR '1'='1"},
      {"not-a-uuid", "00000000-0000-0000-0000-000000000000"},
  };
  // Each list takes both ways in: directly to the loader, and through the notification that the
  // router handles.
  for (const auto& ids : hostile) {
    EXPECT_TRUE(loadExportCandidates(*lib.jobStore, v.id, ids).empty()) << ids.front();
    QStringList list;
    for (const auto& id : ids) list << QString::fromStdString(id);
    post(app_notification::exportClips, {{app_notification::clipIdsKey, list}});
  }
  settle();
  EXPECT_FALSE(router.showExport());
  // The clip's row is still there, so none of the strings was run as a statement.
  EXPECT_EQ(lib.rowCount("candidates", v), 1);
  EXPECT_EQ(loadExportCandidates(*lib.jobStore, v.id, {"junk", clip.uuidString()}).size(), 1u)
      << "the valid ids of a list still count";

  // A video whose render files are gone: nothing qualifies, the pane stays.
  router.setSelectedVideoId(gone.id);
  settle();
  router.presentExport({});
  // The export load is flagged within the call, so settle() has something to wait for and the
  // closed export afterwards is a finished answer.
  EXPECT_TRUE(router.isLoadingExport());
  settle();
  EXPECT_FALSE(router.showExport());
  EXPECT_EQ(page(), "CandidatesView");
}

// The page's map reaches the processing screen's map, captions switch included.
TEST_F(Router, ThePagesOptionsMapReachesTheProcessingScreensMap) {
  const LibraryVideo v = lib.addVideo("v");
  show({v}, v.id);
  router.startProcessingFromPage({{"captionStyle", "minimalBottom"},
                                  {"captionsEnabled", false},
                                  {"clipCount", 5},
                                  {"maxClipDurationSeconds", 60},
                                  {"language", "english"}});
  EXPECT_EQ(page(), "ProcessingView");
  // Checked twice: here in the typed options, then in the map built back from them, so a loss in
  // either direction shows.
  EXPECT_FALSE(router.runOptions().look.captionsEnabled);
  const QVariantMap shown = router.processingOptionsMap();
  // Compared as a QVariant because a missing key yields an invalid one, which differs from false;
  // toBool() would turn both into false.
  EXPECT_EQ(shown.value("captionsEnabled"), QVariant(false));
  EXPECT_EQ(shown.value("captionStyle").toString(), "minimalBottom");
  EXPECT_EQ(shown.value("clipCount").toLongLong(), 5);
}

TEST_F(Router, StartingAnAnalysisHandsTheOptionsToTheProcessingScreen) {
  const LibraryVideo v = lib.addVideo("v");
  show({v}, v.id);
  router.startProcessing(v, request());
  EXPECT_EQ(page(), "ProcessingView");
  const RunOptions& o = router.runOptions();
  EXPECT_EQ(o.look.captionStyle, CaptionStylePreset::karaokePerWord);
  EXPECT_EQ(o.look.taglineCardStyle, TaglineCardStylePreset::glassOutlined);
  EXPECT_FALSE(o.look.coldOpenEnabled);
  EXPECT_EQ(o.look.watermarkText, "@me");
  EXPECT_EQ(o.clipCount, 6);
  EXPECT_EQ(o.maxClipDurationSeconds, 45);
  EXPECT_EQ(o.language, ContentLanguage::japanese);
  // The request never set this value, so it shows what a start uses for an option left alone.
  EXPECT_EQ(o.look.taglineFontScale, 1.0);
  EXPECT_FALSE(o.languageConfirmed);
  EXPECT_EQ(router.processingMode(), ProcessingStartMode::analyze);
  EXPECT_EQ(lib.rowCount("pipeline_jobs", v), 0) << "nothing is created or deleted by the router";

  // Moving away and back drops the router's run state; the job decides again.
  const LibraryVideo w = lib.addVideo("w");
  router.setVideos({v, w});
  router.setSelectedVideoId(w.id);
  settle();
  router.setSelectedVideoId(v.id);
  settle();
  // The run state is dropped and the store holds no job for v, so routing falls through to the
  // import options.
  EXPECT_FALSE(router.processingVideoId().has_value());
  EXPECT_EQ(page(), "ImportDetailView");
}

TEST_F(Router, ReanalysisAsksFirstOnlyForFinishedClips) {
  using S = JobStatus;
  struct Case {
    std::optional<JobStatus> job;
    bool asks;
  };
  // Finished work, completed or degraded, is what triggers the question. Each video also gets a
  // clip, so the last three cases show that a clip alone does not.
  const std::vector<Case> cases{{S::completed, true}, {S::degraded, true}, {S::failed, false}, {S::pending, false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    const LibraryVideo v = lib.addVideo("v");
    if (c.job) lib.addJob(v, *c.job);
    lib.addCandidate(v, 60, 0);
    show({v}, v.id);
    router.requestReanalyze(v, request());
    // Read straight after the call: the router decides from the job it has already loaded.
    EXPECT_EQ(router.reanalyzeConfirmShown(), c.asks);
    // Had a reset started without the answer, this would let it finish, so the row count below
    // would expose it.
    waitFlow(v);
    if (c.asks) {
      EXPECT_EQ(lib.rowCount("candidates", v), 1) << "nothing deleted before the answer";
      router.confirmReanalyze();
      EXPECT_FALSE(router.showReanalyzeConfirm());
      waitFlow(v);
    }
    // Both ways, asked and not asked, must end in the same state: clips and jobs gone, processing
    // page shown with the new options.
    EXPECT_EQ(lib.rowCount("candidates", v), 0);
    EXPECT_EQ(lib.rowCount("pipeline_jobs", v), 0);
    EXPECT_FALSE(router.pendingReanalyze().has_value());
    EXPECT_EQ(router.processingVideoId(), v.id);
    EXPECT_EQ(router.runOptions().clipCount, 6);
    EXPECT_FALSE(router.runOptions().languageConfirmed);
    EXPECT_EQ(page(), "ProcessingView");
  }
}

TEST_F(Router, CancelInTheConfirmationTouchesNothing) {
  const LibraryVideo v = lib.addVideo("v");
  lib.addJob(v, JobStatus::completed);
  lib.addCandidate(v, 60, 0);
  lib.addArtifact(v, "pass4_evaluated.json");
  show({v}, v.id);
  post(app_notification::reanalyzeVideo, app_notification::videoIdUserInfo(v.id));
  const RunOptions before = router.runOptions();

  router.requestReanalyze(v, request());
  ASSERT_TRUE(router.reanalyzeConfirmShown());
  router.declineReanalyze();
  // Gives a deletion started by mistake on another thread time to happen before the rows and the
  // file are checked.
  QThread::msleep(50);
  settle();
  EXPECT_FALSE(router.reanalyzeConfirmShown());
  EXPECT_FALSE(router.pendingReanalyze().has_value());
  EXPECT_EQ(lib.rowCount("candidates", v), 1);
  EXPECT_EQ(lib.rowCount("pipeline_jobs", v), 1);
  EXPECT_TRUE(fs::exists(lib.artifacts->directory(v.id) / "pass4_evaluated.json"));
  EXPECT_EQ(router.runOptions(), before);
  // Declining ends only the pending start; the earlier re-analysis request stays, so the page with
  // its options is still open.
  EXPECT_EQ(page(), "ImportDetailView (re-analysis)");
}

TEST_F(Router, AFailedResetShowsWhyAndLeavesTheRunOptions) {
  const LibraryVideo v = lib.addVideo("v");
  lib.addJob(v, JobStatus::failed);
  // The trigger below fires once per deleted row, so without a feedback row the reset would go
  // through.
  lib.addFeedback(v);
  lib.database->write([](platform::Database& db) {
    db.execute("CREATE TRIGGER keep_feedback BEFORE DELETE ON feedback BEGIN SELECT RAISE(ABORT, 'feedback is kept'); END");
  });
  show({v}, v.id);
  const RunOptions before = router.runOptions();

  // A failed job needs no confirmation, so this goes straight to the reset and runs into the
  // trigger.
  router.requestReanalyze(v, request());
  waitFlow(v);
  ASSERT_TRUE(router.reanalyzeError().has_value());
  // rfind() with position 0 matches only at the start, so this is a prefix check; the next line
  // requires some reason to follow it.
  EXPECT_EQ(router.reanalyzeError()->rfind("Couldn't reset this video for re-analysis: ", 0), 0u) << *router.reanalyzeError();
  EXPECT_GT(router.reanalyzeError()->size(), std::string("Couldn't reset this video for re-analysis: ").size());
  EXPECT_EQ(router.runOptions(), before);
  EXPECT_FALSE(router.processingVideoId().has_value());
  EXPECT_FALSE(router.pendingReanalyze().has_value());

  // The trigger is still in place, so the recovery fails at the same reset and must leave the
  // language unconfirmed.
  router.recoverWithLanguage(v, ContentLanguage::korean);
  waitFlow(v);
  EXPECT_FALSE(router.runOptions().languageConfirmed) << "a failed recovery changes no option";
  router.dismissReanalyzeError();
  EXPECT_FALSE(router.reanalyzeError().has_value());
}

TEST_F(Router, LanguageRecoveryResetsAndConfirmsTheLanguageKeepingTheOtherOptions) {
  const LibraryVideo v = lib.addVideo("v");
  show({v}, v.id);
  // Puts the request's options in force first, so that the recovery has values other than the
  // launch ones to keep.
  router.startProcessing(v, request());
  lib.addJob(v, JobStatus::failed);
  lib.addCandidate(v, 50, 0);

  router.recoverWithLanguage(v, ContentLanguage::korean);
  waitFlow(v);
  EXPECT_EQ(lib.rowCount("pipeline_jobs", v), 0);
  const RunOptions& o = router.runOptions();
  EXPECT_EQ(o.language, ContentLanguage::korean);
  EXPECT_TRUE(o.languageConfirmed);
  EXPECT_EQ(o.clipCount, 6);
  EXPECT_EQ(o.maxClipDurationSeconds, 45);
  EXPECT_EQ(o.look.watermarkText, "@me");
  EXPECT_EQ(page(), "ProcessingView");
}

TEST_F(Router, RestyleWithoutARenderedClipOpensTheReanalysisPage) {
  const LibraryVideo v = lib.addVideo("v");
  lib.addJob(v, JobStatus::completed);
  // The only clip was never rendered, so a restyle has nothing to work on and the router asks for
  // a new analysis.
  lib.addCandidate(v, 50, 0, /*rendered*/ false);
  show({v}, v.id);
  router.startRestyle(v, RestyleRequest{});
  waitFlow(v);
  ASSERT_TRUE(router.reconfigure().has_value());
  EXPECT_EQ(router.reconfigure()->mode, ProcessingStartMode::analyze);
  EXPECT_EQ(page(), "ImportDetailView (re-analysis)");
  EXPECT_FALSE(router.processingVideoId().has_value());
}

TEST_F(Router, RestyleRendersTheRenderedClipsAgainKeepingLengthAndLanguageConfirmation) {
  // The language is stored with the video. The restyle request below sets none, so the expected
  // Traditional Chinese has to come from here.
  const LibraryVideo v = lib.addVideo("v", 700000000, ContentLanguage::traditionalChinese);
  lib.addJob(v, JobStatus::completed);
  // Two rendered clips and one that is not: the run's clip count comes out as 2, not 3.
  lib.addCandidate(v, 50, 0);
  lib.addCandidate(v, 40, 40);
  lib.addCandidate(v, 30, 80, false);
  show({v}, v.id);
  EXPECT_EQ(router.runOptions().maxClipDurationSeconds, 90) << "after launch";

  RestyleRequest r;
  r.look.captionStyle = CaptionStylePreset::phraseBlock;
  r.look.taglineCardStyle = TaglineCardStylePreset::none;
  r.look.taglineFontScale = 1.4;
  r.look.watermarkText = "@studio";
  router.startRestyle(v, r);
  waitFlow(v);
  const RunOptions& o = router.runOptions();
  EXPECT_EQ(router.processingMode(), ProcessingStartMode::restyle);
  EXPECT_EQ(router.processingVideoId(), v.id);
  EXPECT_EQ(o.clipCount, 2) << "the rendered clips";
  EXPECT_EQ(o.look.taglineFontScale, 1.4);
  EXPECT_EQ(o.look.captionStyle, CaptionStylePreset::phraseBlock);
  EXPECT_EQ(o.look.taglineCardStyle, TaglineCardStylePreset::none);
  EXPECT_EQ(o.language, ContentLanguage::traditionalChinese);
  EXPECT_EQ(o.maxClipDurationSeconds, 90);
  EXPECT_FALSE(o.languageConfirmed);
  EXPECT_TRUE(fs::exists(lib.artifacts->directory(v.id))) << "the router deletes no render output";
  EXPECT_EQ(page(), "ProcessingView");

  // A confirmed language from a recovery survives a later restyle; a start clears it again.
  router.recoverWithLanguage(v, ContentLanguage::english);
  waitFlow(v);
  // The recovery deleted the video's jobs and clips, so a restyle needs a new job and a rendered
  // clip. With just one clip the count below becomes 1.
  lib.addJob(v, JobStatus::completed);
  lib.addCandidate(v, 50, 0);
  router.startRestyle(v, r);
  waitFlow(v);
  EXPECT_TRUE(router.runOptions().languageConfirmed);
  EXPECT_EQ(router.runOptions().clipCount, 1);
  // A start replaces the look as a whole: the scale of 1.4 from the restyle falls back to 1.0
  // because the request does not set it.
  router.startProcessing(v, request());
  EXPECT_FALSE(router.runOptions().languageConfirmed);
  EXPECT_EQ(router.runOptions().look.taglineFontScale, 1.0);
}

TEST_F(Router, CancelWithoutALibraryOrWithAFailedCleanUpKeepsTheProcessingScreen) {
  const LibraryVideo v = lib.addVideo("v");
  lib.addJob(v, JobStatus::paused);
  lib.addFeedback(v);
  show({v}, v.id);
  ASSERT_EQ(page(), "ProcessingView");

  router.setLibraryViewModel(nullptr);
  // Without a library model no flow starts; the error is there as soon as the call returns, so
  // nothing is awaited.
  router.cancelProcessing(v);
  EXPECT_EQ(router.cancelError(), "Couldn't cancel: the library isn't available.");
  // Cleared so that the error checked after the second attempt cannot be the one from the first.
  router.dismissCancelError();
  router.setLibraryViewModel(&library);

  lib.database->write([](platform::Database& db) {
    db.execute("CREATE TRIGGER keep_feedback BEFORE DELETE ON feedback BEGIN SELECT RAISE(ABORT, 'feedback is kept'); END");
  });
  router.cancelProcessing(v);
  waitFlow(v);
  ASSERT_TRUE(router.cancelError().has_value());
  EXPECT_EQ(router.cancelError()->rfind("Couldn't cancel this analysis: ", 0), 0u) << *router.cancelError();
  EXPECT_EQ(page(), "ProcessingView");
  EXPECT_TRUE(router.latestJob().has_value());
  // The job row survived the failed clean-up and is still paused, which is what keeps the
  // processing page in place.
  EXPECT_EQ(lib.rowCount("pipeline_jobs", v), 1);
}

// ---- Cancel against a real run ----------------------------------------------------------------

TEST(RouterCancel, WaitsForTheRunToStopBeforeDeletingAnything) {
  OrchestratorRig rig;
  const LibraryVideo v = rig.addVideo();
  // The run stops at the start of the transcribe pass, and the hold does not give way on
  // cancellation. That stretches the gap between asking the run to stop and its actual end, so the
  // state in between can be checked.
  const auto hold = rig.holds.at(startedAt(PassType::transcribe), /*releaseOnCancel*/ false);
  auto stream = rig.process(v);
  rig.holds.waitReached(hold);

  ServiceHandles services;
  services.database = rig.database;
  services.jobStore = rig.jobStore;
  services.artifactStore = std::make_shared<const ArtifactStore>(rig.artifacts);
  // The rig keeps ownership of the orchestrator, hence the empty deleter; a normal one would
  // delete it a second time.
  services.pipelineOrchestrator = std::shared_ptr<PipelineOrchestrator>(rig.orchestrator.get(), [](PipelineOrchestrator*) {});
  LibraryViewModel library;
  library.setServices(services);
  ContentRouterModel router;
  router.setServices(services);
  router.setLibraryViewModel(&library);
  router.setVideos({v});
  router.setSelectedVideoId(v.id);
  ASSERT_TRUE(waitUntil([&] { return !router.isLoadingJob(); }));
  ASSERT_EQ(router.route(), DetailRoute::processing);
  // Without a file present now, the empty result at the end would prove nothing about deletion.
  ASSERT_FALSE(rig.filesOf(v, "pass1").empty()) << "the run has written its first checkpoint";

  router.cancelProcessing(v);
  // Makes sure the cancellation has reached the held pass, so the checks below look at a run that
  // was told to stop but has not.
  rig.holds.waitCancelled(hold);
  // The run is still standing in its pass: nothing may be deleted yet.
  QElapsedTimer timer;
  // Events are handled for 200 ms, which gives a deletion that does not wait for the run the
  // chance to show itself.
  timer.start();
  while (timer.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(router.flowRunning(v.id));
  EXPECT_EQ(rig.jobsOf(v).size(), 1u);
  EXPECT_FALSE(rig.filesOf(v, "pass1").empty());
  EXPECT_EQ(router.route(), DetailRoute::processing);

  rig.holds.release(hold);
  ASSERT_TRUE(waitUntil([&] { return !router.flowRunning(v.id); }, 60000));
  EXPECT_FALSE(router.cancelError().has_value()) << router.cancelError().value_or("");
  EXPECT_TRUE(rig.jobsOf(v).empty());
  // Uses the wider prefix "pass", so files of any pass count, not just the first checkpoint seen
  // earlier.
  EXPECT_TRUE(rig.filesOf(v, "pass").empty());
  EXPECT_FALSE(router.latestJob().has_value());
  // The video itself stays listed and selected; only its job is gone, so the pane returns to the
  // import options.
  EXPECT_EQ(router.route(), DetailRoute::importOptions);
}

}  // namespace
}  // namespace kelvara::testing
