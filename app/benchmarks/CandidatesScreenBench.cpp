// How fast one video's clip list comes up and how smoothly its grid scrolls, on OpenGL on a
// private Xvfb (llvmpipe), over the real view model, a real SQLite file and a video whose 50
// rendered clips have their files (the talking-head fixture as the source):
//   first open   from the rows read (the view model's load applied) until every card of the
//                first screen shows its vertical still; the stills do not exist yet, so they are
//                made from the source's frames (off the GUI thread), then decoded by the tiles;
//   second open  the same with the stills on disk (only reading and decoding them);
//   scroll       the grid scrolled from top to bottom and back by the mouse wheel: the GUI
//                thread's longest gap between two ticks of a 5 ms heartbeat.
// One run of each; not a Google Benchmark loop.
//
// The stills are made and decoded off the GUI thread, so no gap should pass 50 ms.
//
// Recorded 2026-12-27, llvmpipe on 15 hardware threads, debug build (ASan), two runs:
//   first open   rows to stills 8.2–9.3 s (50 stills made from the source, one after another);
//                longest gap 282–1548 ms — over the target, to be measured in a release build;
//   second open  rows to stills 54–577 ms, longest gap 51–441 ms;
//   making the screen with its first cards: 16–68 ms;
//   scroll       longest gap 50–97 ms over 4.1 s.
// Release build, two runs:
//   first open   rows to stills 1.9–2.2 s, longest gap 144–148 ms (the 50 stills being made);
//   second open  rows to stills 34.4–34.9 ms, longest gap 32.2–32.7 ms;
//   making the screen with its first cards: 18–24 ms;
//   scroll       longest gap 26.0–29.4 ms over 4 s.
// Release, 2026-12-27, load average 57–65, paired alternating runs, before/after fitted stills
// and kept placeholders: first open longest gap 189–191 / 182–183 ms (unchanged: the sync that
// paints every first-screen card's placeholder glow for the first time, and llvmpipe compiling
// its shaders); rows to stills 6.0–7.1 s both (the 50 stills made serially).
// Release, 2026-12-27, load average 42–43, three paired alternating rounds, before/after the
// placeholder artwork painted on a worker and the stills of the cards on screen made first:
//   first open   rows to stills 4.50–5.81 s / 0.46–0.67 s (one quiet run: 0.20 s);
//                longest gap 153–213 / 179–214 ms — unchanged, and not the painting: it begins
//                as the rows arrive, and QSG_RENDER_TIMING shows the GUI thread blocked for sync
//                456 and 155 ms while the render thread swaps its first two frames of cards
//                (swap 388 and 135 ms: llvmpipe rasterising them on a loaded machine);
//   second open  rows to stills 41–58 / 48–71 ms, longest gap 39–56 / 46–67 ms;
//   scroll       longest gap 35.5–49.9 / 38.2–43.6 ms.

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/tests/views/ClipsLibrary.h"
#include "app/DesignSystem/ControlsStyle.h"
#include "app/DesignSystem/FontCatalog.h"
#include "app/DesignSystem/ThumbFrame.h"
#include "app/Foundation/AppServices.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/LibraryVideoItem.h"
#include "app/benchmarks/BenchWindow.h"

Q_IMPORT_QML_PLUGIN(Kelvara_ClipsPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)

namespace {

using namespace kelvara;
using bench::Heartbeat;
using bench::waitFor;
using Clock = std::chrono::steady_clock;

const char* scene = R"(
import QtQuick
import Kelvara.Clips
CandidatesView {}
)";

int fail(const std::string& why) {
  std::fprintf(stderr, "candidates_screen_bench: %s\n", why.c_str());
  return 1;
}

std::vector<QQuickItem*> visualTree(QQuickItem* root) {
  std::vector<QQuickItem*> out;
  std::vector<QQuickItem*> todo{root};
  while (!todo.empty()) {
    QQuickItem* item = todo.back();
    todo.pop_back();
    out.push_back(item);
    for (QQuickItem* child : item->childItems()) todo.push_back(child);
  }
  return out;
}

// Every card inside the window shows its still (a card's tile counts when it overlaps the view).
bool firstScreenShown(QQuickView& view) {
  int shown = 0;
  for (QQuickItem* item : visualTree(view.contentItem())) {
    auto* thumb = qobject_cast<ThumbFrame*>(item);
    if (!thumb || !thumb->isVisible()) continue;
    const QRectF box = thumb->mapRectToScene(QRectF(0, 0, thumb->width(), thumb->height()));
    if (box.bottom() < 0 || box.top() > view.height()) continue;
    if (!thumb->imageLoaded()) return false;
    ++shown;
  }
  return shown > 0;
}

struct Open {
  double rowsToStillsMs = -1;
  double buildGapMs = -1;   ///< the screen made, the rows read and the first cards made
  double longestGapMs = -1;  ///< from the rows read to the stills shown
  double longestGapAt = -1;  ///< seconds from the rows read to where that gap began
};

