// The export screen as the router shows it, over the real view model and real services: a
// scratch library of eight clips rendered to real files, real copies into a real folder, driven
// by clicks. The reveal goes over D-Bus to a stand-in file manager on a private session bus.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <filesystem>

#include "app/Export/ExportFormat.h"
#include "app/Export/tests/ExportLibrary.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Foundation/AppServices.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/qt/PrivateSessionBus.h"
#include "tests/support/qt/ViewHarness.h"

// A statically linked QML module is dropped by the linker unless something refers to its plugin
// class, and then `import Kelvara.Export` in the sources below would not resolve.
Q_IMPORT_QML_PLUGIN(Kelvara_ExportPlugin)

namespace kelvara::testing {
namespace {

// Records the requests it gets instead of opening a window. The class info gives the exported
// slots the interface name callers address; without it Qt would derive one from the C++ class name
// and the call would not match.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  // One entry per ShowItems call, holding that call's URIs. It fills only when the event loop
  // dispatches the call, so a test waits for it rather than reading it straight after the click.
  std::vector<QStringList> shown;

 public Q_SLOTS:
  // D-Bus matches a call by its argument types, so the unused second text must stay in the
  // signature.
  void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

// Puts the screen, with all eight clips and a scratch destination, in front of each test. A fatal
// assertion in SetUp() keeps the test body from running, so the tests use `root` and `vm` without
// checking them again.
class ExportScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    candidates = lib.candidates();
    ASSERT_EQ(candidates.size(), 8u);
    for (const auto& c : candidates) lib.addStill(c.id);
    // The folder's own name matters: the completion text ends in "saved to Exports".
    dest = makeTempDir("export-screen") / "Exports";
    std::filesystem::create_directories(dest);
    view = std::make_unique<ViewHarness>(QSize{1100, 1280});
    // The registry is filled and marked ready before the QML loads, so a model that asks through
    // whenReady() gets its services at once instead of staying in its loading state.
    AppServices::of(*view->window().engine()).provide(lib.services());
    AppServices::of(*view->window().engine()).markReady();
    root = view->loadSource("import QtQuick\nimport Kelvara.Export\nExportView { width: 1100; height: 1280 }\n");
    ASSERT_NE(root, nullptr);
    root->setProperty("candidates", QVariant::fromValue(ExportCandidateList{candidates}));
    root->setProperty("videoTitle", QString::fromStdString(lib.video.title));
    vm = qobject_cast<ExportViewModel*>(root->property("viewModel").value<QObject*>());
    ASSERT_NE(vm, nullptr);
    // Both the services and the eight candidates must have reached the model before a test acts on
    // it.
    ASSERT_TRUE(view->waitFor([&] { return vm->services().database != nullptr && vm->candidateCount() == 8; }));
    vm->setDestination(dest);
  }

  QString text(const QString& name) { return view->item(name)->property("text").toString(); }
  // The text is looked up inside the given bar because the export and reveal buttons each have a
  // child named "barText".
  QString barText(const QString& bar) { return view->item(view->item(bar), "barText")->property("text").toString(); }
  QString summary(const char* key) { return text(QStringLiteral("summary:") + key); }
  QQuickItem* row(const Candidate& c) { return view->item("exportRow:" + QString::fromStdString(c.id.uuidString())); }
  // A saved row is recognised by its status property and reported as the fixed word "SAVED"; any
  // other row is reported by the label it shows.
  QString rowStatus(const Candidate& c) {
    QQuickItem* r = row(c);
    return r->property("status").toString() == "saved" ? QStringLiteral("SAVED")
                                                        : view->item(r, "statusText")->property("text").toString();
  }

  // Declared before `view`, so it is destroyed after it: the engine and the model are gone before
  // the library they read.
  ExportLibrary lib{8};
  std::vector<Candidate> candidates;
  std::filesystem::path dest;
  std::unique_ptr<ViewHarness> view;
  // `root` and `vm` are borrowed from the scene that `view` holds and must not be used after it is
  // reset.
  QQuickItem* root = nullptr;
  ExportViewModel* vm = nullptr;
};

