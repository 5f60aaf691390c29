// A person's way through the real window over the real container: import a video, analyse it
// from its page through all six passes to its clips, export them, pause, resume and cancel from
// the processing screen, quit with a run paused and find it there again, tune a clip in the
// editor and apply it (and find it so after a restart), and runs that fail showing why and how
// to recover. The real pipeline (FFmpeg, PocketSphinx, OpenCV, SQLite), the cloud stand-in on
// 127.0.0.1, the test session's keyring and a notification server of the test's own on a
// private session bus.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QImageReader>
#include <QMimeData>
#include <QTest>
#include <QtGui/qpa/qplatformdrag.h>
#include <QtGui/qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "Platform/Media/FrameSampler.h"
#include "app/Account/tests/CloudTestAccount.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/ClipEditorContext.h"
#include "app/Processing/ProcessingViewModel.h"
#include "app/Shell/BatchCompletionNotifier.h"
#include "app/Shell/UserDefaults.h"
#include "app/Shell/tests/FakeNotificationServer.h"
#include "app/tests/MainWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/qt/EventLoopWait.h"
#include "tests/support/qt/PrivateSessionBus.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a person clicks, by the names the screens give them.
const QString analyzeButton = QStringLiteral("analyzeButton");
const QString pauseButton = QStringLiteral("pauseButton");
const QString resumeButton = QStringLiteral("resumeButton");
const QString cancelButton = QStringLiteral("cancelRunButton");
const QString recoveryConfirm = QStringLiteral("reanalyzeButton");  // the language recovery sheet's

constexpr int runTimeoutMs = 600000;

platform::VideoFrame frameOf(const fs::path& file, double seconds) {
  platform::FrameSampler sampler(file);
  auto frame = sampler.frameAt(platform::MediaTime::fromSeconds(seconds, 600), platform::MediaTime::fromSeconds(0.1, 600));
  EXPECT_TRUE(frame.has_value()) << file << " at " << seconds;
  return frame.value_or(platform::VideoFrame{});
}

// The mean absolute difference of two frames' colour channels over rows [top, bottom).
double meanDifference(const platform::VideoFrame& a, const platform::VideoFrame& b, int top, int bottom) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 0;
  double sum = 0;
  std::int64_t n = 0;
  for (int y = top; y < std::min(bottom, a.height); y += 2) {
    for (int x = 0; x < a.width; x += 2) {
      for (int c = 0; c < 3; ++c) sum += std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c]));
      n += 3;
    }
  }
  return n ? sum / double(n) : 0;
}

class WindowJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVARA_REQUIRE_STANDIN();
    source = fixturesDir() / "talking-head.mp4";
    if (!fs::exists(source)) GTEST_SKIP() << "fixture missing: " << source;
    cloud = std::make_unique<CloudTestAccount>();
    baseURL = std::make_unique<ScopedEnv>("KELVARA_CLOUD_BASE_URL", cloud->server.baseURL());
    cloud->signIn();
    cloud->server.setBalance(CloudTestAccount::kEmail, 500);
    defaults.set(QStringLiteral("onboardingComplete"), true);
    // The export folder as Settings keeps it (the screens read the application's own settings).
    UserDefaults::standard().set(QStringLiteral("defaultProjectFolder"), QString::fromStdString(exports.string()));
  }
  void TearDown() override { main.reset(); }

  MainWindow& start() {
    main.reset();
    AppContainer::Options o;
    o.core.deviceRegistration = cloud->registration;
    o.defaults = &defaults;
    main = std::make_unique<MainWindow>(std::move(o));
    EXPECT_TRUE(main->window && QTest::qWaitForWindowExposed(main->window));
    EXPECT_TRUE(main->waitUntilStarted(60000));
    EXPECT_TRUE(main->startup.container()) << main->startup.error().toStdString();
    return *main;
  }
  void quit() {
    main.reset();
    QCoreApplication::processEvents();
  }

  QObject* navigation() const {
    QObject* view = main->window->findChild<QObject*>(QStringLiteral("mainNavigation"));
    return view ? view->property("navigation").value<QObject*>() : nullptr;
  }
  LibraryViewModel* library() const {
    QObject* nav = navigation();
    return nav ? qobject_cast<LibraryViewModel*>(nav->property("libraryViewModel").value<QObject*>()) : nullptr;
  }
  QObject* router() const { return main->window->findChild<QObject*>(QStringLiteral("contentRouterModel")); }
  QString page() const {
    QObject* r = router();
    return r ? r->property("pageName").toString() : QString();
  }
  CandidatesViewModel* candidates() const {
    QQuickItem* screen = main->find(QStringLiteral("candidatesView"));
    return screen ? screen->findChild<CandidatesViewModel*>(QStringLiteral("candidatesViewModel")) : nullptr;
  }
  ProcessingViewModel* processing() const {
    QQuickItem* screen = main->find(QStringLiteral("processingView"));
    return screen ? screen->findChild<ProcessingViewModel*>(QStringLiteral("processingViewModel")) : nullptr;
  }

  // Imports a copy of `file` under its own name, dropped on the import page's drop zone as a
  // file manager drops it or through the library, and selects it.
  LibraryVideo importAndSelect(const fs::path& file, const std::string& name, bool dropped = false) {
    const fs::path copy = media / name;
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(waitUntil([&] { return library() != nullptr; }));
    const std::size_t before = library()->projects().size();
    if (dropped) {
      EXPECT_TRUE(waitUntil([&] { return main->shows(QStringLiteral("dropZone")); }));
      QQuickItem* zone = main->find(QStringLiteral("dropZone"));
      const QPoint at = zone->mapToScene(QPointF(zone->width() / 2, zone->height() / 2)).toPoint();
      QMimeData data;
      data.setData("text/uri-list", QUrl::fromLocalFile(QString::fromStdString(copy.string())).toEncoded() + "\r\n");
      QWindowSystemInterface::handleDrag(main->window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
      QTest::qWait(50);
      QWindowSystemInterface::handleDrop(main->window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
      EXPECT_TRUE(waitUntil([&] { return library()->projects().size() == before + 1 && !library()->isImporting(); }, 120000));
    } else {
      bool done = false;
      library()->importVideos({copy}, [&] { done = true; });
      EXPECT_TRUE(waitUntil([&] { return done; }, 120000));
    }
    const auto& rows = library()->projects();
    const std::string stored = fs::weakly_canonical(copy).string();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const LibraryVideo& v) { return v.filePath == stored; });
    if (it == rows.end()) {
      ADD_FAILURE() << "no row for " << copy;
      return {};
    }
    const LibraryVideo video = *it;
    QMetaObject::invokeMethod(navigation(), "selectVideo", Q_ARG(QString, QString::fromStdString(video.id.uuidString())));
    EXPECT_TRUE(waitUntil([&] { return page() == "ImportDetailView" && main->shows(analyzeButton); }, 30000)) << page().toStdString();
    return video;
  }
  void shot(const std::string& name) {
    const auto dir = viewShotsDir() / viewBackendName();
    fs::create_directories(dir);
    main->window->grabWindow().save(QString::fromStdString((dir / ("WindowJourney." + name + ".png")).string()));
  }
  std::string status() const { return processing() ? processing()->statusText().toStdString() : std::string(); }

  // Opens the clip's editor as a person does: a click on the card's lower part.
  void openEditor(CandidatesViewModel* clips, const QString& clip) {
    QQuickItem* card = main->find(QStringLiteral("candidateCard:") + clip);
    ASSERT_NE(card, nullptr);
    QQuickItem* body = findItem(card, QStringLiteral("cardBodyArea"));
    ASSERT_NE(body, nullptr);
    QTest::mouseClick(main->window, Qt::LeftButton, {}, body->mapToScene(QPointF(body->width() / 2, body->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return clips->drawerId() == clip && main->shows(QStringLiteral("clipEditor")); }, 10000));
  }
  // Clicks an item inside the editor's `section`.
  void clickIn(const QString& section, const QString& name) {
    QQuickItem* root = main->find(section);
    QQuickItem* item = root ? findItem(root, name) : nullptr;
    ASSERT_NE(item, nullptr) << name.toStdString();
    QTest::mouseClick(main->window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  }
  ClipEditorContext* editorContext() const {
    QQuickItem* editor = main->find(QStringLiteral("clipEditor"));
    return editor ? editor->findChild<ClipEditorContext*>(QStringLiteral("clipEditorContext")) : nullptr;
  }

  // The editor's journey on the video's first clip: captions off and the second tagline make
  // "2 changes"; Return applies them for real (a new file whose caption band and card differ, the
  // edit and only it in "clip_edits.json"), the editor closes onto the new render's preview; after
  // a restart the editor shows the applied state with nothing pending, and Reset to AI default
  // brings the AI's version back as two changes to apply.
  void tuneApplyAndReopen(const LibraryVideo& video) {
    CandidatesViewModel* clips = candidates();
    ASSERT_NE(clips, nullptr);
    ASSERT_TRUE(waitUntil([&] { return clips->loaded() && clips->displayed()->rowCount() > 0; }, 30000));
    const QString clip = clips->displayed()->index(0, 0).data(CandidateListModel::clipIdRole).toString();
    const auto store = main->startup.container()->core().artifactStore();
    const ClipID id = *ClipID::parse(clip.toStdString());
    const fs::path render = store->url(ArtifactStore::FileName::render(id), video.id);
    const auto writtenBefore = fs::last_write_time(render);
    // A moment after the hook teaser, where the tagline card and the captions show.
    const Candidate* candidate = nullptr;
    for (const auto& c : clips->candidates()) {
      if (c.id == id) candidate = &c;
    }
    ASSERT_NE(candidate, nullptr);
    const double at = (candidate->coldOpen ? candidate->coldOpen->endSeconds - candidate->coldOpen->startSeconds : 0) + 1.0;
    const auto frameBefore = frameOf(render, at);

    openEditor(clips, clip);
    QTest::qWait(1500);  // the preview's card and caption sample come from the workers
    shot("Editor");
    clickIn(QStringLiteral("tunerCaptionsSection"), QStringLiteral("captionsToggle"));
    QQuickItem* rows = main->find(QStringLiteral("tunerTaglineSection"));
    QQuickItem* second = rows ? findItem(rows, QStringLiteral("taglineVariantRow1")) : nullptr;
    ASSERT_NE(second, nullptr) << "the clip has a second tagline";
    clickIn(QStringLiteral("tunerTaglineSection"), QStringLiteral("taglineVariantRow1"));
    ASSERT_TRUE(waitUntil([&] { return main->text(QStringLiteral("footerChangeCount")) == QStringLiteral("2 changes"); }))
        << main->text(QStringLiteral("footerChangeCount")).toStdString();
    // Return in the tagline's field ends the typing, and applies nothing.
    clickIn(QStringLiteral("tunerTaglineSection"), QStringLiteral("taglineVariantRow1"));
    ASSERT_TRUE(waitUntil([&] { return main->shows(QStringLiteral("taglineField")); })) << "the chosen line is edited in place";
    QTest::keyClick(main->window, Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_FALSE(clips->isRendering(clip));
    EXPECT_FALSE(main->shows(QStringLiteral("taglineField")));
    EXPECT_EQ(main->text(QStringLiteral("footerChangeCount")), QStringLiteral("2 changes"));
    QTest::qWait(800);
    shot("EditorTwoChanges");
    QTest::keyClick(main->window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return clips->drawerId().isEmpty() && clips->previewId() == clip; }, 240000))
        << "Apply re-renders, closes the editor and opens the new render: " << clips->renderError(clip).toStdString();
    EXPECT_NE(fs::last_write_time(render), writtenBefore);
    const auto frameAfter = frameOf(render, at);
    EXPECT_GT(meanDifference(frameBefore, frameAfter, 1100, 1800), 2.0) << "the caption band changed";
    EXPECT_GT(meanDifference(frameBefore, frameAfter, 0, 960), 1.0) << "the tagline card changed";
    const auto document = platform::json::parse(platform::files::readFile(store->url(ArtifactStore::FileName::clipEdits, video.id)));
    EXPECT_EQ(document.at("edits").at(clip.toStdString()),
              (platform::Json{{"taglineIndex", 1}, {"captionsEnabled", false}, {"taglineEnabled", true}, {"introEnabled", true}}))
        << document.dump();
    QTest::qWait(1000);
    shot("PreviewAfterApply");
    QTest::keyClick(main->window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return clips->previewId().isEmpty(); }));

    quit();
    start();
    ASSERT_TRUE(waitUntil([&] { return library() && !library()->projects().empty(); }));
    QMetaObject::invokeMethod(navigation(), "selectVideo", Q_ARG(QString, QString::fromStdString(video.id.uuidString())));
    ASSERT_TRUE(waitUntil([&] { return page() == "CandidatesView" && candidates() && candidates()->loaded(); }, 30000))
        << page().toStdString();
    clips = candidates();
    openEditor(clips, clip);
    ClipEditorContext* context = editorContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->changeCount(), 0) << "no phantom change after a restart";
    EXPECT_FALSE(context->captionsEnabled());
    EXPECT_EQ(context->taglineIndex(), 1);
    EXPECT_TRUE(main->shows(QStringLiteral("footerInertApply")));
    EXPECT_FALSE(main->shows(QStringLiteral("footerChangeCount")));
    QTest::qWait(1000);
    shot("EditorAfterRestart");
    main->click(QStringLiteral("footerResetButton"));  // nothing pending: no question asked
    ASSERT_TRUE(waitUntil([&] { return context->atDefault(); }));
    EXPECT_EQ(main->text(QStringLiteral("footerChangeCount")), QStringLiteral("2 changes"));
    EXPECT_TRUE(main->shows(QStringLiteral("footerApplyButton")));
    QTest::keyClick(main->window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return clips->drawerId().isEmpty(); })) << "Escape closes the editor";
  }

  fs::path source;
  fs::path dataHome = makeTempDir("journey-data");
  fs::path media = makeTempDir("journey-media");
  fs::path exports = makeTempDir("journey-exports");
  ScopedEnv xdgData{"XDG_DATA_HOME", dataHome.string()};
  QTemporaryDir config;
  UserDefaults defaults{fs::path(config.path().toStdString()) / "settings.json"};
  std::unique_ptr<CloudTestAccount> cloud;
  std::unique_ptr<ScopedEnv> baseURL;
  std::unique_ptr<MainWindow> main;
};

