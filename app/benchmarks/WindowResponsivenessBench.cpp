// How long the window's GUI thread goes without turning its event loop while the application
// works: a 5 ms heartbeat timer on the GUI thread records the longest gap between two of its
// ticks during three phases, in the real window over the real container (OpenGL on a private
// Xvfb with llvmpipe, the cloud stand-in on 127.0.0.1, a private keyring session):
//   import      20 copies of the test video imported through the library (probe, poster, row);
//   analyze     one of them analysed to the end from its processing screen (all six passes);
//   scroll      a library of 500 videos scrolled through the sidebar by the mouse wheel.
// The database, the disk, the keyring and the network are never touched on the GUI thread, so
// the longest gap should stay under 50 ms. One run of each phase; not a Google Benchmark loop.
//
// Recorded 2026-12-27, llvmpipe on 15 hardware threads, longest gap per phase:
//   release build: import 35.5 ms, analyze 91.2 ms, scroll 32.7 ms — the analysis is over the
//                  target; import and scroll are under it;
//   release, once the pipeline's threads ran below the window's (nice +10): import 33.7 ms,
//                  analyze 70.1 ms, scroll 31.8 ms. The analysis's gaps are the GUI thread
//                  waiting to hand a frame to the render thread, whose llvmpipe rasteriser
//                  shares the processors with the encoder;
//   debug build (ASan): import 156.5 ms, analyze 207.6 ms, scroll 181.6 ms.
// Release, 2026-12-27, load average 48–72 (other builds and tests running), four runs, analyze:
// longest gap 135.7, 101.1, 79.6 and 148.5 ms. Where it began: once 19 ms after the processing
// page was shown (its first frame: the GUI thread blocked 68 ms for sync while the render thread
// swapped); twice in the middle of the run, the last one across the passes evaluate, cloud
// enhance and render beginning within 100 ms of each other, where QSG_RENDER_TIMING shows no
// sync for 148 ms while the render thread went on drawing: the GUI thread itself was busy, not
// waiting for a frame. Making the page was therefore not the main cost: the pass chain made its
// six rows anew for every change of its inputs (each progress tick, each new pass).
// Release, 2026-12-27, load average 43–60, two paired alternating rounds, before/after the pass
// chain's rows were updated in place (and the sidebar's and placeholders' changes): analyze
// 112.4, 98.5 / 68.0, 63.1 ms — now at the processing page's first frame (+16–22 ms after it is
// shown), still over the target; import 42.8, 35.0 / 39.1, 29.7 ms; scroll 51.4, 39.3 / 34.0, 42.4 ms.
// Release, 2026-12-28, cores 8–14 only, load average 6–15, runs started only while no other
// pipeline run was going, three alternating rounds (and one before them), before/after the
// sidebar reused its rows and shapes of one look were painted once: analyze 53.8, 57.0, 56.0,
// 58.7 / 57.5, 61.1, 56.7 ms (each at the processing page's first frame, +11–16 ms after it is
// shown); import 19.4, 28.5, 18.9, 31.0 / 26.3, 20.0, 26.7 ms; scroll 36.7, 30.7, 28.1, 31.0 /
// 33.7, 22.5, 28.9 ms. The analysis is unchanged: the page shows once, so none of its looks are
// kept when it is first drawn, and sharing the few it repeats (the pass rows') did not shorten
// that frame measurably. Measured and not kept: the routed page made by an asynchronous Loader
// gave analyze 41.1 and 57.3 ms (the gap moves to the page's first frame, +25 and +89 ms) but
// import 60.0 and 67.5 ms: making the page is not what the analysis's gap waits for.
// Release, 2026-12-28, load average 2–8. A profile of the render thread at the processing
// page's first frame: half of its ~70 ms inside llvmpipe's LLVM compiler (MCJIT), compiling the
// shaders of drawing this window had not done before, while the GUI thread waited for sync. Mesa
// keeps those shaders in the user's cache folder, so a desktop compiles them once; the session
// these benchmarks run in had a fresh cache folder each run, so every run measured a first
// start. The renderer's cache now stays in the build folder (BenchWindow.h) and the run says
// whether it was warm. With a warm cache the longest gap became the import page being made
// (~60 ms of the GUI thread; about a quarter of it the options card's four menus and their entries);
// menus now make their entries when first opened. Figures (import / analyze / scroll):
//   first start (empty cache):  17.9 / 58.1 / 29.6 ms (the processing page's first frame, +11 ms)
//   later starts (warm cache):  9.3 / 39.3 / 20.4, 9.1 / 45.3 / 10.3, 8.8 / 35.4 / 19.0 ms
//                               (the analysis's gap is the import page being made, at 0.00 s)
// Target met at every start but a machine's first; the first start's 58 ms is llvmpipe
// compiling shaders on the render thread. With the sidebar's clear taking its rows back:
// later starts 22.7 / 35.5 / 16.8 and 17.5 / 32.0 / 11.8 ms, a first start 17.7 / 58.7 / 30.7 ms.
// Measured and not kept: the processing screen's spinners still (no rotation) left the first
// start's gap at 57.1 and 51.9 ms, so the rotated drawing is not what is compiled then. They
// draw ~170 frames a second on llvmpipe without vsync (the analysis took 14 s without them,
// 16 s with them).

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "PipelineKit/Storage/LibraryStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "VideoEngine/ImportedVideo.h"
#include "app/DesignSystem/ControlsStyle.h"
#include "app/DesignSystem/FontCatalog.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Processing/ProcessingViewModel.h"
#include "app/Shell/ContentRouter/ContentRouterModel.h"
#include "app/Shell/UserDefaults.h"
#include "app/tests/MainWindow.h"
#include "tests/support/StandinProcess.h"
#include "app/benchmarks/BenchWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kelvara;
using bench::Heartbeat;
using bench::waitFor;

