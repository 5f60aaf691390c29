// The detail pane's QML over a seeded library: the routed page for the selected video on the
// pane background, and a page callback handed in by the router taking the pane back.

#include <gtest/gtest.h>

#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include "app/DesignSystem/DSColor.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/ViewHarness.h"

// Loads a ContentRouter from a line of QML over a scratch library and moves it between pages the
// way the app does, by posting notifications and by calling the JavaScript callbacks that the
// pages expose as properties. The fixture fills the library and the service handles first, then
// loads the view. Both tests wait for the clip page before they post anything, and they judge the
// result by which "placeholder:" item is visible and by the rows left in the scratch database.
// When the QML modules are linked statically, the plugin imports here are what makes "import
// Kelvara.Shell" resolve.
Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)

namespace kelvara::testing {
namespace {

// Looks through the whole item tree by object name. A page that exists but is hidden, itself or
// through a parent, gives null just like a missing one, so the result serves directly as a wait
// condition.
QQuickItem* visiblePage(QQuickItem* root, const QString& name) {
  auto* item = root->findChild<QQuickItem*>(QStringLiteral("placeholder:") + name);
  return item && item->isVisible() ? item : nullptr;
}

// A library with one analysed video (a completed job, one clip), selected in the router's QML.
class RoutedKeynote : public ::testing::Test {
 protected:
  // The rows and the handles come before loadSource, so the router finds the video, its job and
  // its clip from its first evaluation on.
  void SetUp() override {
    lib.addJob(v, JobStatus::completed);
    lib.addCandidate(v, 80, 0);
    services.database = lib.database;
    services.jobStore = lib.jobStore;
    services.artifactStore = lib.artifacts;
    library.setServices(services);
    root = view.loadSource("import QtQuick\nimport Kelvara.Shell\nContentRouter { width: 640; height: 420 }\n",
                           {{"services", QVariant::fromValue(services)},
                            {"videos", LibraryVideoItem::toList({v})},
                            {"libraryViewModel", QVariant::fromValue(static_cast<QObject*>(&library))},
                            {"selectedVideoId", QString::fromStdString(v.id.uuidString())}});
    // A fatal failure in SetUp keeps the test body from running, so the bodies use root without
    // checking it again.
    ASSERT_NE(root, nullptr);
  }

  // Declaration order matters: v is initialised from lib, and view is destroyed before library,
  // whose raw pointer was handed to the QML.
  ScratchLibrary lib;
  const LibraryVideo v = lib.addVideo("Keynote");
  ServiceHandles services;
  LibraryViewModel library;
  ViewHarness view{{640, 420}};
  QQuickItem* root = nullptr;
};

TEST_F(RoutedKeynote, ShowsTheRoutedPageForTheSelectedVideo) {
  // The page name is streamed only on failure, to tell which page was routed instead.
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "CandidatesView") != nullptr; }))
      << view.object("contentRouterModel")->property("pageName").toString().toStdString();
  EXPECT_TRUE(view.item("placeholder:CandidatesView"));
  EXPECT_TRUE(colorNear(view.pixel({6, 6}), DSColor::bg1.toQColor(), 2)) << describe(view.pixel({6, 6}));
  // A page still to come is the plain pane: no words a person could take for an error.
  const QImage frame = view.grab();
  // Samples one grabbed frame at every second pixel both ways, 320 by 210 points, so a mark at
  // least two pixels wide and high always meets a sample.
  int marked = 0;
  for (int y = 0; y < 420; y += 2) {
    for (int x = 0; x < 640; x += 2) marked += colorNear(ViewHarness::pixelOf(frame, {double(x), double(y)}), DSColor::bg1.toQColor(), 3) ? 0 : 1;
  }
  EXPECT_EQ(marked, 0) << "pixels other than the pane background";
  view.saveScreenshot("clip-list");

  // A restyle request shows the restyle panel; its onCancel, handed in by the router, goes back.
  AppNotificationCenter::defaultCenter().post(app_notification::restyleVideo, QVariant(),
                                              app_notification::videoIdUserInfo(v.id));
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "RestyleOptionsPanel") != nullptr; }));
  QQuickItem* panel = visiblePage(root, "RestyleOptionsPanel");
  EXPECT_EQ(panel->property("blockedBy").toString(), QString());
  view.saveScreenshot("restyle");
  // A JavaScript function kept in a QML property arrives in C++ as a QJSValue inside the QVariant.
  QJSValue cancel = panel->property("cancelCallback").value<QJSValue>();
  ASSERT_TRUE(cancel.isCallable());
  cancel.call();
  // The page is looked up afresh; panel is not touched after the call, since leaving the page may
  // destroy it.
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "CandidatesView") != nullptr; }));
}

TEST_F(RoutedKeynote, TheReanalysisConfirmationAsksAndItsButtonsDecide) {
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "CandidatesView") != nullptr; }));
  AppNotificationCenter::defaultCenter().post(app_notification::reanalyzeVideo, QVariant(),
                                              app_notification::videoIdUserInfo(v.id));
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "ImportDetailView (re-analysis)") != nullptr; }));
  QQuickItem* page = visiblePage(root, "ImportDetailView (re-analysis)");
  EXPECT_TRUE(page->property("isReanalyze").toBool());

  // Looks the page up on each call because the test starts twice. The ASSERT leaves only this
  // lambda, which must therefore return void.
  auto start = [&] {
    QJSValue callback = visiblePage(root, "ImportDetailView (re-analysis)")->property("startProcessingCallback").value<QJSValue>();
    ASSERT_TRUE(callback.isCallable());
    // The map has to become a JavaScript value of the view's own engine before it can be an
    // argument. Its clipCount of 4 is the value the processing page must show at the end.
    callback.call({view.window().engine()->toScriptValue(QVariantMap{{"clipCount", 4}})});
  };
  // The alert item exists while hidden and only its visibility changes, so one pointer serves both
  // rounds.
  QQuickItem* alert = view.item("reanalyzeConfirmAlert");
  start();
  ASSERT_TRUE(view.waitFor([&] { return alert->isVisible(); }));
  EXPECT_EQ(view.item(alert, "alertTitle")->property("text").toString(), QStringLiteral("Re-analyze this video?"));
  EXPECT_EQ(view.item(alert, "alertMessage")->property("text").toString(),
            QStringLiteral("This discards the current clips and any per-clip edits, then runs the full analysis again."));
  view.saveScreenshot("confirm");

  view.click(view.item(alert, "alertCancelButton"));
  ASSERT_TRUE(view.waitFor([&] { return !alert->isVisible(); }));
  EXPECT_EQ(lib.rowCount("candidates", v), 1) << "Cancel touches nothing";

  // Starting again from the same page shows that Cancel left it in place and usable.
  start();
  ASSERT_TRUE(view.waitFor([&] { return alert->isVisible(); }));
  view.click(view.item(alert, "alertConfirmButton"));
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "ProcessingView") != nullptr; }));
  // The single clip row is gone by the time the processing page shows, so confirming is what
  // discards the clips.
  EXPECT_EQ(lib.rowCount("candidates", v), 0);
  EXPECT_EQ(visiblePage(root, "ProcessingView")->property("options").toMap().value("clipCount").toInt(), 4);
}

}  // namespace
}  // namespace kelvara::testing
