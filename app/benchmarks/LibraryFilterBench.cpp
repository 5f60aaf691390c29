// Loading and filtering a library of 500 videos in the real window (OpenGL on a private Xvfb
// with llvmpipe): how long the library takes from the view model's load to its 500 rows, and,
// for each keystroke typed into the sidebar's search field, the time from the key to the next
// frame on screen (the filter, the list's new rows and their drawing). Target: under 20 ms per
// keystroke. One measured run; not a Google Benchmark loop.
//
// Recorded 2026-12-27, llvmpipe on 15 hardware threads:
//   release build: reload 6.3 ms; keystroke to frame median 14.4 ms, max 49.4 ms (the keystrokes
//                  that replace most of the visible rows take 35–49 ms, the rest 14–15 ms);
//   debug build (ASan): reload 124 ms; keystroke median 23.7 ms, max 374 ms.
// Recorded 2026-12-27 on a loaded machine (load average 57–72, paired alternating runs), release:
//   before hidden shapes skipped painting and placeholders were kept: max 74.2 / 99.3 ms;
//   after: max 56.3 / 61.7 ms (medians 25–27 ms both). The slow keystrokes are those that
//   make most visible rows anew: the rows' delegates and their posters' first paint.
// Release, 2026-12-27, load average 35–39, three paired alternating rounds, before/after the
// sidebar's rows became a list model (a kept row keeps its delegate) and placeholders were
// painted on a worker: keystroke median 21.6–23.9 / 14.9–17.5 ms, max 46.7–52.0 / 36.7–45.6 ms;
// reload 4.3–15.4 / 6.4–8.8 ms. The slowest keystrokes still bring in most of the visible rows.
// Release, 2026-12-28, load average 14.8–15.9 (cores 8–14 only), four paired alternating rounds,
// before/after the list reused the rows a keystroke drops (and the row was made lighter, a
// tile's clip cut once per geometry, shapes of one look painted once): keystroke median
// 13.5–15.0 / 13.0–15.3 ms, max 27.8–35.0 / 25.5–31.6 ms. The keystroke that swaps the visible
// rows ("episode 1") went from 27.2–34.3 to 19.7–20.4 ms and the later rounds' clears from
// 21.1–33.6 to 2.6–21.1 ms: their rows come from the pool. The run's first clear stays at
// 25.5–31.6 ms: the pool is empty then (the list makes the rows inserted above before it
// releases those pushed below), so its 21 rows are made new. Its frame, from the trace: the
// 5 ms update timer (the filter, ~3 ms, runs inside it), ~6 ms polish making the rows, ~4 ms of
// sync painting them and ~7 ms of llvmpipe drawing and swapping the window. Any keystroke pays
// the timer and the swap (12–16 ms under this load).
// Release, 2026-12-28, load average 2–8, three runs each. Before: once a filter was cleared the
// list's default highlight chased its current row without end, so the window drew a frame every
// ~10 ms from then on (keystrokes of later rounds seemed faster, 7 ms, because a frame was
// always under way); max 23.9–29.1 ms. After the highlight stopped moving, the keyed rows moved
// in runs (the clear: 3 inserts instead of 389), each video's row map was kept and hidden
// shapes made no surface: the filter's own work for the clear went from 4.4–4.9 to 1.6–2.2 ms;
// every keystroke but one 13–20 ms (median 13.9–14.2 ms), the run's first clear 22.2–24.9 ms.
// That keystroke made the 21 rows it brought in anew (the later clears took theirs back,
// 17–20 ms): the list makes the rows inserted above the ones it keeps before it sets aside those
// pushed out. Its frame, from the profile: ~2 ms filter, ~4 ms waiting for the window's 5 ms
// update timer, ~8 ms making the rows (object creation, bindings, text shaping), ~12 ms sync,
// llvmpipe drawing and the swap.
// Release, 2026-12-28, load average 3–4, four runs, once a clear that brings in more than a
// screenful lets the shown rows go first and the list lays itself out between (so every clear
// takes its rows back): keystroke median 13.4–13.8 ms, max 16.7–19.9 ms. Target met.

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "PipelineKit/Storage/LibraryStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "VideoEngine/ImportedVideo.h"
#include "app/DesignSystem/ControlsStyle.h"
#include "app/DesignSystem/FontCatalog.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Shell/UserDefaults.h"
#include "app/tests/MainWindow.h"
#include "app/benchmarks/BenchWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kelvara;
using bench::waitFor;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int fail(const std::string& why) {
  std::fprintf(stderr, "library_filter_bench: %s\n", why.c_str());
  return 1;
}

