// The root view, the main navigation and the menu bar as QML scenes over their real models:
// the layers, the sidebar's two widths and the divider in pixels, what the detail area shows,
// the menu items and their shortcuts, and the About window.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <optional>

#include "app/DesignSystem/DSColor.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Shell/MainNavigationModel.h"
#include "app/Shell/tests/LibraryViewModelDouble.h"
#include "app/tests/InstalledContainer.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

// Loads the menu bar, the root view and the About window's opener into one 1100 by 720 scene, and
// drives it by clicks, keys and posted notifications. The container and navigation model are real;
// the library model is a double with two fixed videos, and the pages are placeholders whose object
// names tell what they were asked to show. Results are read from the navigation model, the item
// tree and grabbed pixels. Posts take effect before they return, so only animations, loading,
// deferred deletion and windows are waited for.
const QString videoA = QStringLiteral("0F5C3A52-6C1E-4D47-9B3F-1A2B3C4D5E6F");
const QString videoB = QStringLiteral("7D1E9B40-2A3C-4E5F-8071-92A3B4C5D6E7");

// The two project ids repeat videoA and videoB, which the tests use to find sidebar rows and
// routed pages; change them together. The library model is given as a component, so the view
// creates the instances itself and can make a fresh one later.
const QByteArray scene = R"(
import QtQuick
import QtQuick.Controls
import Kelvara.Shell
import KelvaraTest

Item {
    id: scene
    width: 1100
    height: 720
    AppMenuBar {
        id: bar
        objectName: "bar"
        width: parent.width
    }
    ContentView {
        objectName: "root"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        libraryViewModel: Component {
            LibraryViewModelDouble {
                filteredProjects: [{ id: "0F5C3A52-6C1E-4D47-9B3F-1A2B3C4D5E6F", title: "Keynote, day one" },
                                   { id: "7D1E9B40-2A3C-4E5F-8071-92A3B4C5D6E7", title: "Interview" }]
            }
        }
    }
    AboutWindowOpener {
        objectName: "aboutOpener"
        window: Component { AboutWindow {} }
    }
}
)";

// Each test calls load first, because root and navigation are null until then and the helpers
// below use them.
class ShellViews : public ::testing::Test {
 protected:
  // The scene imports KelvaraTest, so the type has to be registered before any test loads it.
  static void SetUpTestSuite() { qmlRegisterType<LibraryViewModelDouble>("KelvaraTest", 1, 0, "LibraryViewModelDouble"); }

  // Installs the container in the engine before the scene is loaded, as the views need it when
  // they are created. Returns once the library has loaded exactly once, which later tests use as
  // their starting count.
  void load(bool onboardingComplete) {
    app_.emplace(onboardingComplete);
    ASSERT_TRUE(app_->installIn(*view.window().engine()));
    ASSERT_NE(view.loadSource(scene), nullptr);
    root = view.item("root");
    ASSERT_TRUE(root);
    navigation = qobject_cast<MainNavigationModel*>(root->property("navigation").value<QObject*>());
    ASSERT_TRUE(navigation);
    ASSERT_TRUE(view.waitFor([&] { return library() && library()->loads == 1; }));
  }
  // Asks the navigation each time, because the model is replaced when the view goes off screen and
  // returns. Gives null while there is none.
  LibraryViewModelDouble* library() const { return qobject_cast<LibraryViewModelDouble*>(navigation->libraryViewModel()); }
  // Searches afresh on each call, since pages are created and destroyed as the detail area
  // changes; a null result means the page does not exist.
  QQuickItem* named(const QString& name) const { return findItem(view.root(), name); }
  // A window point inside the navigation (below the menu bar).
  QPointF at(double x, double y) const { return root->mapToScene(QPointF(x, y)); }

  // The About window goes here, with the scene-graph resources it hands to deleteLater, so none
  // is left for the leak check.
  void TearDown() override {
    // The list of windows is a copy, so deleting one during the loop does not disturb it.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->objectName() == "about") delete window;
    }
    // Ordinary event processing here would not run deleteLater requests made outside an event
    // loop, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Before the view: the container outlives the engine.
  std::optional<InstalledContainer> app_;
  ViewHarness view{{1100, 720}};
  QQuickItem* root = nullptr;
  MainNavigationModel* navigation = nullptr;
};