QObject* findObject(QObject* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  return root->findChild<QObject*>(name);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "window_responsiveness_bench: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A private session bus and keyring, as the tests have: re-run under scripts/with-test-session.
  if (!bench::runInTestSession(argc, argv)) return fail("cannot start scripts/with-test-session");
  const char* fixtures = std::getenv("KELVARA_FIXTURES_DIR");
  const fs::path video = fs::path(fixtures ? fixtures : KELVARA_BENCH_FIXTURES_DIR) / "talking-head.mp4";
  if (!fs::exists(video)) return fail("test video missing: " + video.string() + " (scripts/make-fixtures)");

  bench::WindowBenchEnvironment environment("responsiveness");
  const fs::path& scratch = environment.scratch();
  fs::create_directories(scratch / "media");

  kelvara::standin::StandinProcess server;
  ::setenv("KELVARA_CLOUD_BASE_URL", server.baseURL().c_str(), 1);

  int result = 0;
  {
    QGuiApplication app(argc, argv);
    AppWorkers workers;
    applyControlsStyle();
    FontCatalog::load(QLocale(QLocale::English, QLocale::UnitedStates));

    // Signed in with credits to spend, past the onboarding.
    KeychainSessionStore store = KeychainSessionStore::application();
    store.service += ".bench";
    store.legacyService += ".bench";
    DeviceIDStore ids(scratch / "device.json");
    const std::string device = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    ids.save(device);
    auto registration = std::make_shared<DeviceRegistration>(ids, store);
    if (!registration->storeSessionToken(server.issueToken("bench@example.com", device))) return fail("keyring refused the session");
    server.setBalance("bench@example.com", 10000);
    UserDefaults defaults(scratch / "config" / "settings.json");
    defaults.set(QStringLiteral("onboardingComplete"), true);

    AppContainer::Options options;
    options.defaults = &defaults;
    options.core.deviceRegistration = registration;
    options.core.preinstallSpeechModels = false;
    kelvara::testing::MainWindow main(std::move(options));
    if (!main.window || !QTest::qWaitForWindowExposed(main.window)) return fail("the window did not show");
    if (!main.waitUntilStarted(60000) || !main.startup.container()) return fail("the container was not built");

    QObject* navigation = findObject(main.window, QStringLiteral("mainNavigation"));
    auto library = [&] {
      return navigation ? qobject_cast<LibraryViewModel*>(
                              navigation->property("navigation").value<QObject*>()->property("libraryViewModel").value<QObject*>())
                        : nullptr;
    };
    if (!waitFor([&] { return library() != nullptr; }, 20)) return fail("no library view model");

    Heartbeat heartbeat;
    struct Phase {
      const char* name;
      double longestMs;
      long beats;
      double seconds;
      double longestAt;
      std::string longestAfter;
    };
    std::vector<Phase> phases;
    auto measure = [&](const char* name, const std::function<bool()>& work) {
      const auto started = Clock::now();
      heartbeat.start();
      const bool ok = work();
      heartbeat.stop();
      phases.push_back({name, heartbeat.longestMs(), heartbeat.beats(),
                        std::chrono::duration<double>(Clock::now() - started).count(), heartbeat.longestAtSeconds(),
                        heartbeat.longestAfter()});
      const Phase& p = phases.back();
      std::fprintf(stderr, "window_responsiveness_bench: %s %s: longest gap %.1f ms over %.1f s, at %.2f s %s\n", name,
                   ok ? "done" : "DID NOT FINISH", p.longestMs, p.seconds, p.longestAt, p.longestAfter.c_str());
      return ok;
    };

    // Import: 20 files (each its own copy, as duplicates are refused).
    std::vector<fs::path> files;
    for (int i = 0; i < 20; ++i) {
      const fs::path copy = scratch / "media" / ("episode-" + std::to_string(i + 1) + ".mp4");
      fs::copy_file(video, copy, fs::copy_options::overwrite_existing);
      files.push_back(copy);
    }
    bool imported = false;
    measure("import 20 files", [&] {
      library()->importVideos(files, [&] { imported = true; });
      return waitFor([&] { return imported && library()->projects().size() == 20; }, 600);
    });

    // Analyze: the newest video, from its page, to the end.
    QObject* router = nullptr;
    measure("analyze one video", [&] {
      const QString id = QString::fromStdString(library()->projects().front().id.uuidString());
      heartbeat.mark("the video selected");
      QMetaObject::invokeMethod(navigation->property("navigation").value<QObject*>(), "selectVideo", Q_ARG(QString, id));
      if (!waitFor([&] { return (router = findObject(main.window, QStringLiteral("contentRouterModel"))) != nullptr &&
                                router->property("pageName").toString() == "ImportDetailView"; }, 30)) {
        return false;
      }
      // Which page the longest gap follows.
      if (auto* model = qobject_cast<ContentRouterModel*>(router)) {
        QObject::connect(model, &ContentRouterModel::stateChanged, model, [&, model, shown = QString()]() mutable {
          if (model->pageNameText() == shown) return;
          shown = model->pageNameText();
          heartbeat.mark("page " + shown.toStdString());
          // And the passes the processing screen shows.
          if (shown != QStringLiteral("ProcessingView")) return;
          QTimer::singleShot(0, model, [&] {
            auto* processing = qobject_cast<ProcessingViewModel*>(findObject(main.window, QStringLiteral("processingViewModel")));
            if (!processing) return;
            QObject::connect(processing, &ProcessingViewModel::currentPassChanged, processing, [&heartbeat, processing] {
              heartbeat.mark("pass " + processing->currentPassText().toStdString());
            });
          });
        });
      }
      heartbeat.mark("analysis asked for");
      QMetaObject::invokeMethod(router, "startProcessingFromPage",
                                Q_ARG(QVariantMap, (QVariantMap{{"clipCount", 3}, {"maxClipDurationSeconds", 30},
                                                                {"language", "english"}})));
      return waitFor([&] { return router->property("pageName").toString() == "CandidatesView"; }, 900);
    });

    // Scroll: 480 more rows from a connection of their own, then the wheel over the sidebar.
    {
      LibraryStore rows(platform::DatabaseQueue::open(DatabaseManager::databasePath()));
      for (int i = 0; i < 480; ++i) {
        ImportedVideo row;
        row.id = VideoID::random();
        row.metadata.duration = 600 + i;
        const fs::path file = scratch / "media" / ("archive-" + std::to_string(i) + ".mp4");
        rows.insertImportedVideo(file, file, row, false);
      }
    }
    measure("scroll 500 videos", [&] {
      if (!waitFor([&] { return library()->projects().size() == 500; }, 60)) return false;
      auto* list = qobject_cast<QQuickItem*>(findObject(main.window, QStringLiteral("sidebarVideos")));
      if (!list) return false;
      const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
      for (int step = 0; step < 240; ++step) {
        const int delta = step < 120 ? -120 : 120;
        QWheelEvent wheel(at, main.window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(main.window, &wheel);
        QTest::qWait(16);
      }
      return true;
    });

    std::printf("%-20s %12s %8s %9s\n", "phase", "longest gap", "beats", "seconds");
    double worst = 0;
    for (const auto& p : phases) {
      std::printf("%-20s %9.1f ms %8ld %9.1f\n", p.name, p.longestMs, p.beats, p.seconds);
      worst = std::max(worst, p.longestMs);
    }
    std::printf("longest gap overall: %.1f ms (target: under 50 ms)\n", worst);
    result = phases.size() == 3 ? 0 : 1;
    store.deleteToken(store.service);
  }
  return result;
}
