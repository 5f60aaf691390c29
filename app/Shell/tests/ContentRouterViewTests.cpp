// The detail pane's QML over a seeded library: the routed page for the selected video on the
// pane background, and a page callback handed in by the router taking the pane back.

#include <gtest/gtest.h>

#include <QJSValue>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include "app/DesignSystem/DSColor.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Shell/AppNotifications.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/ViewHarness.h"

Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)

namespace kelvara::testing {
namespace {

QQuickItem* visiblePage(QQuickItem* root, const QString& name) {
  auto* item = root->findChild<QQuickItem*>(QStringLiteral("placeholder:") + name);
  return item && item->isVisible() ? item : nullptr;
}

TEST(ContentRouterView, ShowsTheRoutedPageForTheSelectedVideo) {
  ScratchLibrary lib;
  const LibraryVideo v = lib.addVideo("Keynote");
  lib.addJob(v, JobStatus::completed);
  lib.addCandidate(v, 80, 0);
  ServiceHandles services;
  services.database = lib.database;
  services.jobStore = lib.jobStore;
  services.artifactStore = lib.artifacts;
  LibraryViewModel library;
  library.setServices(services);

  ViewHarness view({640, 420});
  QQuickItem* root = view.loadSource(
      "import QtQuick\nimport Kelvara.Shell\nContentRouter { width: 640; height: 420 }\n",
      {{"services", QVariant::fromValue(services)},
       {"videos", LibraryVideoItem::toList({v})},
       {"libraryViewModel", QVariant::fromValue(static_cast<QObject*>(&library))},
       {"selectedVideoId", QString::fromStdString(v.id.uuidString())}});
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "CandidatesView") != nullptr; }))
      << view.object("contentRouterModel")->property("pageName").toString().toStdString();
  EXPECT_TRUE(view.item("placeholder:CandidatesView"));
  EXPECT_TRUE(colorNear(view.pixel({6, 6}), DSColor::bg1.toQColor(), 2)) << describe(view.pixel({6, 6}));
  view.saveScreenshot("clip-list");

  // A restyle request shows the restyle panel; its onCancel, handed in by the router, goes back.
  AppNotificationCenter::defaultCenter().post(app_notification::restyleVideo, QVariant(),
                                              app_notification::videoIdUserInfo(v.id));
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "RestyleOptionsPanel") != nullptr; }));
  QQuickItem* panel = visiblePage(root, "RestyleOptionsPanel");
  EXPECT_EQ(panel->property("blockedBy").toString(), QString());
  view.saveScreenshot("restyle");
  QJSValue cancel = panel->property("cancelCallback").value<QJSValue>();
  ASSERT_TRUE(cancel.isCallable());
  cancel.call();
  ASSERT_TRUE(view.waitFor([&] { return visiblePage(root, "CandidatesView") != nullptr; }));
}

}  // namespace
}  // namespace kelvara::testing