// Walks the selection from 8 to 0 to 1 and back to 8, checking at each stop that the count, the
// summary and the button follow.
TEST_F(ExportScreen, OpensWithEveryClipSelectedAndFollowsTheSelection) {
  const QString title = QString::fromStdString(lib.video.title);
  double total = 0;
  // The expected duration is summed from the clips themselves, so it does not lean on the model's
  // own total.
  for (const auto& c : candidates) total += c.endSeconds - c.startSeconds;
  ASSERT_TRUE(view->waitFor([&] { return text("listCount") == "8 / 8"; }));
  EXPECT_EQ(text("exportSubtitle"), title + QStringLiteral(" \u00B7 8 clips selected"));
  EXPECT_EQ(barText("exportButton"), QStringLiteral("Export 8 clips"));
  EXPECT_TRUE(view->item("exportButton")->isEnabled());
  EXPECT_EQ(summary("clips"), QStringLiteral("8"));
  EXPECT_EQ(summary("duration"), export_format::totalDuration(total));
  EXPECT_EQ(summary("time"), QStringLiteral("~5m"));
  EXPECT_EQ(view->item(view->item("shortcutBadge"), "badgeText")->property("text").toString(), QStringLiteral("Ctrl+E"));
  EXPECT_EQ(view->item(view->item("destinationField"), "fieldText")->property("text").toString(),
            QString::fromStdString(dest.string()));
  // The estimate is made for all eight clips from their files.
  ASSERT_TRUE(view->waitFor([&] { return vm->estimatedSizeMB() > 0; }));
  // Kept for the check after Clear, which shows that changing the selection leaves the estimate as
  // it was.
  const QString size = summary("size");
  EXPECT_EQ(size, export_format::fileSizeText(vm->estimatedSizeMB()));
  // Free space differs between machines, so the expected headline is built from the figures the
  // model holds at this moment.
  EXPECT_EQ(view->item(view->item("diskSpaceBanner"), "bannerHeadline")->property("text").toString(),
            export_format::bannerHeadline(vm->estimatedSizeMB(), vm->availableSpaceGB(), vm->diskSpaceOK()));
  for (const auto& c : candidates) EXPECT_EQ(rowStatus(c), QStringLiteral("Ready"));
  view->saveScreenshot("ExportScreen");
  // Without overwrite_existing the copy would throw when an earlier run has left a picture of that
  // name.
  std::filesystem::copy_file(view->saveScreenshot("rows"), viewShotsDir() / viewBackendName() / "ExportScreen.png",
                             std::filesystem::copy_options::overwrite_existing);

  view->click(view->item("clearButton"));
  ASSERT_TRUE(view->waitFor([&] { return text("listCount") == "0 / 8"; }));
  EXPECT_EQ(summary("clips"), QStringLiteral("0"));
  EXPECT_EQ(summary("time"), QStringLiteral("~1m"));
  EXPECT_EQ(summary("duration"), QStringLiteral("0s"));
  EXPECT_EQ(barText("exportButton"), QStringLiteral("Export 0 clips"));
  // With nothing selected the button stays in place, dimmed and disabled; only a finished run with
  // saved clips hides it.
  EXPECT_FALSE(view->item("exportButton")->isEnabled());
  EXPECT_DOUBLE_EQ(view->item("exportButton")->opacity(), 0.4);
  EXPECT_EQ(summary("size"), size) << "the estimate waits for a new folder";

  // Each row has its own checkbox, so the search starts from the row. From an empty selection one
  // click makes it 1 / 8, which also brings out the singular "clip".
  view->click(view->item(row(candidates[3]), "rowCheckbox"));
  ASSERT_TRUE(view->waitFor([&] { return text("listCount") == "1 / 8"; }));
  EXPECT_EQ(text("exportSubtitle"), title + QStringLiteral(" \u00B7 1 clip selected"));
  EXPECT_EQ(barText("exportButton"), QStringLiteral("Export 1 clip"));
  EXPECT_TRUE(view->item("exportButton")->isEnabled());
  EXPECT_EQ(summary("duration"), export_format::totalDuration(candidates[3].endSeconds - candidates[3].startSeconds));

  view->click(view->item("selectAllButton"));
  EXPECT_TRUE(view->waitFor([&] { return text("listCount") == "8 / 8"; }));
}

