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
#include <QProcess>
#include <QTest>
#include <QtGui/qpa/qplatformdrag.h>
#include <QtGui/qpa/qwindowsysteminterface.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/Cloud/DeviceIDStore.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "Platform/Media/FrameSampler.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/tests/CloudTestAccount.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/ClipEditorContext.h"
#include "app/Export/ExportViewModel.h"
#include "app/Settings/SettingsTabs.h"
#include "app/Settings/Storage/ByteCountText.h"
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
#include "tests/support/qt/TiedProcess.h"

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

// The real window over the real container, and the ways a person finds their way in it. Which
// account, settings and library it stands on is the test's.
class JourneyWindow : public ::testing::Test {
 protected:
  void TearDown() override { main.reset(); }

  MainWindow& startWith(std::shared_ptr<DeviceRegistration> registration, UserDefaults& settings) {
    main.reset();
    AppContainer::Options o;
    o.core.deviceRegistration = std::move(registration);
    o.defaults = &settings;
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
  ExportViewModel* exporter() const {
    QQuickItem* screen = main->find(QStringLiteral("exportView"));
    return screen ? screen->findChild<ExportViewModel*>(QStringLiteral("exportViewModel")) : nullptr;
  }

  // Imports a copy of `file` under its own name, dropped on the import page's drop zone as a
  // file manager drops it or through the library, and selects it (with a click on its row in
  // the sidebar, or through the navigation).
  LibraryVideo importAndSelect(const fs::path& file, const std::string& name, bool dropped = false,
                               bool fromSidebar = false) {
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
    if (fromSidebar) {
      openFromSidebar(video);
    } else {
      QMetaObject::invokeMethod(navigation(), "selectVideo", Q_ARG(QString, QString::fromStdString(video.id.uuidString())));
    }
    EXPECT_TRUE(waitUntil([&] { return page() == "ImportDetailView" && main->shows(analyzeButton); }, 30000)) << page().toStdString();
    return video;
  }
  void shot(const std::string& name) {
    const auto dir = viewShotsDir() / viewBackendName();
    fs::create_directories(dir);
    main->window->grabWindow().save(QString::fromStdString((dir / (shotPrefix + "." + name + ".png")).string()));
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

  // The editor on the video's first clip (its id into `clip`): captions off and the second
  // tagline make "2 changes"; Return applies them for real (a new file whose caption band and
  // card differ, the edit and only it in "clip_edits.json"), the editor closes onto the new
  // render's preview, and Escape closes that.
  void tuneAndApply(const LibraryVideo& video, QString& clip) {
    CandidatesViewModel* clips = candidates();
    ASSERT_NE(clips, nullptr);
    ASSERT_TRUE(waitUntil([&] { return clips->loaded() && clips->displayed()->rowCount() > 0; }, 30000));
    clip = clips->displayed()->index(0, 0).data(CandidateListModel::clipIdRole).toString();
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

  }

  // Clicks `item` once it stands still: shown, enabled, wholly opaque and in the same place at
  // two looks a little apart (its layout polished, a fade or a popup's move over).
  // With `shotFirst`, the window is shot under that name just before the click.
  void clickWhenStill(QQuickItem* item, const std::string& shotFirst = {}) {
    ASSERT_NE(item, nullptr);
    auto place = [&] {
      std::vector<QQuickItem*> chain;
      for (QQuickItem* at = item; at; at = at->parentItem()) chain.push_back(at);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ensurePolished();
      return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    };
    QPointF before = place();
    ASSERT_TRUE(waitUntil([&] {
      QTest::qWait(50);
      double opacity = 1.0;
      for (QQuickItem* at = item; at; at = at->parentItem()) opacity *= at->opacity();
      const QPointF now = place();
      const bool still = now == before && opacity == 1.0 && item->isVisible() && item->isEnabled() && item->width() > 0;
      before = now;
      return still;
    })) << item->objectName().toStdString() << " never stood still";
    if (!shotFirst.empty()) shot(shotFirst);
    QTest::mouseMove(main->window, place().toPoint());
    QTest::mouseClick(main->window, Qt::LeftButton, {}, place().toPoint());
  }
  void clickWhenStill(const QString& name) {
    QQuickItem* item = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (item = main->find(name)) && item->isVisible(); })) << "no " << name.toStdString();
    clickWhenStill(item);
  }
  // A shown item of the class `type` whose "text" is `text`, below `root`.
  static QQuickItem* itemWithText(QQuickItem* root, const char* type, const QString& text) {
    if (!root) return nullptr;
    if (root->inherits(type) && root->isVisible() && root->property("text").toString() == text) return root;
    for (QQuickItem* child : root->childItems()) {
      if (QQuickItem* found = itemWithText(child, type, text)) return found;
    }
    return nullptr;
  }
  // Picks the clip length on the import page's options card from its menu.
  void chooseMaxClipDuration(int seconds) {
    clickWhenStill(QStringLiteral("durationChip"));
    if (HasFatalFailure()) return;
    const QString label = QStringLiteral("%1 s").arg(seconds);
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (entry = itemWithText(main->window->contentItem(), "QQuickMenuItem", label)); }));
    clickWhenStill(entry);
    ASSERT_TRUE(waitUntil([&] { return main->text(QStringLiteral("durationChip.text")) == label; }))
        << main->text(QStringLiteral("durationChip.text")).toStdString();
  }
  // Every card of the clip list shows its still (decoded off the GUI thread).
  bool stillsShown() const {
    CandidatesViewModel* clips = candidates();
    if (!clips || !clips->loaded() || clips->displayed()->rowCount() == 0) return false;
    for (int row = 0; row < clips->displayed()->rowCount(); ++row) {
      const QString id = clips->displayed()->index(row, 0).data(CandidateListModel::clipIdRole).toString();
      QQuickItem* card = main->find(QStringLiteral("candidateCard:") + id);
      QQuickItem* thumb = card ? findItem(card, QStringLiteral("cardThumb")) : nullptr;
      if (!thumb || !thumb->property("imageLoaded").toBool()) return false;
    }
    return true;
  }
  // Selects the video by a click on its row in the sidebar.
  void openFromSidebar(const LibraryVideo& video) {
    clickWhenStill(QStringLiteral("sidebarVideo:") + QString::fromStdString(video.id.uuidString()));
  }
  fs::path media = makeTempDir("journey-media");
  std::string shotPrefix = "WindowJourney";
  std::unique_ptr<MainWindow> main;
};