// Checks the layout by numbers and by pixels, since an item may have the right width and still be
// painted over. Expanded, the sidebar takes 248, the divider 1 and the detail area the remaining
// 851 of 1100; collapsed, the divider starts at 56 and the detail area at 57.
TEST_F(ShellViews, SidebarIs248PointsUntilItsToggleAnimatesItTo56) {
  load(true);
  QQuickItem* frame = view.item("sidebarFrame");
  QQuickItem* divider = view.item("divider");
  QQuickItem* detail = view.item("detailArea");
  EXPECT_EQ(frame->width(), 248);
  EXPECT_EQ(divider->x(), 248);
  EXPECT_EQ(divider->width(), 1);
  EXPECT_EQ(detail->x(), 249);
  EXPECT_EQ(detail->width(), 1100 - 249);

  const QColor bg0 = DSColor::bg0.toQColor();
  const QColor bg1 = DSColor::bg1.toQColor();
  const double h = root->height();
  const QImage frameImage = view.grab();
  EXPECT_TRUE(colorNear(view.pixelOf(frameImage, at(120, h / 2)), bg0, 2)) << "the sidebar";
  // Half coordinates hit the middle of a column: 247.5 is the last of the sidebar, 248.5 the
  // divider and 249.5 the first of the detail area.
  EXPECT_TRUE(colorNear(view.pixelOf(frameImage, at(247.5, h / 2)), bg0, 2)) << "the sidebar's last column";
  // The divider is white that fades downwards: alpha 31 of 255, about 12 %, near the top and 10,
  // about 4 %, near the bottom, each blended over bg1. The tolerance is 3 instead of 2 because the
  // sample lies slightly inside the gradient's ends.
  EXPECT_TRUE(colorNear(view.pixelOf(frameImage, at(248.5, 1.5)), compositeOver(QColor(255, 255, 255, 31), bg1), 3))
      << describe(view.pixelOf(frameImage, at(248.5, 1.5)));
  EXPECT_TRUE(colorNear(view.pixelOf(frameImage, at(248.5, h - 1.5)), compositeOver(QColor(255, 255, 255, 10), bg1), 3))
      << describe(view.pixelOf(frameImage, at(248.5, h - 1.5)));
  EXPECT_TRUE(colorNear(view.pixelOf(frameImage, at(249.5, h / 2)), bg1, 2)) << "the detail area starts right after";
  EXPECT_TRUE(colorNear(view.pixelOf(frameImage, at(1090, h - 10)), bg1, 2));
  view.saveScreenshot("expanded");

  view.click(view.item("sidebarToggle"));
  EXPECT_TRUE(navigation->sidebarCollapsed());
  QTest::qWait(30);
  // Shortly after the click the model has already changed but the frame must still be on its way;
  // a jump would show 56 here.
  EXPECT_GT(frame->width(), 56) << "the change is animated";
  ASSERT_TRUE(view.waitFor([&] { return frame->width() == 56; })) << frame->width();
  EXPECT_EQ(divider->x(), 56);
  EXPECT_EQ(detail->x(), 57);
  const QImage collapsed = view.grab();
  EXPECT_TRUE(colorNear(view.pixelOf(collapsed, at(30, h / 2)), bg0, 2));
  EXPECT_TRUE(colorNear(view.pixelOf(collapsed, at(56.5, 1.5)), compositeOver(QColor(255, 255, 255, 31), bg1), 3));
  // The same point, x = 120, was sidebar colour in the first picture.
  EXPECT_TRUE(colorNear(view.pixelOf(collapsed, at(120, h / 2)), bg1, 2)) << "the detail area took the room";
  view.saveScreenshot("collapsed");

  view.click(view.item("sidebarToggle"));
  ASSERT_TRUE(view.waitFor([&] { return frame->width() == 248; }));
}