// Analyze on the video's page runs every pass while the chain advances and the bar only rises,
// lands on the clip list, and the finished batch reaches the desktop's notification server.
TEST_F(WindowJourney, AnalyzeRunsEveryPassToTheClipsAndTellsTheDesktop) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("journey-bus"));
  FakeNotificationServer server;
  ASSERT_TRUE(server.start(connection));
  BatchCompletionNotifier notifier(defaults, connection, [] {});

  MainWindow& window = start();
  const LibraryVideo video = importAndSelect(source, "Talking head.mp4", true);
  ASSERT_EQ(library()->projects().size(), 1u) << "one dropped file, one row";
  const QImage poster(QString::fromStdString(
      (main->startup.container()->core().artifactStore()->directory(video.id) / "video_thumb.jpg").string()));
  EXPECT_EQ(poster.width() == 480 || poster.height() == 270, true) << poster.width() << "x" << poster.height();
  EXPECT_LE(poster.width(), 480);
  EXPECT_LE(poster.height(), 270);
  QTest::qWait(1500);  // the card's facts and poster arrive from the workers
  shot("ImportPage");
  window.click(analyzeButton);
  ASSERT_TRUE(waitUntil([&] { return page() == "ProcessingView" && processing() != nullptr; }, 30000)) << page().toStdString();

  ProcessingViewModel* run = processing();
  std::vector<double> bar{run->overallDisplayProgress()};
  std::vector<std::string> passes;
  QObject::connect(run, &ProcessingViewModel::overallDisplayProgressChanged, run,
                   [&] { bar.push_back(run->overallDisplayProgress()); });
  QObject::connect(run, &ProcessingViewModel::currentPassChanged, run, [&] {
    const std::string pass = run->currentPassText().toStdString();
    if (!pass.empty() && (passes.empty() || passes.back() != pass)) passes.push_back(pass);
  });
  bool midRunShot = false;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (!midRunShot && processing() && processing()->currentPassText() == "discover") {
          shot("ProcessingMidRun");
          midRunShot = true;
        }
        return page() == "CandidatesView";
      },
      runTimeoutMs))
      << status();
  EXPECT_EQ(passes, (std::vector<std::string>{"ingest", "transcribe", "discover", "evaluate", "cloudEnhance", "render"}));
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << "the bar went down";
  EXPECT_EQ(bar.back(), 1.0);
  EXPECT_GT(main->startup.container()->core().jobStore()->renderedCandidateCount(video.id), 0);
  ASSERT_TRUE(waitUntil([&] { return !server.calls.isEmpty(); }, 10000)) << "no desktop notification";
  EXPECT_EQ(server.calls.front().summary, BatchCompletionNotifier::summary());

  // The clips: a card per rendered clip, each showing its 540 × 960 still; a click on a still
  // plays that clip in the preview sheet, and Escape closes the sheet.
  CandidatesViewModel* clips = candidates();
  ASSERT_NE(clips, nullptr);
  const auto rendered = main->startup.container()->core().jobStore()->renderedCandidateCount(video.id);
  ASSERT_TRUE(waitUntil([&] { return clips->loaded() && clips->displayed()->rowCount() == static_cast<int>(rendered); }))
      << clips->displayed()->rowCount() << " of " << rendered;
  const QAbstractItemModel* cards = clips->displayed();
  const int thumbRole = cards->roleNames().key("thumbnailUrl");
  const int idRole = cards->roleNames().key("clipId");
  ASSERT_TRUE(waitUntil(
      [&] {
        for (int row = 0; row < cards->rowCount(); ++row) {
          const QUrl still = cards->index(row, 0).data(thumbRole).toUrl();
          if (!still.isLocalFile() || QImage(still.toLocalFile()).size() != QSize(540, 960)) return false;
        }
        return true;
      },
      60000))
      << "every card shows its vertical still";
  QTest::qWait(1000);  // the stills are decoded off the GUI thread
  shot("ClipList");

  const QString first = cards->index(0, 0).data(idRole).toString();
  QQuickItem* card = main->find(QStringLiteral("candidateCard:") + first);
  ASSERT_NE(card, nullptr);
  QQuickItem* still = findItem(card, QStringLiteral("cardStillArea"));
  ASSERT_NE(still, nullptr);
  QTest::mouseClick(main->window, Qt::LeftButton, {},
                    still->mapToScene(QPointF(still->width() / 2, still->height() / 2)).toPoint());
  ASSERT_TRUE(waitUntil([&] { return clips->previewId() == first && main->shows(QStringLiteral("previewSheet")); }));
  QObject* player = main->find(QStringLiteral("previewSheet"))->findChild<QObject*>(QStringLiteral("previewPlayer"));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->property("source").toUrl(), clips->previewUrl());
  EXPECT_TRUE(clips->previewUrl().toLocalFile().endsWith(QStringLiteral("render_") + first + QStringLiteral(".mp4")));
  ASSERT_TRUE(waitUntil([&] { return player->property("position").toLongLong() > 300; }, 45000))
      << "the clip plays: position " << player->property("position").toLongLong();
  shot("ClipPreview");
  QTest::keyClick(main->window, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return clips->previewId().isEmpty() && !main->shows(QStringLiteral("previewSheet")); }))
      << "Escape closes the sheet";

  // Export from the clip list's toolbar into the folder set in Settings: the screen lists the
  // clips, Export copies them, and the folder holds the renders byte for byte, nothing else.
  std::vector<std::string> clipIds;  // the list goes with its screen
  for (int row = 0; row < cards->rowCount(); ++row) clipIds.push_back(cards->index(row, 0).data(idRole).toString().toStdString());
  main->click(QStringLiteral("exportButton"));
  ASSERT_TRUE(waitUntil([&] { return page() == "ExportView" && main->shows(QStringLiteral("exportView")); }, 30000))
      << page().toStdString();
  ASSERT_TRUE(waitUntil([&] { return main->text(QStringLiteral("listCount")).endsWith(QString::number(rendered)); }))
      << main->text(QStringLiteral("listCount")).toStdString();
  QTest::qWait(800);
  shot("ExportScreen");
  main->click(QStringLiteral("exportButton"));
  ASSERT_TRUE(waitUntil([&] { return main->shows(QStringLiteral("completionCard")); }, 120000)) << "the export ends";
  shot("ExportDone");
  std::size_t exported = 0;
  for (const std::string& id : clipIds) {
    const auto copy = exports / ("render_" + id + ".mp4");
    const auto original = main->startup.container()->core().artifactStore()->url(
        ArtifactStore::FileName::render(*ClipID::parse(id)), video.id);
    ASSERT_TRUE(fs::exists(copy)) << copy;
    EXPECT_EQ(platform::files::readFile(copy), platform::files::readFile(original)) << "byte for byte: " << copy;
    ++exported;
  }
  for (const auto& entry : fs::directory_iterator(exports)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("render_") && (name.ends_with(".mp4") || name.ends_with(".jpg"))) << "left behind: " << name;
  }
  EXPECT_EQ(exported, static_cast<std::size_t>(rendered));
  main->click(QStringLiteral("backButton"));
  ASSERT_TRUE(waitUntil([&] { return page() == "CandidatesView"; }, 30000)) << page().toStdString();

  // "Restyle…" from the sidebar's menu: the panel over the video's card, with the run's look.
  AppNotificationCenter::defaultCenter().post(app_notification::restyleVideo, QVariant(),
                                              app_notification::videoIdUserInfo(video.id));
  ASSERT_TRUE(waitUntil([&] { return page() == "RestyleOptionsPanel" && main->shows(QStringLiteral("restyleMetadataCard")); }))
      << page().toStdString();
  EXPECT_TRUE(waitUntil([&] { return main->text(QStringLiteral("metadataTitle")) == QStringLiteral("Talking head"); }))
      << "the video's card";
  QTest::qWait(1000);
  shot("RestylePanel");
}