class WindowJourney : public JourneyWindow {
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

  MainWindow& start() { return startWith(cloud->registration, defaults); }

  // The editor's journey (tuneAndApply); after a restart the editor shows the applied state with
  // nothing pending, and Reset to AI default brings the AI's version back as two changes to apply.
  void tuneApplyAndReopen(const LibraryVideo& video) {
    QString clip;
    tuneAndApply(video, clip);
    if (HasFatalFailure()) return;
    CandidatesViewModel* clips = nullptr;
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
  fs::path exports = makeTempDir("journey-exports");
  ScopedEnv xdgData{"XDG_DATA_HOME", dataHome.string()};
  QTemporaryDir config;
  UserDefaults defaults{fs::path(config.path().toStdString()) / "settings.json"};
  std::unique_ptr<CloudTestAccount> cloud;
  std::unique_ptr<ScopedEnv> baseURL;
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


// Allocated bytes of the files below `folder` (folders not counted, links as themselves), as
// disk usage tools count them.
std::int64_t allocatedBytes(const fs::path& folder) {
  std::int64_t sum = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) sum += static_cast<std::int64_t>(st.st_blocks) * 512;
  }
  return sum;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A minute of talk: long enough for three moments of at most 30 s each.
const char* const longTalk = "bench-talking-head-60s.mp4";

// A person's first start, from a window that has never been set up to clips exported and their
// renders reclaimed: the onboarding pages, a sign-in with the code the service sends, a long
// video dropped in and analysed into clips of at most 30 s, one clip tuned and re-rendered,
// three clips exported into a folder picked in the folder dialog, and the Storage settings.
class FirstRunJourney : public JourneyWindow {
 protected:
  static constexpr const char* code = "604219";

