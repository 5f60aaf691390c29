// The main navigation's reactions, the root view's sign-in state and the menu commands, driven
// through the real notification centre.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <functional>

#include "app/Shell/AppCommands.h"
#include "app/Shell/ContentViewModel.h"
#include "app/Shell/MainNavigationModel.h"
#include "app/Shell/tests/LibraryViewModelDouble.h"

namespace kelvara {
namespace {

using testing::LibraryViewModelDouble;

// Two different ids, so a case can tell a changed selection from a kept one. The checks compare
// the strings as they stand, so the model must hand back the same spelling it was given.
const QString videoA = QStringLiteral("0F5C3A52-6C1E-4D47-9B3F-1A2B3C4D5E6F");
const QString videoB = QStringLiteral("7D1E9B40-2A3C-4E5F-8071-92A3B4C5D6E7");

// The real notification centre and navigation model with a library double already adopted, so a
// case can act through a notification, a call on the model or a change in the library.
struct Fixture {
  // Declared before `navigation`, which is constructed from it: members are built in this order
  // and destroyed in reverse, so the centre outlives the model.
  AppNotificationCenter center;
  MainNavigationModel navigation{center};
  // Nothing here deletes the double. Adoption hands it to the navigation model, and this pointer
  // just lets a case change the library's values afterwards.
  LibraryViewModelDouble* library = new LibraryViewModelDouble;
  Fixture() { navigation.adoptLibraryViewModel(library); }
};

// For each row, brings a new fixture to `before`, runs `act` and compares the result with `after`.
// A row states the whole visible state, so a reaction that touches something it should leave alone
// fails too.
TEST(Navigation, ReactionsTable) {
  // The tab counts even while the panel is closed: importVideo turns {videoA, true, account} into
  // {"", false, account}, closing the panel without resetting its tab.
  struct State {
    QString selected;
    bool settings;
    SettingsTab tab;
  };
  struct Case {
    const char* name;
    State before;
    std::function<void(Fixture&)> act;
    State after;
  };
  // Makes an action that posts one notification. Name and object are captured by value because the
  // closure runs long after this call has returned. Leaving out the object posts an invalid
  // QVariant, which is how "without an object" is expressed.
  const auto post = [](const QString& name, QVariant object = {}) {
    return [name, object](Fixture& f) { f.center.post(name, object); };
  };
  // The object of openSettings may be a SettingsTab or its number: 2 opens account. A missing
  // object, the text "credits" and the number 9 all give General. Those rows start from another
  // tab, so falling back to General can't be mistaken for leaving the tab as it was.
  const Case cases[] = {
      {"openSettings without an object opens General", {videoA, false, SettingsTab::storage},
       post(app_notification::openSettings), {videoA, true, SettingsTab::general}},
      {"openSettings with credits", {"", false, SettingsTab::general},
       post(app_notification::openSettings, QVariant::fromValue(SettingsTab::credits)), {"", true, SettingsTab::credits}},
      {"openSettings again without an object goes back to General", {"", true, SettingsTab::credits},
       post(app_notification::openSettings), {"", true, SettingsTab::general}},
      {"openSettings from QML carries the tab's number", {"", false, SettingsTab::general},
       post(app_notification::openSettings, 2), {"", true, SettingsTab::account}},
      {"openSettings with an object that is no tab", {"", false, SettingsTab::credits},
       post(app_notification::openSettings, QStringLiteral("credits")), {"", true, SettingsTab::general}},
      {"openSettings with a number out of range", {"", false, SettingsTab::credits},
       post(app_notification::openSettings, 9), {"", true, SettingsTab::general}},
      {"importVideo clears the selection and closes the panel", {videoA, true, SettingsTab::account},
       post(app_notification::importVideo), {"", false, SettingsTab::account}},
      {"importVideo with nothing selected closes the panel", {"", true, SettingsTab::general},
       post(app_notification::importVideo), {"", false, SettingsTab::general}},
      {"other notifications change nothing", {videoA, true, SettingsTab::storage},
       [](Fixture& f) {
         // The last name differs from openSettings by a trailing space, so names must match
         // exactly.
         for (const QString& name : {app_notification::exportClips, app_notification::pipelineCompleted, app_notification::showAbout,
                                     app_notification::presentSignIn, QStringLiteral("openSettings ")}) {
           // The object is a valid tab and the user info holds a video id, so a model that reacted
           // to one of these names would have something to act on and would leave the storage tab
           // or videoA.
           f.center.post(name, QVariant::fromValue(SettingsTab::credits), app_notification::videoIdUserInfo(VideoID::random()));
         }
       },
       {videoA, true, SettingsTab::storage}},
      {"choosing the same video in the sidebar closes the panel", {videoA, true, SettingsTab::general},
       [](Fixture& f) { f.navigation.selectVideo(videoA); }, {videoA, false, SettingsTab::general}},
      {"choosing another video in the sidebar closes the panel", {videoA, true, SettingsTab::general},
       [](Fixture& f) { f.navigation.selectVideo(videoB); }, {videoB, false, SettingsTab::general}},
      {"a selection change by any path closes the panel", {videoA, true, SettingsTab::general},
       [](Fixture& f) { f.navigation.setSelectedVideoId(videoB); }, {videoB, false, SettingsTab::general}},
      {"an import selects the new video and closes the panel", {videoA, true, SettingsTab::general},
       [](Fixture& f) { f.library->setLastImportedVideoId(videoB); }, {videoB, false, SettingsTab::general}},
      {"the import going back to none keeps the selection", {videoB, false, SettingsTab::general},
       [](Fixture& f) {
         // After the import, videoA is chosen by hand, so the three possible outcomes differ: ""
         // if the empty id were taken as a selection, videoB if the import were applied again,
         // videoA if the change is ignored as expected.
         f.library->setLastImportedVideoId(videoB);
         f.navigation.setSelectedVideoId(videoA);
         f.library->setLastImportedVideoId(QString());
       },
       {videoA, false, SettingsTab::general}},
      {"the library's selection selects that video", {"", false, SettingsTab::general},
       [](Fixture& f) { f.library->setSelectedProject(videoA); }, {videoA, false, SettingsTab::general}},
      {"the library's selection going to none keeps the selection", {"", false, SettingsTab::general},
       [](Fixture& f) {
         // Selecting first gives the following empty id something to clear; videoA must survive
         // it.
         f.library->setSelectedProject(videoA);
         f.library->setSelectedProject(QString());
       },
       {videoA, false, SettingsTab::general}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so no selection, tab or open panel carries over from the row
    // before.
    Fixture f;
    // The selection comes before the panel is opened, because changing the selection closes the
    // panel.
    f.navigation.setSelectedVideoId(c.before.selected);
    // Needed for rows that start with the panel closed, where no notification is posted to set the
    // tab.
    f.navigation.setSettingsTab(static_cast<int>(c.before.tab));
    // The tab goes along as the object; without it the panel would open at General and rows
    // starting at storage, credits or account would begin in the wrong state.
    if (c.before.settings) f.center.post(app_notification::openSettings, QVariant::fromValue(c.before.tab));
    // Checks the starting state first, since a panel that never opened would make the "closes the
    // panel" rows pass for nothing.
    ASSERT_EQ(f.navigation.showSettings(), c.before.settings);
    c.act(f);
    EXPECT_EQ(f.navigation.selectedVideoId(), c.after.selected);
    EXPECT_EQ(f.navigation.showSettings(), c.after.settings);
    EXPECT_EQ(f.navigation.tab(), c.after.tab);
    // The title depends on the panel alone: with it closed the title is empty even when a video is
    // selected.
    EXPECT_EQ(f.navigation.windowTitle(), c.after.settings ? "Settings" : "");
  }
}

TEST(Navigation, SidebarWidthFollowsTheToggle) {
  AppNotificationCenter center;
  MainNavigationModel navigation(center);
  // Attached before the first toggle, so the count of 2 at the end means one signal for each of
  // the two toggles.
  QSignalSpy changed(&navigation, &MainNavigationModel::sidebarCollapsedChanged);
  EXPECT_EQ(navigation.sidebarWidth(), 248);
  navigation.toggleSidebar();
  EXPECT_EQ(navigation.sidebarWidth(), 56);
  EXPECT_TRUE(navigation.sidebarCollapsed());
  navigation.toggleSidebar();
  EXPECT_EQ(navigation.sidebarWidth(), 248);
  EXPECT_EQ(changed.count(), 2);
}

// Each showing gets a fresh library view model: the old one goes, its late changes are ignored,
// the values present when it arrives select nothing, and its load starts from the event loop.
TEST(Navigation, EachShowingAdoptsAFreshLibraryAndLoadsIt) {
  AppNotificationCenter center;
  MainNavigationModel navigation(center);
  auto* first = new LibraryViewModelDouble;
  // Both values are set before the adoption, so a model that read them on arrival would show
  // videoA instead of an empty selection.
  first->setLastImportedVideoId(videoA);
  first->setSelectedProject(videoA);
  navigation.adoptLibraryViewModel(first);
  EXPECT_EQ(navigation.selectedVideoId(), "") << "values already present select nothing";
  EXPECT_EQ(first->loads, 0) << "the load is not run inside the adoption";
  QCoreApplication::processEvents();
  EXPECT_EQ(first->loads, 1);

  // A QPointer turns null when its object is destroyed, so the release can be checked without
  // touching a dangling pointer.
  QPointer<LibraryViewModelDouble> old(first);
  auto* second = new LibraryViewModelDouble;
  navigation.adoptLibraryViewModel(second);
  EXPECT_EQ(navigation.libraryViewModel(), second);
  // The replaced model still exists here because its deletion is deferred, so it can change once
  // more and show that it is no longer listened to.
  old->setLastImportedVideoId(videoB);
  EXPECT_EQ(navigation.selectedVideoId(), "") << "the replaced model no longer steers the selection";
  // Deferred deletions have to be sent explicitly: processEvents called outside a running event
  // loop leaves them queued.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull()) << "the replaced model is released";
  QCoreApplication::processEvents();
  EXPECT_EQ(second->loads, 1);

  // A model replaced before its load ran is never loaded.
  auto* third = new LibraryViewModelDouble;
  navigation.adoptLibraryViewModel(third);
  QPointer<LibraryViewModelDouble> fourth(new LibraryViewModelDouble);
  navigation.adoptLibraryViewModel(fourth);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(fourth->loads, 1);

  // No library at all is allowed: nothing to follow.
  navigation.adoptLibraryViewModel(nullptr);
  EXPECT_EQ(navigation.libraryViewModel(), nullptr);
  // Adopting null releases the previous model by the same deferred deletion as adopting another
  // one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(fourth.isNull());
}

TEST(RootView, SignInSheetFollowsItsNotificationAndCloseAction) {
  AppNotificationCenter center;
  ContentViewModel root(center);
  EXPECT_FALSE(root.showSignIn());
  center.post(app_notification::openSettings);
  EXPECT_FALSE(root.showSignIn());
  center.post(app_notification::presentSignIn);
  EXPECT_TRUE(root.showSignIn());
  // A second post while the sheet is open must leave it open: the notification sets the state and
  // does not toggle it.
  center.post(app_notification::presentSignIn);
  EXPECT_TRUE(root.showSignIn());
  root.closeSignIn();
  EXPECT_FALSE(root.showSignIn());
}

TEST(MenuCommands, EachItemPostsItsNotificationAlone) {
  struct Case {
    AppCommands::Command command;
    const char* menu;
    const char* label;
    const char* shortcut;
    const char* notification;
  };
  // The notification names are spelled out instead of taken from app_notification, so a changed
  // constant shows up here. Labels are compared character for character: Settings and Export end
  // in one ellipsis character, Import Video in three full stops.
  const Case cases[] = {
      {AppCommands::Command::about, "Help", "About Kelvara", "", "showAbout"},
      {AppCommands::Command::settings, "Edit", "Settings\u2026", "Ctrl+,", "openSettings"},
      {AppCommands::Command::importVideo, "File", "Import Video...", "Ctrl+I", "importVideo"},
      {AppCommands::Command::exportClips, "File", "Export\u2026", "Ctrl+E", "export"},
  };
  AppNotificationCenter center;
  AppCommands commands(&center);
  // A recorded signal holds the name at 0, the object at 1 and the user info at 2.
  QSignalSpy posted(&center, &AppNotificationCenter::posted);
  // A new menu item fails here until it gets a row in the table.
  ASSERT_EQ(AppCommands::items().size(), 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const AppCommands::Item& item = AppCommands::item(c.command);
    EXPECT_EQ(item.menu, QString::fromUtf8(c.menu));
    EXPECT_EQ(item.label, QString::fromUtf8(c.label));
    EXPECT_EQ(item.shortcut, QString::fromUtf8(c.shortcut));
    // Forgets the previous command's post, so the count below belongs to this command alone.
    posted.clear();
    commands.trigger(c.command);
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted[0][0].toString(), QString::fromUtf8(c.notification));
    // For the settings item, a missing object is what makes the navigation model open the General
    // tab.
    EXPECT_FALSE(posted[0][1].isValid()) << "no object";
    EXPECT_TRUE(posted[0][2].toMap().isEmpty()) << "no user info";
    // The menu's export is the clip list's export of no particular clips.
    if (c.command == AppCommands::Command::exportClips) {
      EXPECT_TRUE(app_notification::clipIds(posted[0][2].toMap()).isEmpty());
    }
  }
  EXPECT_EQ(commands.aboutLabel(), "About Kelvara");
  EXPECT_EQ(commands.settingsLabel(), "Settings\u2026");
  EXPECT_EQ(commands.importLabel(), "Import Video...");
  EXPECT_EQ(commands.exportLabel(), "Export\u2026");
}

}  // namespace
}  // namespace kelvara