// Pause, Resume and Cancel are the screen's: a run paused there is still there, paused, after
// the program is quit and started again; Resume goes on from where it stopped; Cancel resets the
// video for a new analysis.
TEST_F(WindowJourney, PauseResumeAndCancelFromTheScreenAcrossARestart) {
  start();
  const LibraryVideo video = importAndSelect(source, "Interview.mp4");
  // A slow scan keeps the run in its third pass long enough to pause it there.
  cloud->server.setLatency("v1/scan", 5000ms);
  main->click(analyzeButton);
  ASSERT_TRUE(waitUntil([&] { return page() == "ProcessingView" && main->shows(pauseButton); }, 30000)) << page().toStdString();
  ASSERT_TRUE(waitUntil([&] { return processing() && processing()->currentPassText() == "discover"; }, 120000)) << status();
  main->click(pauseButton);
  ASSERT_TRUE(waitUntil([&] { return status() == "paused"; }, 120000)) << status();
  ASSERT_TRUE(waitUntil([&] { return main->shows(resumeButton) && main->shows(cancelButton); }));
  EXPECT_FALSE(main->shows(pauseButton));
  shot("Paused");

  quit();
  start();
  ASSERT_TRUE(waitUntil([&] { return library() && library()->projects().size() == 1; }));
  QMetaObject::invokeMethod(navigation(), "selectVideo", Q_ARG(QString, QString::fromStdString(video.id.uuidString())));
  ASSERT_TRUE(waitUntil([&] { return page() == "ProcessingView" && main->shows(resumeButton); }, 30000))
      << "the paused run reopens on its screen: " << page().toStdString();
  EXPECT_EQ(status(), "paused");

  main->click(resumeButton);
  ASSERT_TRUE(waitUntil([&] { return page() == "CandidatesView"; }, runTimeoutMs)) << status();
  const auto jobs = main->startup.container()->core().jobStore()->jobs(video.id);
  ASSERT_EQ(jobs.size(), 1u) << "the same job went on";
  EXPECT_EQ(jobs.front().status, JobStatus::completed);

  tuneApplyAndReopen(video);
  if (HasFatalFailure()) return;

  // Another video paused, then cancelled: reset for a new analysis.
  const LibraryVideo other = importAndSelect(source, "Panel.mp4");
  main->click(analyzeButton);
  ASSERT_TRUE(waitUntil([&] { return processing() && processing()->currentPassText() == "discover"; }, 120000)) << status();
  main->click(pauseButton);
  ASSERT_TRUE(waitUntil([&] { return status() == "paused" && main->shows(cancelButton); }, 120000)) << status();
  main->click(cancelButton);
  ASSERT_TRUE(waitUntil([&] { return page() == "ImportDetailView"; }, 30000)) << page().toStdString();
  EXPECT_EQ(main->startup.container()->core().jobStore()->jobs(other.id).size(), 0u) << "cancel resets the video";
}