  void SetUp() override {
    KELVARA_REQUIRE_STANDIN();
    source = fixturesDir() / longTalk;
    if (!fs::exists(source)) GTEST_SKIP() << "fixture missing: " << source;
    shotPrefix = "FirstRunJourney";
    cloud = std::make_unique<CloudTestAccount>(std::vector<std::string>{"--code", code});
    // No account state cached from an earlier sign-in: a window never used.
    platform::keychain::SecretServiceKeychain::shared()->remove(EntitlementState::itemKey());
    baseURL = std::make_unique<ScopedEnv>("KELVARA_CLOUD_BASE_URL", cloud->server.baseURL());
    cloud->server.setBalance(CloudTestAccount::kEmail, 500);
    fs::create_directories(chosen);
    // The application's own settings, as the onboarding stores its end there.
    defaults.remove(QStringLiteral("onboardingComplete"));
    defaults.set(QStringLiteral("defaultProjectFolder"), QString::fromStdString(videos.string()));
  }
  void TearDown() override {
    JourneyWindow::TearDown();
    platform::keychain::SecretServiceKeychain::shared()->remove(EntitlementState::itemKey());
  }
  MainWindow& start() { return startWith(cloud->registration, defaults); }

  fs::path source;
  fs::path dataHome = makeTempDir("first-run-data");
  fs::path videos = makeTempDir("first-run-videos");
  fs::path chosen = videos / "Shorts";
  ScopedEnv xdgData{"XDG_DATA_HOME", dataHome.string()};
  UserDefaults& defaults = UserDefaults::standard();
  std::unique_ptr<CloudTestAccount> cloud;
  std::unique_ptr<ScopedEnv> baseURL;
};

TEST_F(FirstRunJourney, FromTheFirstStartToExportedClipsAndReclaimedRenders) {
  MainWindow& window = start();
  ASSERT_FALSE(main->startup.container()->isSignedIn());

  // The onboarding's pages, one Continue after another; the last one ends it for good.
  QQuickItem* flow = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (flow = window.find(QStringLiteral("onboardingFlow"))) && flow->isVisible(); }, 30000))
      << "a first start shows the onboarding";
  QObject* steps = flow->property("model").value<QObject*>();
  ASSERT_NE(steps, nullptr);
  const int total = steps->property("totalSteps").toInt();
  const int first = steps->property("currentStep").toInt();
  ASSERT_GE(total, 2);
  for (int k = 0; k < total; ++k) {
    ASSERT_TRUE(waitUntil([&] { return steps->property("currentStep").toInt() == first + k; })) << "page " << k + 1;
    // Once the page's fade is over.
    clickWhenStill(findItem(flow, QStringLiteral("onboardingForward")), "Onboarding" + std::to_string(k + 1));
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(waitUntil([&] { return !window.shows(QStringLiteral("onboardingFlow")); })) << "the last page ends it";
  EXPECT_TRUE(defaults.boolValue(QStringLiteral("onboardingComplete")));
  EXPECT_TRUE(main->startup.container()->onboardingComplete());
  shot("AfterOnboarding");

  // Sign in from the sidebar's footer with the code the service sent to the address.
  clickWhenStill(QStringLiteral("footerSignIn"));
  clickWhenStill(QStringLiteral("emailField"));
  if (HasFatalFailure()) return;
  window.type(QString::fromLatin1(CloudTestAccount::kEmail));
  shot("SignInEmail");
  QTest::keyClick(window.window, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* step = window.find(QStringLiteral("codeStep"));
    QQuickItem* focused = window.window->activeFocusItem();
    while (focused && focused != step) focused = focused->parentItem();
    return step && step->isVisible() && focused;
  })) << "the code step, its first cell ready for typing";
  shot("SignInCode");
  const auto sent = cloud->server.control("GET", std::string("last-code?email=") + CloudTestAccount::kEmail);
  ASSERT_EQ(sent.at("code").get<std::string>(), code);
  window.type(QString::fromLatin1(code));
  ASSERT_TRUE(waitUntil([&] { return !window.find(QStringLiteral("signInCard")); })) << "the sheet closes";
  ASSERT_TRUE(waitUntil([&] {
    return window.text(QStringLiteral("footerEmail")) == QString::fromLatin1(CloudTestAccount::kEmail) &&
           main->startup.container()->isSignedIn();
  })) << "signed in, the address in the sidebar";

  // The video dropped from a file manager, picked in the sidebar, analysed into clips of 30 s.
  const LibraryVideo video = importAndSelect(source, "Long talk.mp4", true, true);
  if (HasFatalFailure()) return;
  chooseMaxClipDuration(30);
  if (HasFatalFailure()) return;
  shot("ImportPage");
  clickWhenStill(analyzeButton);
  ASSERT_TRUE(waitUntil([&] { return page() == "ProcessingView" && processing() != nullptr; }, 30000)) << page().toStdString();
  bool midRunShot = false;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (!midRunShot && processing() && processing()->currentPassText() == "discover") {
          shot("Processing");
          midRunShot = true;
        }
        return page() == "CandidatesView";
      },
      runTimeoutMs))
      << status();
  const auto store = main->startup.container()->core().artifactStore();
  const auto rendered = main->startup.container()->core().jobStore()->renderedCandidateCount(video.id);
  ASSERT_GE(rendered, 3) << "a minute of talk in moments of at most 30 s";
  CandidatesViewModel* clips = candidates();
  ASSERT_NE(clips, nullptr);
  const QAbstractItemModel* cards = clips->displayed();
  const int idRole = cards->roleNames().key("clipId");
  const int thumbRole = cards->roleNames().key("thumbnailUrl");
  ASSERT_TRUE(waitUntil(
      [&] {
        if (!clips->loaded() || cards->rowCount() != static_cast<int>(rendered)) return false;
        for (int row = 0; row < cards->rowCount(); ++row) {
          const QUrl still = cards->index(row, 0).data(thumbRole).toUrl();
          if (!still.isLocalFile() || QImage(still.toLocalFile()).size() != QSize(540, 960)) return false;
        }
        return stillsShown();
      },
      60000))
      << "a card with its still per rendered clip";
  shot("ClipList");

  // One clip tuned in the editor and re-rendered.
  QString edited;
  tuneAndApply(video, edited);
  if (HasFatalFailure()) return;

  // Three clips selected on their cards (the first through its hover), exported from the
  // toolbar into a folder picked in the dialog, without the stills.
  std::vector<QString> three;
  for (int row = 0; row < 3; ++row) three.push_back(cards->index(row, 0).data(idRole).toString());
  ASSERT_NE(std::find(three.begin(), three.end(), edited), three.end()) << "the tuned clip is among them";
  for (const QString& id : three) {
    QQuickItem* card = window.find(QStringLiteral("candidateCard:") + id);
    ASSERT_NE(card, nullptr);
    QTest::mouseMove(window.window, card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    clickWhenStill(findItem(card, QStringLiteral("cardSelectionControl")));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return clips->isSelected(id); })) << id.toStdString();
  }
  EXPECT_EQ(clips->selectedCount(), 3);
  shot("ThreeSelected");
  clickWhenStill(QStringLiteral("exportButton"));
  ASSERT_TRUE(waitUntil([&] { return page() == "ExportView" && exporter() && exporter()->candidateCount() == 3; }, 30000))
      << page().toStdString();
  ExportViewModel* run = exporter();
  EXPECT_EQ(run->selectedCount(), 3);
  EXPECT_EQ(run->destinationPath().toStdString(), videos.string()) << "the settings' folder to begin with";
  clickWhenStill(QStringLiteral("autoThumbnailToggle"));
  ASSERT_TRUE(waitUntil([&] { return !run->autoThumbnail(); }));

  // The folder button's dialog opens on that folder; a click on its "Shorts", then Open.
  clickWhenStill(QStringLiteral("folderButton"));
  QQuickItem* entry = nullptr;
  const QUrl chosenUrl = QUrl::fromLocalFile(QString::fromStdString(chosen.string()));
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* list = window.find(QStringLiteral("folderDialogListView"));
    entry = nullptr;
    for (QQuickItem* row : list ? list->property("contentItem").value<QQuickItem*>()->childItems() : QList<QQuickItem*>()) {
      if (row->property("file").toUrl() == chosenUrl && row->isVisible()) entry = row;
    }
    return entry != nullptr;
  })) << "the dialog lists the folder's own folders";
  clickWhenStill(entry);
  if (HasFatalFailure()) return;
  shot("FolderDialog");
  QQuickItem* dialog = entry;
  while (dialog && !dialog->inherits("QQuickPopupItem")) dialog = dialog->parentItem();
  ASSERT_NE(dialog, nullptr);
  clickWhenStill(itemWithText(dialog, "QQuickAbstractButton", QStringLiteral("Open")));
  ASSERT_TRUE(waitUntil([&] { return run->destinationPath().toStdString() == chosen.string(); }))
      << run->destinationPath().toStdString();
  ASSERT_TRUE(waitUntil([&] { return main->text(QStringLiteral("destinationField")).contains(QStringLiteral("Shorts")); }))
      << main->text(QStringLiteral("destinationField")).toStdString();
  shot("ExportToShorts");
  clickWhenStill(QStringLiteral("exportButton"));
  ASSERT_TRUE(waitUntil([&] { return main->shows(QStringLiteral("completionCard")); }, 120000)) << "the export ends";
  shot("ExportDone");
  std::vector<std::string> expected;
  for (const QString& id : three) expected.push_back("render_" + id.toStdString() + ".mp4");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(chosen), expected) << "the three clips and nothing else";
  for (const QString& id : three) {
    const auto original = store->url(ArtifactStore::FileName::render(*ClipID::parse(id.toStdString())), video.id);
    EXPECT_EQ(platform::files::readFile(chosen / ("render_" + id.toStdString() + ".mp4")), platform::files::readFile(original))
        << "byte for byte: " << id.toStdString();
  }
  EXPECT_EQ(namesIn(videos), std::vector<std::string>{"Shorts"}) << "nothing in the folder first shown";

  // Settings → Storage: the video's row with the size of its analysis folder.
  QTest::keyClick(window.window, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return window.shows(QStringLiteral("settingsView")); })) << "Ctrl+, opens the settings";
  clickWhenStill(QStringLiteral("settingsTab:") + QString::number(static_cast<int>(SettingsTab::storage)));
  const fs::path folder = store->directory(video.id);
  QQuickItem* row = nullptr;
  auto rowShowsSize = [&] {
    row = window.find(QStringLiteral("videoRow0"));
    QQuickItem* size = row ? findItem(row, QStringLiteral("rowSizeText")) : nullptr;
    return size && size->isVisible() && size->property("text").toString() == formatByteCountFileStyle(allocatedBytes(folder));
  };
  ASSERT_TRUE(waitUntil(rowShowsSize, 30000)) << "the row shows the folder's " << allocatedBytes(folder) << " bytes";
  EXPECT_EQ(row->property("label").toString(), QStringLiteral("Long talk"));
  const std::int64_t before = allocatedBytes(folder);
  shot("StorageSettings");

  // Reclaim from the row's menu, confirmed: the renders go, the row shrinks.
  clickWhenStill(findItem(row, QStringLiteral("rowMenuButton")));
  clickWhenStill(QStringLiteral("destructiveEntry"));
  clickWhenStill(QStringLiteral("reclaimDialogConfirm"));
  if (HasFatalFailure()) return;
  auto rendersLeft = [&] {
    std::size_t n = 0;
    for (const auto& name : namesIn(folder)) n += name.starts_with("render_") && name.ends_with(".mp4");
    return n;
  };
  ASSERT_TRUE(waitUntil([&] { return rendersLeft() == 0 && rowShowsSize(); }, 30000)) << rendersLeft() << " renders left";
  EXPECT_LT(allocatedBytes(folder), before);
  shot("StorageReclaimed");

  // Back on the clip list every card says its render went.
  clickWhenStill(QStringLiteral("settingsCloseButton"));
  ASSERT_TRUE(waitUntil([&] { return !window.shows(QStringLiteral("settingsView")) && candidates() && candidates()->loaded(); }));
  clips = candidates();
  ASSERT_TRUE(waitUntil([&] {
    if (clips->displayed()->rowCount() != static_cast<int>(rendered)) return false;
    for (int r = 0; r < clips->displayed()->rowCount(); ++r) {
      QQuickItem* card = window.find(QStringLiteral("candidateCard:") + clips->displayed()->index(r, 0).data(idRole).toString());
      QQuickItem* badge = card ? findItem(card, QStringLiteral("cardBadgeText")) : nullptr;
      if (!badge || !badge->isVisible() || badge->property("text").toString() != QStringLiteral("Reclaimed · Restyle to re-render"))
        return false;
    }
    return true;
  }, 30000)) << "every card says Reclaimed";
  shot("ClipListAfterReclaim");
}