const char* const titleWords[] = {"interview", "podcast", "keynote", "stream", "panel", "lecture", "q&a", "review"};

}  // namespace

int main(int argc, char** argv) {
  bench::WindowBenchEnvironment environment("filter");
  const fs::path& scratch = environment.scratch();
  // The cloud is never reached here; an address nobody listens on keeps it that way.
  ::setenv("KELVARA_CLOUD_BASE_URL", "http://127.0.0.1:9/", 1);

  // 500 videos, named the way a podcaster's library is.
  {
    LibraryStore rows(DatabaseManager::openDatabase());
    for (int i = 0; i < 500; ++i) {
      ImportedVideo row;
      row.id = VideoID::random();
      row.metadata.duration = 300 + 7 * i;
      const std::string title = std::string(titleWords[i % 8]) + " episode " + std::to_string(i + 1);
      const fs::path file = scratch / "media" / (title + ".mp4");
      rows.insertImportedVideo(file, file, row, false);
    }
  }

  int result = 0;
  {
    QGuiApplication app(argc, argv);
    AppWorkers workers;
    applyControlsStyle();
    FontCatalog::load(QLocale(QLocale::English, QLocale::UnitedStates));
    UserDefaults defaults(scratch / "config" / "settings.json");
    defaults.set(QStringLiteral("onboardingComplete"), true);
    AppContainer::Options options;
    options.defaults = &defaults;
    options.core.preinstallSpeechModels = false;
    options.core.checkStoredSession = false;
    kelvara::testing::MainWindow main(std::move(options));
    if (!main.window || !QTest::qWaitForWindowExposed(main.window)) return fail("the window did not show");
    if (!main.waitUntilStarted(60000) || !main.startup.container()) return fail("the container was not built");

    QObject* navigation = main.window->findChild<QObject*>(QStringLiteral("mainNavigation"));
    auto library = [&] {
      QObject* model = navigation ? navigation->property("navigation").value<QObject*>() : nullptr;
      return model ? qobject_cast<LibraryViewModel*>(model->property("libraryViewModel").value<QObject*>()) : nullptr;
    };
    if (!waitFor([&] { return library() != nullptr && library()->projects().size() == 500; }, 60)) {
      return fail("the library did not show its 500 videos");
    }

    // Loading: a reload of the whole library, to its rows in the model.
    std::vector<double> loads;
    for (int i = 0; i < 5; ++i) {
      bool loaded = false;
      const auto started = Clock::now();
      library()->loadProjects([&] { loaded = true; });
      if (!waitFor([&] { return loaded; }, 30)) return fail("a reload did not finish");
      loads.push_back(ms(Clock::now() - started));
    }

    // Filtering: each keystroke, from the key to the next frame shown.
    QQuickItem* field = main.find(QStringLiteral("searchInput"));
    int frames = 0;
    QObject::connect(main.window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    std::vector<double> keystrokes;
    const QString typed = QStringLiteral("episode 1");
    for (int round = 0; round < 3; ++round) {
      if (field) {
        main.click(QStringLiteral("searchInput"));
      }
      for (int i = 0; i <= typed.size(); ++i) {
        const QString text = i < typed.size() ? typed.left(i + 1) : QString();
        QTest::qWait(50);  // the previous frame is out
        const int before = frames;
        const auto started = Clock::now();
        if (!field) {
          // No field to type into: the filter and the list the view would read, without drawing.
          library()->setSearchText(text);
          (void)library()->filteredProjectList();
        } else {
          if (i < typed.size()) main.type(typed.mid(i, 1));
          else library()->setSearchText(text);  // clearing the field at the end of a round
          if (!waitFor([&] { return frames > before; }, 10)) return fail("no frame after a keystroke");
        }
        keystrokes.push_back(ms(Clock::now() - started));
      }
    }
    if (std::getenv("KELVARA_BENCH_VERBOSE")) {
      for (const double k : keystrokes) std::printf("%.1f ", k);
      std::printf("\n");
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    const double median = keystrokes[keystrokes.size() / 2];
    std::sort(loads.begin(), loads.end());
    std::printf("library of 500: reload %.1f ms (median of 5, max %.1f ms)\n", loads[loads.size() / 2], loads.back());
    std::printf("keystroke to frame (%zu keystrokes%s): median %.1f ms, max %.1f ms (target: under 20 ms)\n",
                keystrokes.size(), field ? "" : ", through the model: no search field found", median, keystrokes.back());
  }
  return result;
}