// A video without speech fails with the recogniser's text and Retry starts it again; an
// unreachable language model ends the run with its own message (or the clips are made without
// it). The videos are left in the library, ready for another try.
TEST_F(WindowJourney, FailedRunsSayWhyAndOfferTheirWayBack) {
  // The test video's picture with silence for its sound.
  const fs::path silent = media / "silent-source.mp4";
  const auto made = runProcess({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", source.string(), "-f", "lavfi", "-i",
                                "anullsrc=r=48000:cl=stereo", "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac",
                                "-shortest", silent.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  start();
  const LibraryVideo quiet = importAndSelect(silent, "Silent.mp4");
  main->click(analyzeButton);
  ASSERT_TRUE(waitUntil([&] { return status() == "failed"; }, runTimeoutMs)) << status();
  // A short video is heard in one go: the recogniser's own words, and Retry rather than another
  // language (silence is no language's).
  EXPECT_EQ(processing()->statusDetailText().toStdString(), "No speech was detected in the audio.");
  ASSERT_TRUE(waitUntil([&] { return main->shows(QStringLiteral("retryButton")); })) << "the failure card";
  EXPECT_FALSE(main->shows(recoveryConfirm));
  shot("NoSpeech");
  const auto jobsBefore = main->startup.container()->core().jobStore()->jobs(quiet.id);
  ASSERT_EQ(jobsBefore.size(), 1u);
  EXPECT_EQ(jobsBefore.front().status, JobStatus::failed) << "the job is kept, ready for another try";
  main->click(QStringLiteral("retryButton"));
  ASSERT_TRUE(waitUntil([&] { return status() == "running"; }, 30000)) << status();
  ASSERT_TRUE(waitUntil([&] { return status() == "failed"; }, runTimeoutMs)) << "the retry ends the same way";

  // The service refuses the run for want of credits although the window still showed some: the
  // run fails with the service's words, and the job is kept for another try.
  cloud->server.script("v1/scan", platform::Json::array({platform::Json{{"status", 402}}}));
  const LibraryVideo broke = importAndSelect(source, "Broke.mp4");
  main->click(analyzeButton);
  ASSERT_TRUE(waitUntil([&] { return status() == "failed"; }, runTimeoutMs)) << status();
  EXPECT_EQ(processing()->statusDetailText().toStdString(), "You're out of credits. Top up to keep generating clips.");
  shot("OutOfCredits");
  const auto brokeJobs = main->startup.container()->core().jobStore()->jobs(broke.id);
  ASSERT_EQ(brokeJobs.size(), 1u);
  EXPECT_EQ(brokeJobs.front().status, JobStatus::failed);

  // The language model is down: the scan's failure is the run's, in words.
  platform::Json down = platform::Json::array();
  for (int i = 0; i < 8; ++i) down.push_back(platform::Json{{"status", 503}});
  cloud->server.script("v1/scan", down);
  importAndSelect(source, "Talk.mp4");
  main->click(analyzeButton);
  ASSERT_TRUE(waitUntil([&] { return status() == "failed" || page() == "CandidatesView"; }, runTimeoutMs)) << status();
  if (status() == "failed") {
    EXPECT_FALSE(processing()->statusDetailText().isEmpty());
    EXPECT_FALSE(processing()->statusDetailText().contains("PipelineError")) << "a message for people";
    shot("CloudFailure");
  }
  EXPECT_EQ(library()->projects().size(), 3u) << "every video stays in the library";
}

}  // namespace
}  // namespace kelvara::testing