// Walks one scene through the states of the detail area, each step starting from the one before,
// so the order matters. At any time either the router or the settings panel exists; the other is
// absent from the item tree, not just hidden.
TEST_F(ShellViews, DetailAreaShowsEitherTheRouterOrTheSettingsPanel) {
  load(true);
  AppNotificationCenter& center = AppNotificationCenter::defaultCenter();
  QQuickItem* router = named("placeholder:Import");
  ASSERT_TRUE(router) << "no video selected: the router's import page";
  EXPECT_EQ(router->property("videos").toList().size(), 2) << "the router sees the library's videos";
  EXPECT_EQ(root->property("windowTitle").toString(), "");

  view.click(view.item("sidebarSettings"));
  ASSERT_TRUE(named("placeholder:Settings: general"));
  EXPECT_FALSE(named("placeholder:Import")) << "the router does not exist while the panel is shown";
  EXPECT_EQ(root->property("windowTitle").toString(), "Settings");

  // The tab travels as the notification's object. The panel is already open and must switch to
  // credits rather than open again.
  center.post(app_notification::openSettings, QVariant::fromValue(SettingsTab::credits));
  QQuickItem* panel = named("placeholder:Settings: credits");
  ASSERT_TRUE(panel);
  // The panel's own tab choice goes back to the navigation, and a later request wins again.
  panel->setProperty("selectedTab", 1);
  // Tab 1 chosen in the panel shows up in the navigation as storage. If it stayed in the panel,
  // the two would disagree about the current tab.
  EXPECT_EQ(navigation->tab(), SettingsTab::storage);
  center.post(app_notification::openSettings);
  // A request without a tab means general, tab 0, and it still reaches the panel after the panel
  // changed the property itself.
  EXPECT_EQ(panel->property("selectedTab").toInt(), 0);
  EXPECT_TRUE(named("placeholder:Settings: general"));
  // Its close action.
  QMetaObject::invokeMethod(panel, "closeRequested");
  EXPECT_FALSE(navigation->showSettings());
  ASSERT_TRUE(named("placeholder:Import"));

  // Choosing a video while the panel is open closes it and routes to that video.
  center.post(app_notification::openSettings);
  view.click(view.item(QStringLiteral("sidebarVideo:") + videoA));
  EXPECT_FALSE(navigation->showSettings());
  QQuickItem* routed = named(QStringLiteral("placeholder:Video ") + videoA);
  ASSERT_TRUE(routed);
  EXPECT_EQ(routed->property("selectedVideoId").toString(), videoA);
  // The routed page must share the sidebar's library model; one of its own would not see later
  // imports or selections.
  EXPECT_EQ(routed->property("libraryViewModel").value<QObject*>(), library());
  view.saveScreenshot("video");

  // An import through the library selects the new video; the menu's import clears it.
  library()->setLastImportedVideoId(videoB);
  EXPECT_TRUE(named(QStringLiteral("placeholder:Video ") + videoB));
  view.click(view.item("sidebarImport"));
  EXPECT_EQ(navigation->selectedVideoId(), "");
  EXPECT_TRUE(named("placeholder:Import"));

  // Off screen and back: a fresh library view model, loaded once; the old one is released.
  QPointer<QObject> before = library();
  QQuickItem* mainNavigation = view.item("mainNavigation");
  mainNavigation->setVisible(false);
  mainNavigation->setVisible(true);
  // Three conditions are needed: there is a model, it is not the old one, and it has loaded. The
  // old model also has a load count of 1, so the count alone would pass too early.
  ASSERT_TRUE(view.waitFor([&] { return library() && library() != before.data() && library()->loads == 1; }));
  ASSERT_TRUE(view.waitFor([&] {
    // The old model is released through a deferred delete, which has to be sent by hand here; the
    // QPointer turns null once the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return before.isNull();
  }));
  EXPECT_EQ(named("placeholder:Import")->property("libraryViewModel").value<QObject*>(), library());
}