// The journey broken off by a real kill (SIGKILL, no clean-up of any kind): this test's binary
// again, as the program over a library folder of the test's, killed in the middle of an analysis
// and in the middle of an export, then started again over the same folder.
class InterruptedJourney : public JourneyWindow {
 protected:
  static constexpr const char* modeVariable = "KELVARA_JOURNEY_CHILD";
  static constexpr const char* libraryVariable = "KELVARA_JOURNEY_LIBRARY";
  static constexpr const char* holdVariable = "KELVARA_JOURNEY_HOLD_EXPORT";

  static std::string childMode() {
    const char* mode = std::getenv(modeVariable);
    return mode ? mode : "";
  }

  void SetUp() override {
    shotPrefix = "InterruptedJourney";
    if (!childMode().empty()) return;  // the child stands on what the parent made
    KELVARA_REQUIRE_STANDIN();
    const fs::path source = fixturesDir() / longTalk;
    if (!fs::exists(source)) GTEST_SKIP() << "fixture missing: " << source;
    cloud = std::make_unique<CloudTestAccount>();
    baseURL = std::make_unique<ScopedEnv>("KELVARA_CLOUD_BASE_URL", cloud->server.baseURL());
    cloud->signIn();
    cloud->server.setBalance(CloudTestAccount::kEmail, 500);
    ASSERT_TRUE(DeviceIDStore(libraryFolder / "device.json").save(CloudTestAccount::kDevice));
    fs::create_directories(libraryFolder / "exports");
    fs::copy_file(source, libraryFolder / "Long talk.mp4");
  }