// The numbers follow from the set-up: 8 clips less the one left out gives 7 attempted, and less
// the blocked one gives 6 saved. Hence "1 of 7" in the error and "6 clips" in the completion text.
TEST_F(ExportScreen, ARunShowsEachClipThenTheResultAndRevealsTheFirstFile) {
  // One clip is left out, one cannot be copied (a folder has its name).
  const Candidate& left = candidates[7];
  const Candidate& blocked = candidates[2];
  std::filesystem::create_directories(dest / exportedName(blocked.id));
  view->click(view->item(row(left), "rowCheckbox"));
  ASSERT_TRUE(view->waitFor([&] { return text("listCount") == "7 / 8"; }));

  // What the rows say while the first clip copies.
  auto* rows = vm->rows();
  // Turns a clip into its model index by its place in `candidates`, which holds only while the
  // rows keep that order.
  const auto rowOf = [&](const Candidate& c) {
    const auto at = std::find(candidates.begin(), candidates.end(), c) - candidates.begin();
    return rows->index(static_cast<int>(at), 0);
  };
  // Finds the role number from its name. An unknown name yields key 0, the display role, so a
  // misspelt role shows up as a wrong value and not as an error.
  const auto role = [&](const Candidate& c, const char* name) {
    return rows->data(rowOf(c), rows->roleNames().key(name));
  };
  struct Seen {
    QString status;
    bool showBar = false;
    bool leftDimmed = false;
    QString leftStatus;
  };
  // Stays empty until the first clip reports progress, so the later assertion also proves that a
  // report came.
  std::optional<Seen> duringFirst;
  // The handler runs inside the emit and so catches the rows in mid-copy, a state that polling
  // from the test could miss.
  QObject::connect(vm, &ExportViewModel::clipProgressChanged, [&](const QString& id) {
    // Only the first report for clip 0 is kept; later ones would overwrite it with further
    // progress.
    if (duringFirst || id != QString::fromStdString(candidates[0].id.uuidString())) return;
    duringFirst = Seen{role(candidates[0], "statusText").toString(), role(candidates[0], "showBar").toBool(),
                       role(left, "dimmed").toBool(), role(left, "statusText").toString()};
  });

  view->click(view->item("exportButton"));
  ASSERT_TRUE(view->waitFor([&] { return view->item("completionCard")->isVisible(); }, 60000));
  ASSERT_TRUE(duringFirst);
  EXPECT_EQ(duringFirst->status, QStringLiteral("30%"));
  EXPECT_TRUE(duringFirst->showBar);
  EXPECT_TRUE(duringFirst->leftDimmed);
  // A clip outside the run is dimmed but keeps its "Ready" label.
  EXPECT_EQ(duringFirst->leftStatus, QStringLiteral("Ready"));

  EXPECT_FALSE(view->item("exportButton")->isVisible());
  EXPECT_FALSE(view->item("exportingBar")->isVisible());
  EXPECT_TRUE(view->item("revealButton")->isVisible());
  EXPECT_EQ(barText("revealButton"), QStringLiteral("Show in Files"));
  EXPECT_TRUE(view->item("errorBanner")->isVisible());
  EXPECT_EQ(text("errorText"), QStringLiteral("1 of 7 clips couldn't be exported."));
  EXPECT_EQ(text("completionText"), QStringLiteral("6 clips saved to Exports"));
  for (const auto& c : candidates) {
    const bool copied = c.id != left.id && c.id != blocked.id;
    // The blocked clip goes back to "Ready", the same as the one left out; only the banner tells
    // of the failure.
    EXPECT_EQ(rowStatus(c), copied ? QStringLiteral("SAVED") : QStringLiteral("Ready")) << c.id.uuidString();
    if (copied) {
      // Comparing the bytes catches a truncated or mixed-up copy, which a check for existence
      // would pass.
      EXPECT_EQ(fileBytes(dest / exportedName(c.id)), fileBytes(lib.renderOf(c.id)));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dest / exportedName(left.id)));
  // The folder in the way must survive: a failed copy may not clear its target.
  EXPECT_TRUE(std::filesystem::is_directory(dest / exportedName(blocked.id)));
  std::filesystem::copy_file(view->saveScreenshot("done"), viewShotsDir() / viewBackendName() / "ExportDone.png",
                             std::filesystem::copy_options::overwrite_existing);

  // "Show in Files" asks the file manager to select the first copied file.
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  // Server and client are separate connections, so the request crosses the bus as it would between
  // two processes.
  auto server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("export-reveal-fm"));
  auto client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("export-reveal-client"));
  FakeFileManager fileManager;
  // The object is registered before the service name, so whoever finds the name also finds the
  // object behind it.
  ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                    QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  vm->setRevealBus(client);
  view->click(view->item("revealButton"));
  ASSERT_TRUE(view->waitFor([&] { return !fileManager.shown.empty(); }));
  ASSERT_EQ(fileManager.shown[0].size(), 1);
  // Clip 0 is neither left out (7) nor blocked (2), so it is the first one copied. Going through
  // QUrl undoes any percent-encoding before the paths are compared.
  EXPECT_EQ(QUrl(fileManager.shown[0][0]).toLocalFile().toStdString(), (dest / exportedName(candidates[0].id)).string());
  // Connection names are shared by the whole process; while one is still registered, connecting
  // under it again returns the old connection.
  QDBusConnection::disconnectFromBus(QStringLiteral("export-reveal-fm"));
  QDBusConnection::disconnectFromBus(QStringLiteral("export-reveal-client"));
}