TEST_F(ShellViews, OnboardingAndSignInLieAboveTheNavigation) {
  load(false);
  // Each layer holds its content in its item property, which is null while the layer is not shown.
  QQuickItem* onboarding = view.item("onboardingLayer")->property("item").value<QQuickItem*>();
  ASSERT_TRUE(onboarding);
  EXPECT_EQ(onboarding->property("currentStep").toInt(), 0);
  EXPECT_EQ(onboarding->property("totalSteps").toInt(), 4);
  EXPECT_EQ(library()->loads, 1) << "the library loads behind the onboarding";
  const QColor bg1 = DSColor::bg1.toQColor();
  // This point lies in the sidebar, which would be bg0; bg1 means the onboarding is painted on
  // top.
  EXPECT_TRUE(colorNear(view.pixel(at(120, 300)), bg1, 2)) << "the onboarding covers the sidebar";
  view.saveScreenshot("onboarding");

  AppNotificationCenter::defaultCenter().post(app_notification::presentSignIn);
  QQuickItem* sheet = view.item("signInLayer")->property("item").value<QQuickItem*>();
  ASSERT_TRUE(sheet);
  // The sheet's dimming lies over the onboarding.
  EXPECT_TRUE(colorNear(view.pixel(at(20, 20)), compositeOver(QColor(0, 0, 0, 128), bg1), 3)) << describe(view.pixel(at(20, 20)));
  view.saveScreenshot("sign-in");
  view.click(view.item("signInClose"));
  EXPECT_EQ(view.item("signInLayer")->property("item").value<QObject*>(), nullptr);

  // Finishing the onboarding removes its layer; the navigation underneath stays the same one.
  QObject* libraryBefore = library();
  // The library, its load count and the navigation must be the same as before the click.
  // Rebuilding the navigation here would load the library a second time.
  view.click(view.item("onboardingDone"));
  EXPECT_TRUE(app_->container->onboardingComplete());
  EXPECT_EQ(view.item("onboardingLayer")->property("item").value<QObject*>(), nullptr);
  EXPECT_EQ(root->property("navigation").value<QObject*>(), navigation);
  EXPECT_EQ(library(), libraryBefore);
  EXPECT_EQ(library()->loads, 1);
  EXPECT_TRUE(colorNear(view.pixel(at(120, 300)), DSColor::bg0.toQColor(), 2)) << "the sidebar shows";
}

// Opened with a click on its title, the File menu shows each shortcut right of its label.
TEST_F(ShellViews, TheOpenFileMenuShowsTheShortcutsBesideTheItems) {
  // An opened menu of Qt Quick Controls 6.4 now and then leaves a texture behind for the leak
  // check of the offscreen run: the menu is opened in the GL run only.
  if (viewBackend() != ViewBackend::gl) GTEST_SKIP() << "opened in the GL run";
  load(true);
  QQuickItem* bar = view.item("bar");
  EXPECT_EQ(bar->height(), 28);
  QQuickItem* fileTitle = nullptr;
  // The bar and menus are QML types, so their itemAt is called by name; entry 0 is the File title.
  QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, fileTitle), Q_ARG(int, 0));
  ASSERT_TRUE(fileTitle);
  view.click(fileTitle);
  QObject* menu = view.object("fileMenu");
  ASSERT_TRUE(view.waitFor([&] { return menu->property("opened").toBool(); }));
  // Lets the menu settle after it reports itself open, before positions are measured and the
  // picture is taken.
  view.wait(250);
  // Entry 2 is the separator, which has no label or shortcut.
  for (int i : {0, 1, 3}) {
    SCOPED_TRACE(i);
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
    ASSERT_TRUE(entry);
    QQuickItem* label = findItem(entry, QStringLiteral("menuItemLabel"));
    QQuickItem* keys = findItem(entry, QStringLiteral("menuItemShortcut"));
    ASSERT_TRUE(label && keys);
    ASSERT_TRUE(keys->isVisible());
    // Uses the natural width of the text, because the label item may be stretched wider than what
    // is drawn. The shortcut must start more than 8 points after that and end inside the entry.
    const QRectF labelBox = label->mapRectToScene({0, 0, label->implicitWidth(), label->height()});
    const QRectF keysBox = keys->mapRectToScene({0, 0, keys->width(), keys->height()});
    const QRectF entryBox = entry->mapRectToScene({0, 0, entry->width(), entry->height()});
    EXPECT_GT(keysBox.left(), labelBox.right() + 8);
    EXPECT_LE(keysBox.right(), entryBox.right());
    EXPECT_GT(keys->width(), 0);
  }
  view.saveScreenshot("file-menu");
  QMetaObject::invokeMethod(menu, "close");
  // Waits until the menu has fully closed, so that the scene is not torn down with a popup still
  // showing.
  ASSERT_TRUE(view.waitFor([&] { return !menu->property("visible").toBool(); }));
}