  // ---- The parent ----

  // This binary in `mode` over the library folder, running only this test; its output goes with
  // the parent's, and it dies with the parent.
  std::unique_ptr<QProcess> startChild(const char* mode, bool holdExport = false) {
    auto child = std::make_unique<QProcess>();
    tieToTestProcess(*child);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(modeVariable), QString::fromLatin1(mode));
    env.insert(QString::fromLatin1(libraryVariable), QString::fromStdString(libraryFolder.string()));
    if (holdExport) env.insert(QString::fromLatin1(holdVariable), QStringLiteral("1"));
    // A killed child leaves its scratch folder: it goes with the parent's.
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(makeTempDir("child-tmp").string()));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::ForwardedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    EXPECT_TRUE(child->waitForStarted(30000));
    return child;
  }
  static void killHard(QProcess& child) {
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  }
  static void expectPassed(QProcess& child, const char* what) {
    ASSERT_TRUE(child.waitForFinished(runTimeoutMs)) << what;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << what;
    EXPECT_EQ(child.exitCode(), 0) << what << ": the child's test failed (its output is above)";
  }
  fs::path artifacts() const { return libraryFolder / "data" / "Kelvara" / "artifacts"; }
  // The one video's artifact folder, once there is one.
  std::optional<fs::path> videoFolder() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(artifacts(), ec)) {
      if (entry.is_directory()) return entry.path();
    }
    return std::nullopt;
  }
  std::vector<std::string> renders() const {
    std::vector<std::string> out;
    if (const auto folder = videoFolder()) {
      for (const auto& name : namesIn(*folder)) {
        if (name.starts_with("render_") && name.ends_with(".mp4")) out.push_back(name);
      }
    }
    return out;
  }

  // ---- The child ----

  void runChild() {
    const fs::path home = std::getenv(libraryVariable);
    childData.emplace("XDG_DATA_HOME", (home / "data").string());
    childDefaults = std::make_unique<UserDefaults>(home / "settings.json");
    childDefaults->set(QStringLiteral("onboardingComplete"), true);
    UserDefaults::standard().set(QStringLiteral("defaultProjectFolder"), QString::fromStdString((home / "exports").string()));
    startWith(std::make_shared<DeviceRegistration>(DeviceIDStore(home / "device.json"), KeychainSessionStore::application()),
              *childDefaults);
    if (HasFailure()) return;
    const std::string mode = childMode();
    if (mode == "analyze") {
      // The video imported and analysed; the parent kills this process during the run.
      bool imported = false;
      ASSERT_TRUE(waitUntil([&] { return library() != nullptr; }));
      library()->importVideos({home / "Long talk.mp4"}, [&] { imported = true; });
      ASSERT_TRUE(waitUntil([&] { return imported && library()->projects().size() == 1; }, 120000));
      openFromSidebar(library()->projects().front());
      ASSERT_TRUE(waitUntil([&] { return page() == "ImportDetailView" && main->shows(analyzeButton); }, 30000));
      chooseMaxClipDuration(30);
      clickWhenStill(analyzeButton);
      ASSERT_TRUE(waitUntil([&] { return page() == "ProcessingView"; }, 30000)) << page().toStdString();
      ASSERT_TRUE(waitUntil([&] { return processing() && processing()->currentPassText() == "cloudEnhance"; }, runTimeoutMs))
          << status();
      shot("RunBeforeKill");
      platform::files::writeFileAtomically(home / "run-shot", "");
      waitUntil([] { return false; }, runTimeoutMs);
      ADD_FAILURE() << "the parent did not kill the run";
    } else if (mode == "resume") {
      // The run the kill broke off reopens on its screen, paused; Resume takes it to its clips.
      ASSERT_TRUE(waitUntil([&] { return library() && library()->projects().size() == 1; }));
      const LibraryVideo video = library()->projects().front();
      openFromSidebar(video);
      ASSERT_TRUE(waitUntil([&] { return page() == "ProcessingView" && main->shows(resumeButton); }, 30000))
          << "the killed run reopens on its screen: " << page().toStdString() << " " << status();
      EXPECT_EQ(status(), "paused");
      shot("ReopenedPaused");
      clickWhenStill(resumeButton);
      ASSERT_TRUE(waitUntil([&] { return page() == "CandidatesView"; }, runTimeoutMs)) << status();
      const auto jobs = main->startup.container()->core().jobStore()->jobs(video.id);
      ASSERT_EQ(jobs.size(), 1u) << "the same job went on";
      EXPECT_EQ(jobs.front().status, JobStatus::completed);
      EXPECT_GE(main->startup.container()->core().jobStore()->renderedCandidateCount(video.id), 2);
      EXPECT_TRUE(waitUntil([&] { return stillsShown(); }, 60000));
      shot("ResumedClipList");
    } else if (mode == "export") {
      // Every clip exported from the clip list; held, when asked, inside the second clip's copy.
      ASSERT_TRUE(waitUntil([&] { return library() && library()->projects().size() == 1; }));
      openFromSidebar(library()->projects().front());
      ASSERT_TRUE(waitUntil([&] { return page() == "CandidatesView" && candidates() && candidates()->loaded(); }, 30000))
          << page().toStdString();
      const int clips = candidates()->displayed()->rowCount();
      clickWhenStill(QStringLiteral("exportButton"));
      ASSERT_TRUE(waitUntil([&] { return page() == "ExportView" && exporter() && exporter()->candidateCount() == clips; }, 30000));
      ExportViewModel* run = exporter();
      ASSERT_EQ(run->destinationPath().toStdString(), (home / "exports").string());
      const bool hold = std::getenv(holdVariable) != nullptr;
      if (hold) {
        const fs::path marker = home / "copy-held";
        auto first = std::make_shared<std::string>();
        run->setCopyFault([marker, first](const std::string& name, std::uint64_t) {
          if (!name.ends_with(".mp4")) return 0;
          if (first->empty()) *first = name;
          if (name == *first) return 0;
          platform::files::writeFileAtomically(marker, name);
          std::promise<void> never;
          never.get_future().wait();  // until the parent kills this process
          return 0;
        });
      }
      clickWhenStill(QStringLiteral("exportButton"));
      if (hold) {
        ASSERT_TRUE(waitUntil([&] { return fs::exists(home / "copy-held"); }, 120000));
        shot("ExportBeforeKill");
        fs::rename(home / "copy-held", home / "export-held");
        waitUntil([] { return false; }, runTimeoutMs);
        ADD_FAILURE() << "the parent did not kill the export";
        return;
      }
      ASSERT_TRUE(waitUntil([&] { return main->shows(QStringLiteral("completionCard")); }, 120000)) << "the export ends";
      EXPECT_EQ(run->completedCount(), clips);
      EXPECT_EQ(run->failedExportCount(), 0);
      shot("ExportAgainDone");
    } else {
      ADD_FAILURE() << "unknown child mode " << mode;
    }
  }

  fs::path libraryFolder = makeTempDir("interrupted-library");
  std::unique_ptr<CloudTestAccount> cloud;
  std::unique_ptr<ScopedEnv> baseURL;
  std::optional<ScopedEnv> childData;
  std::unique_ptr<UserDefaults> childDefaults;
};

