// How fast the clip editor's preview follows an edit, on OpenGL on a private Xvfb (llvmpipe),
// over the real view model and editor context, a real SQLite file and rendered clips:
//   tagline text    30 edits of the clip's tagline wording: from the edit until the pane shows
//                   the render engine's card of the new wording (1080 × 1920, drawn on a worker);
//   tagline style   30 changes of the card style, cycling through the offered styles;
//   caption style   30 changes of the caption style, cycling through the presets, until the
//                   caption line's new tile is shown;
//   typing          30 characters typed into a tagline field at 10 a second (each keystroke an
//                   edit of the wording, as the tuner's field makes it): the GUI thread's longest
//                   gap between two ticks of a 5 ms heartbeat.
// Median and max of each series; one run, not a Google Benchmark loop.
//
// Target: an edit shows its image within 150 ms, and no gap passes 50 ms while typing.
//
// Recorded 2026-12-27, llvmpipe on 15 hardware threads, release build. Earlier runs (other
// builds running) had the first tagline edit at 226–277 ms: it started while the window's first
// frame was still being drawn (every texture and shader made for the first time: 342 ms, 233 of
// them in the swap), so it measured the opening, not the edit. The edits now start once the pane
// is on screen. Three runs at a load average of 41–45 (four other builds running):
//   tagline text    median 13.0–19.0 ms, max 33.1–55.2 ms;
//   tagline style   median 12.8–14.0 ms, max 21.2–35.9 ms;
//   caption style   median 6.7–6.8 ms, max 16.8–19.7 ms;
//   typing          longest gap 17.3–38.6 ms.

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/PreviewImages.h"
#include "app/Clips/tests/views/ClipsLibrary.h"
#include "app/DesignSystem/ControlsStyle.h"
#include "app/DesignSystem/FontCatalog.h"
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
Item {
    width: 760
    height: 900
    property CandidatesViewModel vm
    property string clipId
    ClipEditorContext { id: ctx; viewModel: vm; candidateId: clipId }
    ClipEditorPreviewPane { width: 380; height: parent.height; viewModel: vm; context: ctx }
    TextInput {
        objectName: "taglineField"
        x: 400
        y: 40
        width: 320
        height: 30
        color: "white"
        font.pixelSize: 14
        onTextEdited: vm.setTaglineText(clipId, text)
    }
}
)";

int fail(const std::string& why) {
  std::fprintf(stderr, "editor_preview_bench: %s\n", why.c_str());
  return 1;
}

template <class T>
T* find(QQuickItem* root, const char* name) {
  std::vector<QQuickItem*> todo{root};
  while (!todo.empty()) {
    QQuickItem* item = todo.back();
    todo.pop_back();
    if (item->objectName() == QLatin1String(name)) return qobject_cast<T*>(item);
    for (QQuickItem* child : item->childItems()) todo.push_back(child);
  }
  return nullptr;
}

struct Series {
  std::vector<double> ms;
  double median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? -1 : sorted[sorted.size() / 2];
  }
  double max() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

// Each edit, then until `shown` holds; the time of each.
template <class Edit, class Shown>
bool measure(Series& series, int count, Edit edit, Shown shown) {
  for (int i = 0; i < count; ++i) {
    const auto started = Clock::now();
    edit(i);
    if (!waitFor([&] { return shown(i); }, 20)) return false;
    series.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    QTest::qWait(30);
  }
  return true;
}