// A window of its own for each showing (as the router makes the page anew), left open.
std::unique_ptr<QQuickView> makeView() {
  auto view = std::make_unique<QQuickView>();
  view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view->resize(1100, 900);
  view->setColor(QColor(18, 24, 33));
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) return nullptr;
  return view;
}

Open openScreen(QQuickView& view, const LibraryVideo& video, const ServiceHandles& services) {
  AppServices::of(*view.engine()).provide(services);
  AppServices::of(*view.engine()).markReady();
  QQmlComponent component(view.engine());
  component.setData(scene, QUrl::fromLocalFile(QStringLiteral("/bench/CandidatesScreen.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.beginCreate(view.rootContext()));
  if (!root) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return {};
  }
  root->setProperty("video", QVariant::fromValue(LibraryVideoItem{video}));
  component.completeCreate();
  root->setParentItem(view.contentItem());
  root->setSize(view.size());
  auto* vm = root->findChild<CandidatesViewModel*>(QStringLiteral("candidatesViewModel"));
  Open result;
  Heartbeat heartbeat;
  heartbeat.start();
  if (!vm || !waitFor([&] { return vm->loaded(); }, 60)) return result;
  heartbeat.stop();
  result.buildGapMs = heartbeat.longestMs();
  heartbeat.start();
  const auto rowsRead = Clock::now();
  if (!waitFor([&] { return firstScreenShown(view); }, 120)) return result;
  result.rowsToStillsMs = std::chrono::duration<double, std::milli>(Clock::now() - rowsRead).count();
  heartbeat.stop();
  result.longestGapMs = heartbeat.longestMs();
  result.longestGapAt = heartbeat.longestAtSeconds();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runInTestSession(argc, argv)) return fail("cannot start scripts/with-test-session");
  if (!std::getenv("KELVARA_FIXTURES_DIR")) ::setenv("KELVARA_FIXTURES_DIR", KELVARA_BENCH_FIXTURES_DIR, 1);
  bench::WindowBenchEnvironment environment("candidates");

  QGuiApplication app(argc, argv);
  AppWorkers workers;
  applyControlsStyle();
  FontCatalog::load(QLocale(QLocale::English, QLocale::UnitedStates));

  kelvara::testing::ClipsLibrary lib;
  std::vector<kelvara::testing::SeededClip> clips;
  const LibraryVideo video = lib.addClipsVideo(50, clips);
  ServiceHandles services;
  services.database = lib.database;
  services.jobStore = lib.jobStore;
  services.artifactStore = lib.artifacts;

  auto firstView = makeView();
  if (!firstView) return fail("the window did not show");
  const Open first = openScreen(*firstView, video, services);
  if (first.rowsToStillsMs < 0) return fail("the first open never showed its stills");
  std::fprintf(stderr, "candidates_screen_bench: first open (stills made): rows to stills %.1f ms, longest gap %.1f ms at %.2f s (making the screen and its first cards: %.1f ms)\n",
               first.rowsToStillsMs, first.longestGapMs, first.longestGapAt, first.buildGapMs);
  firstView.reset();
  auto secondView = makeView();
  if (!secondView) return fail("the window did not show");
  QQuickView& view = *secondView;
  const Open second = openScreen(view, video, services);
  if (second.rowsToStillsMs < 0) return fail("the second open never showed its stills");
  std::fprintf(stderr, "candidates_screen_bench: second open (stills on disk): rows to stills %.1f ms, longest gap %.1f ms (making the screen and its first cards: %.1f ms)\n",
               second.rowsToStillsMs, second.longestGapMs, second.buildGapMs);

  // Scroll: wheel steps over the grid to the end and back.
  QQuickItem* grid = nullptr;
  for (QQuickItem* item : visualTree(view.contentItem())) {
    if (item->objectName() == QStringLiteral("candidateGrid") && item->isVisible()) grid = item;
  }
  if (!grid) return fail("no grid");
  const QPointF at = grid->mapToScene(QPointF(grid->width() / 2, 300));
  Heartbeat heartbeat;
  heartbeat.start();
  const auto started = Clock::now();
  auto wheel = [&](int delta) {
    QWheelEvent event(at, view.mapToGlobal(at.toPoint()), QPoint(0, delta), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&view, &event);
    QTest::qWait(16);
  };
  for (int i = 0; i < 120 && !grid->property("atYEnd").toBool(); ++i) wheel(-120);
  for (int i = 0; i < 120 && !grid->property("atYBeginning").toBool(); ++i) wheel(120);
  heartbeat.stop();
  std::fprintf(stderr, "candidates_screen_bench: scroll 50 clips down and up: longest gap %.1f ms over %.1f s (%ld beats)\n",
               heartbeat.longestMs(), std::chrono::duration<double>(Clock::now() - started).count(), heartbeat.beats());
  return 0;
}