// Killed while it analyses (its moments found, their hooks asked for), the program started
// again shows the run paused on its screen, and Resume finishes it with its clips. Killed while
// it copies the second clip of an export, it leaves no unfinished file under a clip's name: the
// first clip is there whole, the second not at all; the next export copies every clip whole.
TEST_F(InterruptedJourney, AKillDuringTheRunOrTheExportLeavesAJobToResumeAndNoHalfFile) {
  if (!childMode().empty()) {
    runChild();
    quit();
    return;
  }
  // The clips' hooks are never answered this first time, so the kill meets the run in its fifth
  // pass, its moments found. (A run resumed after a restart takes the screen's options, not the
  // ones it was started with: killed before its moments were found, it would find them anew with
  // clips of up to 90 s.)
  cloud->server.script("v1/generate-hooks", platform::Json::array({platform::Json{{"hang", true}}}));
  auto analysing = startChild("analyze");
  auto evaluated = [&] {
    const auto folder = videoFolder();
    return folder && fs::exists(*folder / ArtifactStore::FileName::pass2Transcript) &&
           fs::exists(*folder / ArtifactStore::FileName::pass4Evaluated);
  };
  ASSERT_TRUE(waitUntil(
      [&] {
        return fs::exists(libraryFolder / "run-shot") && evaluated() && !cloud->server.requests("v1/generate-hooks").empty();
      },
      runTimeoutMs))
      << "the run reached its hooks";
  killHard(*analysing);
  EXPECT_TRUE(renders().empty()) << "killed before any clip was made";

  auto resumed = startChild("resume");
  expectPassed(*resumed, "the resumed run");
  const std::vector<std::string> clips = renders();
  ASSERT_GE(clips.size(), 2u);

  // The export, killed inside its second copy.
  const fs::path exports = libraryFolder / "exports";
  const fs::path marker = libraryFolder / "export-held";
  auto held = startChild("export", true);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(marker); }, 120000)) << "the export reached its second clip";
  const std::string second = platform::files::readFile(marker);
  killHard(*held);
  const fs::path folder = *videoFolder();
  std::size_t whole = 0;
  std::size_t unfinished = 0;
  for (const auto& name : namesIn(exports)) {
    if (name.starts_with(".")) {
      EXPECT_TRUE(name.starts_with("." + second + ".") && name.ends_with(".part")) << "unexpected: " << name;
      ++unfinished;
      continue;
    }
    EXPECT_NE(name, second) << "the clip being copied stands under its name";
    if (!name.ends_with(".mp4")) continue;  // the first clip's still
    EXPECT_EQ(platform::files::readFile(exports / name), platform::files::readFile(folder / name)) << name << " is not whole";
    ++whole;
  }
  EXPECT_EQ(whole, 1u) << "the first clip was copied before the kill";
  EXPECT_EQ(unfinished, 1u) << "the kill met the second copy under way";

  auto again = startChild("export");
  expectPassed(*again, "the export after the kill");
  for (const std::string& name : clips) {
    ASSERT_TRUE(fs::exists(exports / name)) << name;
    EXPECT_EQ(platform::files::readFile(exports / name), platform::files::readFile(folder / name)) << name << " is not whole";
  }
  for (const auto& name : namesIn(exports)) {
    EXPECT_TRUE(name.starts_with("render_") && (name.ends_with(".mp4") || name.ends_with(".jpg"))) << "left behind: " << name;
  }
}

}  // namespace
}  // namespace kelvara::testing