// Compares the menus with a table, then presses the shortcuts and triggers the About item. The
// items are read without opening a popup, so this test runs with either view backend.
TEST_F(ShellViews, MenuBarPlacesTheCommandsAndTheirShortcutsPost) {
  load(true);
  struct MenuCase {
    const char* menu;
    const char* title;
    QStringList items;
    QStringList shortcuts;  // shown beside each item
  };
  // Items and shortcuts match by position. An empty item stands for the separator and keeps the
  // later positions right; an empty shortcut means that nothing is shown beside the label.
  const MenuCase menus[] = {
      {"fileMenu", "File", {"Import Video...", "Export\u2026", "", "Quit"}, {"Ctrl+I", "Ctrl+E", "", "Ctrl+Q"}},
      {"editMenu", "Edit", {"Settings\u2026"}, {"Ctrl+,"}},
      {"helpMenu", "Help", {"About Kelvara"}, {""}},
  };
  for (const MenuCase& m : menus) {
    SCOPED_TRACE(m.menu);
    QObject* menu = view.object(m.menu);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->property("title").toString(), m.title);
    // Stops the test on a wrong count, since the loop below asks the menu for each position in the
    // table.
    ASSERT_EQ(menu->property("count").toInt(), m.items.size());
    for (int i = 0; i < m.items.size(); ++i) {
      QQuickItem* entry = nullptr;
      QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
      ASSERT_TRUE(entry);
      EXPECT_EQ(entry->property("text").toString(), m.items[i]);
      if (m.items[i].isEmpty()) continue;  // the separator
      QQuickItem* label = findItem(entry, QStringLiteral("menuItemLabel"));
      QQuickItem* keys = findItem(entry, QStringLiteral("menuItemShortcut"));
      ASSERT_TRUE(label && keys) << m.items[i].toStdString();
      EXPECT_EQ(label->property("text").toString(), m.items[i]);
      EXPECT_EQ(keys->property("text").toString(), m.shortcuts[i]);
    }
  }

  // Shortcuts belong to the active window.
  view.window().requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view.window()));
  QSignalSpy posted(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted);
  struct KeyCase {
    Qt::Key key;
    const char* notification;
  };
  const KeyCase keys[] = {{Qt::Key_Comma, "openSettings"}, {Qt::Key_I, "importVideo"}, {Qt::Key_E, "export"}};
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.notification);
    posted.clear();
    view.key(k.key, Qt::ControlModifier);
    // Exactly one post per key press. Two would mean that a shortcut is bound twice and its
    // command runs double.
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted[0][0].toString(), k.notification);
    // The menu sends the bare name: no object and no user info, so openSettings arrives without a
    // tab.
    EXPECT_FALSE(posted[0][1].isValid());
    EXPECT_TRUE(posted[0][2].toMap().isEmpty());
  }
  EXPECT_FALSE(navigation->showSettings()) << "Ctrl+I came after Ctrl+, and closed the panel";

  // About through the Help menu's item, twice: one window, fixed at its size. (The item's action
  // is triggered without rendering the popup: Qt Quick Controls 6.4 now and then leaves a
  // texture of an opened menu behind for the leak check.)
  QObject* help = view.object("helpMenu");
  QQuickItem* bar = view.item("bar");
  QQuickItem* helpTitle = nullptr;
  QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, helpTitle), Q_ARG(int, 2));
  ASSERT_TRUE(helpTitle);
  EXPECT_EQ(helpTitle->property("text").toString(), "Help");
  // The first round has to create the window and the second has to reuse it, so both must find
  // exactly one visible About window.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(help, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 0));
    ASSERT_TRUE(entry);
    QObject* action = entry->property("action").value<QObject*>();
    ASSERT_TRUE(action);
    ASSERT_TRUE(QMetaObject::invokeMethod(action, "trigger"));
    QList<QWindow*> about;
    ASSERT_TRUE(view.waitFor([&] {
      // The condition runs repeatedly, so the list is emptied on each pass; otherwise one window
      // could be counted several times.
      about.clear();
      for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == "about" && window->isVisible()) about.append(window);
      }
      return !about.isEmpty();
    }));
    ASSERT_EQ(about.size(), 1);
    EXPECT_EQ(about.front()->title(), "About Kelvara");
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(about.front()->minimumSize(), about.front()->maximumSize());
  }
}

}  // namespace
}  // namespace kelvara::testing