void report(const char* name, const Series& s) {
  std::fprintf(stderr, "editor_preview_bench: %-14s edit to image: median %.1f ms, max %.1f ms over %zu edits\n", name,
               s.median(), s.max(), s.ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runInTestSession(argc, argv)) return fail("cannot start scripts/with-test-session");
  if (!std::getenv("KELVARA_FIXTURES_DIR")) ::setenv("KELVARA_FIXTURES_DIR", KELVARA_BENCH_FIXTURES_DIR, 1);
  bench::WindowBenchEnvironment environment("editor-preview");

  QGuiApplication app(argc, argv);
  AppWorkers workers;
  applyControlsStyle();
  FontCatalog::load(QLocale(QLocale::English, QLocale::UnitedStates));

  kelvara::testing::ClipsLibrary lib;
  std::vector<kelvara::testing::SeededClip> clips;
  const LibraryVideo video = lib.addClipsVideo(3, clips);
  ServiceHandles services;
  services.database = lib.database;
  services.jobStore = lib.jobStore;
  services.artifactStore = lib.artifacts;
  CandidatesViewModel vm;
  vm.setServices(services);
  vm.setVideo(LibraryVideoItem::toVariant(video));
  vm.load();
  if (!waitFor([&] { return vm.loaded() && !vm.candidates().empty(); }, 60)) return fail("the clips did not load");
  const ClipID clip = vm.candidates().front().id;
  const QString id = QString::fromStdString(clip.uuidString());
  TranscriptSegment cue;
  cue.id = Uuid::random();
  cue.text = "A caption line to draw";
  cue.tokens = {TranscriptToken{" A", 0, 0.2}, TranscriptToken{" caption", 0.2, 0.6}};
  lib.artifacts->write(ClipCaptionArtifact(clip.uuidString(), ContentLanguage::english, {cue}, CaptionTiming::anchored,
                                           std::nullopt, std::nullopt),
                       ArtifactStore::FileName::captions(clip), video.id);
  vm.loadCaptionCues(id);

  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view.resize(760, 900);
  view.setColor(QColor(18, 24, 33));
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return fail("the window did not show");
  QQmlComponent component(view.engine());
  component.setData(scene, QUrl::fromLocalFile(QStringLiteral("/bench/EditorPreview.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
      {{"vm", QVariant::fromValue(&vm)}, {"clipId", id}}, view.rootContext()));
  if (!root) return fail(component.errorString().toStdString());
  root->setParentItem(view.contentItem());
  auto* card = find<TaglineCardImage>(root, "previewTaglineCard");
  auto* caption = find<CaptionGlyphImage>(root, "previewCaption");
  auto* field = find<QQuickItem>(root, "taglineField");
  if (!card || !caption || !field) return fail("the pane's parts are missing");
  if (!waitFor([&] { return card->ready() && caption->ready(); }, 30)) return fail("the first images never came");
  // The edits start once the pane is on screen: the window's first frames (every texture and
  // shader made for the first time; 300 ms and more on llvmpipe under load) are the opening's
  // cost, not an edit's, and a person reads the pane before typing.
  int swapped = 0;
  QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++swapped; });
  view.update();
  if (!waitFor([&] { return swapped >= 2; }, 30)) return fail("the pane was never drawn");
  QTest::qWait(500);

  Series text;
  if (!measure(
          text, 30, [&](int i) { vm.setTaglineText(id, QStringLiteral("Edit number %1 of the hook").arg(i)); },
          [&](int i) { return card->ready() && card->text() == QStringLiteral("Edit number %1 of the hook").arg(i); })) {
    return fail("a tagline text edit never showed");
  }
  const QStringList styles{"coverCardTopSafe", "stickerBouncy", "titleBarSlim", "glassOutlined", "titleCardWhite"};
  Series style;
  if (!measure(
          style, 30, [&](int i) { vm.setTaglineStyle(id, styles[i % styles.size()]); },
          [&](int i) { return card->ready() && card->style() == styles[i % styles.size()]; })) {
    return fail("a tagline style change never showed");
  }
  const QStringList captionStyles{"karaokePerWord", "minimalBottom", "phraseBlock", "boldWord"};
  Series captionStyle;
  if (!measure(
          captionStyle, 30, [&](int i) { vm.setCaptionStyle(id, captionStyles[i % captionStyles.size()]); },
          [&](int i) { return caption->ready() && caption->style() == captionStyles[i % captionStyles.size()]; })) {
    return fail("a caption style change never showed");
  }

  // Typing: one key every 100 ms into the field, the heartbeat running throughout.
  field->forceActiveFocus();
  const QString typed = QStringLiteral("The quick brown fox jumps over");
  Heartbeat heartbeat;
  heartbeat.start();
  for (const QChar c : typed) {
    QTest::keyClick(&view, c.toLatin1());
    QTest::qWait(100);
  }
  const bool settled = waitFor([&] { return card->ready() && card->text() == typed; }, 20);
  heartbeat.stop();
  if (!settled) return fail("the typed wording never showed");

  report("tagline text", text);
  report("tagline style", style);
  report("caption style", captionStyle);
  std::fprintf(stderr, "editor_preview_bench: typing 30 characters at 10/s: longest gap %.1f ms (%ld beats)\n",
               heartbeat.longestMs(), heartbeat.beats());
  return 0;
}