// With a folder in place of all eight targets, no copy succeeds: the message changes from a count
// to "Export failed", and the export button stays usable instead of giving way to the reveal
// button.
TEST_F(ExportScreen, ARunThatCopiesNothingLeavesTheExportButtonUnderTheError) {
  for (const auto& c : candidates) std::filesystem::create_directories(dest / exportedName(c.id));
  view->click(view->item("exportButton"));
  // Both conditions are needed: isExporting() is also false before a run starts, and a message
  // alone does not show that the run has ended.
  ASSERT_TRUE(view->waitFor([&] { return text("errorText") != "" && !vm->isExporting(); }, 60000));
  EXPECT_EQ(text("errorText"), QStringLiteral("Export failed: none of the 8 clips could be exported."));
  EXPECT_TRUE(view->item("exportButton")->isVisible());
  EXPECT_TRUE(view->item("exportButton")->isEnabled());
  EXPECT_FALSE(view->item("completionCard")->isVisible());
  EXPECT_FALSE(view->item("revealButton")->isVisible());
  for (const auto& c : candidates) EXPECT_EQ(rowStatus(c), QStringLiteral("Ready"));
}

// The screen as the application's router makes it: the clips of the "export" request, the
// video's title, and Back.
TEST(ExportScreenRouted, TheRouterHandsTheScreenItsClipsAndBackLeavesIt) {
  ExportLibrary lib(8);
  lib.addJob(lib.video, JobStatus::completed);
  const auto candidates = lib.candidates();
  ViewHarness view({1100, 1280});
  AppServices::of(*view.window().engine()).provide(lib.services());
  AppServices::of(*view.window().engine()).markReady();
  QQuickItem* root = view.loadSource(
      "import QtQuick\nimport Kelvara.Shell\nimport Kelvara.Export\n"
      "ContentRouter { width: 1100; height: 1280; exportPage: Component { ExportView {} } }\n",
      {{"services", QVariant::fromValue(lib.services())},
       {"videos", LibraryVideoItem::toList({lib.video})},
       {"selectedVideoId", QString::fromStdString(lib.video.id.uuidString())}});
  ASSERT_NE(root, nullptr);
  QObject* router = view.object("contentRouterModel");
  // The request is posted only once the router has left its loading page, since post() keeps
  // nothing for a later listener.
  ASSERT_TRUE(view.waitFor([&] { return router->property("pageName").toString() != "Loading..."; }, 20000));

  // Only the clips the request names, in the list's order.
  AppNotificationCenter::defaultCenter().post(
      app_notification::exportClips, QVariant(),
      {{app_notification::clipIdsKey, QStringList{QString::fromStdString(candidates[5].id.uuidString()),
                                                  QString::fromStdString(candidates[1].id.uuidString())}}});
  ASSERT_TRUE(view.waitFor([&] { return findItem(root, "exportView") != nullptr; }, 20000));
  QQuickItem* screen = findItem(root, "exportView");
  ASSERT_TRUE(view.waitFor([&] { return view.item(screen, "listCount")->property("text").toString() == "2 / 2"; }));
  EXPECT_EQ(view.item(screen, "exportSubtitle")->property("text").toString(),
            QString::fromStdString(lib.video.title) + QStringLiteral(" \u00B7 2 clips selected"));
  auto* vm = qobject_cast<ExportViewModel*>(screen->property("viewModel").value<QObject*>());
  ASSERT_NE(vm, nullptr);
  ASSERT_EQ(vm->candidates().size(), 2u);
  // The request named clip 5 before clip 1, so finding 1 first shows that its order is not taken
  // over.
  EXPECT_EQ(vm->candidates()[0].id, candidates[1].id);
  EXPECT_EQ(vm->candidates()[1].id, candidates[5].id);

  view.click(view.item(screen, "backButton"));
  // Only the router is read after the click, because the page and its model may go away with it.
  EXPECT_TRUE(view.waitFor([&] { return router->property("pageName").toString() != "ExportView"; }));
}

}  // namespace
}  // namespace kelvara::testing

#include "ExportScreenTests.moc"
