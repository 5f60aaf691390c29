// The settings panel and its General tab as real scenes: tabs, title, fills, the close action,
// the preferences saved when the panel leaves, the login switch writing the autostart entry, and
// the language picker's prompt and failure note.

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>

#include "app/DesignSystem/DSColor.h"
#include "app/Settings/SettingsHooks.h"
#include "app/Settings/SettingsPanelModel.h"
#include "app/Settings/SettingsViewModel.h"
#include "app/Shell/UserDefaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/qt/AccessibilityAudit.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;

// Loads the settings panel into a QML scene whose owner item holds the selected tab and counts
// close requests, so a test sees both what the panel asks for and how it follows its owner.
// SettingsHooks stands between the panel and the application: language, relaunch and update calls
// end in lambdas over plain test fields. Input goes in as clicks, hovers and keys, and results are
// read from item properties, pixels, the standard settings store and files under a temporary
// config folder. Hiding the panel saves its preferences, and showing it again makes a new model.
// Pages and popups may need time to appear, so such checks wait.
const QByteArray panelScene = R"(
import QtQuick
import Kelvara.Settings
Item {
    id: owner
    property int tab: 0
    property int closes: 0
    property var hooks: null
    SettingsView {
        objectName: "panel"
        anchors.fill: parent
        selection: owner.tab
        hooks: owner.hooks
        onSelectionEdited: (t) => owner.tab = t
        onCloseRequested: owner.closes += 1
    }
}
)";

// Gives each test a loaded panel with hooks that read and write the fields below. The lambdas
// capture this, so a test can change a field after loading and the next hook call sees it.
class SettingsPanelView : public ::testing::Test {
 protected:
  // The environment and the stored keys must be settled before the scene is loaded, because the
  // panel reads its preferences as it appears.
  void SetUp() override {
    configHome = makeTempDir("panel-config");
    savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    // The login entry goes to this test's own config folder.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome.string()));
    // The standard store is shared by the tests of this process, so keys left by an earlier test
    // would change the defaults expected here.
    UserDefaults::standard().remove(SettingsViewModel::batchNotificationKey);
    UserDefaults::standard().remove(SettingsViewModel::folderKey);
    UserDefaults::standard().remove(QStringLiteral("interfaceLanguage"));
    // Each option pairs the code handed to applyLanguage with the name shown to the user; the menu
    // items are found by that code, as in "language:ja".
    hooks.languageOptions = [] {
      return QList<LanguageOption>{{"system", "Follow System"}, {"en", "English"},  {"zh-Hans", "简体中文"},
                                   {"zh-Hant", "繁體中文"},      {"ja", "日本語"},   {"ko", "한국어"}};
    };
    // Reads the same field that applyLanguage writes, so a pick shows up in the panel as well as
    // in the test.
    hooks.currentLanguage = [this] { return language; };
    hooks.applyLanguage = [this](const QString& code) { language = code; };
    // The result tells the panel whether the relaunch started; false makes it show the failure
    // note.
    hooks.relaunchApp = [this] {
      ++relaunches;
      return relaunchStarts;
    };
    hooks.canStartUpdateCheck = [this] { return canCheck; };
    hooks.startUpdateCheck = [this] { ++checks; };
    // Passed as a plain QObject pointer, which the scene's var property can hold. The scene gets a
    // pointer to the fixture's object, not a copy, so later changes to the hooks are seen.
    root = view.loadSource(panelScene, {{"hooks", QVariant::fromValue(static_cast<QObject*>(&hooks))}});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use root
    // without checking it.
    ASSERT_NE(root, nullptr);
    panel = view.item("panel");
  }
  // Environment variables belong to the whole process, so the old value has to go back for later
  // tests. If it was unset it comes back empty, which the XDG rules treat the same way.
  void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfigHome); }

  QString title() { return view.item("settingsTitle")->property("text").toString(); }
  // A popup that cannot be found counts as not shown, so this can be polled both for opening and
  // for closing.
  bool shown(const char* popup) {
    auto* p = view.object(QString::fromLatin1(popup));
    return p && p->property("opened").toBool();
  }

  ViewHarness view{{960, 640}};
  // Both items belong to the scene held by view; the tests do not delete them.
  QQuickItem* root = nullptr;
  QQuickItem* panel = nullptr;
  SettingsHooks hooks;
  QString language = QStringLiteral("system");
  // Set to false before picking a language to get the failed relaunch.
  bool relaunchStarts = true;
  int relaunches = 0;
  // Changing this does not reach the panel by itself: the test also has to emit updaterChanged.
  bool canCheck = true;
  int checks = 0;
  fs::path configHome;
  QByteArray savedConfigHome;
};

// With a screen reader on: the four tabs are buttons named after their labels, Close and every
// control of the General tab are named, and Tab reaches all of them.
TEST(SettingsPanelAccessibility, TheTabsCloseAndTheGeneralTabsControlsAreNamedAndReachedByTab) {
  // Declared before the view, so the scene is torn down while the hooks it points to still exist.
  // No language is picked here, so applyLanguage and relaunchApp stay unset.
  SettingsHooks hooks;
  hooks.languageOptions = [] { return QList<LanguageOption>{{"system", "Follow System"}, {"en", "English"}}; };
  hooks.currentLanguage = [] { return QStringLiteral("system"); };
  hooks.canStartUpdateCheck = [] { return true; };
  hooks.startUpdateCheck = [] {};
  ViewHarness view({960, 640});
  ASSERT_NE(view.loadSource(panelScene, {{"hooks", QVariant::fromValue(static_cast<QObject*>(&hooks))}}), nullptr);
  // Gathers the controls that the audit at the end must find named and reachable by Tab.
  std::vector<QQuickItem*> controls{view.item("settingsCloseButton")};
  const char* labels[] = {"General", "Storage", "Account", "Credits"};
  // The tab number is also the index of its label, so the order of the labels must match the tab
  // numbers.
  for (int tab = 0; tab < 4; ++tab) {
    QQuickItem* row = view.item(QStringLiteral("settingsTab:%1").arg(tab));
    controls.push_back(row);
    EXPECT_EQ(accessibleName(row).toStdString(), labels[tab]);
    EXPECT_EQ(accessibleRole(row), QAccessible::Button);
  }
  EXPECT_EQ(accessibleName(view.item("settingsCloseButton")), QStringLiteral("Close"));
  // These can be found without a click because the scene starts on tab 0, General.
  for (const char* name : {"changeFolderButton", "loginToggle", "batchToggle", "languagePicker", "checkUpdatesButton"}) {
    controls.push_back(view.item(QString::fromLatin1(name)));
  }
  // The audit returns its findings as text; an empty text means it found none.
  EXPECT_EQ(accessibilityProblems(view, controls), "");
}

TEST_F(SettingsPanelView, TheSidebarSelectsTabsTheTitleFollowsAndCloseAsksTheOwner) {
  EXPECT_EQ(title(), QStringLiteral("General"));
  ASSERT_TRUE(view.waitFor([&] { return view.item("generalSettingsTab")->isVisible(); }));
  view.saveScreenshot("general");

  struct Step {
    int tab;
    const char* title;
    const char* page;
  };
  // Runs from the last tab to the first. The panel opens on General, so each click here changes
  // the selection; starting with General would click a row already selected.
  const Step steps[] = {{3, "Credits", "placeholder:Credits"},
                        {2, "Account", "placeholder:Account"},
                        {1, "Storage", "storageSettingsTab"},
                        {0, "General", "generalSettingsTab"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.title);
    view.click(view.item(QStringLiteral("settingsTab:%1").arg(s.tab)));
    // The number arrives through the owner: the panel reports the click and the owner's handler
    // stores it.
    EXPECT_EQ(root->property("tab").toInt(), s.tab);
    EXPECT_EQ(title().toStdString(), s.title);
    // The title is checked at once, but the page may appear later. The search is limited to
    // settingsPage so that an item elsewhere in the scene cannot match.
    ASSERT_TRUE(view.waitFor([&] {
      QQuickItem* page = view.item(view.item("settingsPage"), QString::fromLatin1(s.page));
      return page && page->isVisible();
    }));
  }
  // The owner moves the selection (an "openSettings" for Credits): the panel follows.
  root->setProperty("tab", 3);
  EXPECT_EQ(title(), QStringLiteral("Credits"));

  view.click(view.item("settingsCloseButton"));
  // The panel only asks to be closed; whether it goes away is up to the owner, which here just
  // counts.
  EXPECT_EQ(root->property("closes").toInt(), 1);
}

TEST_F(SettingsPanelView, TheSelectedRowKeepsItsFillUnderThePointerAndOnlyTheHoveredRowLightsUp) {
  QQuickItem* general = view.item("settingsTab:0");
  QQuickItem* storage = view.item("settingsTab:1");
  QQuickItem* account = view.item("settingsTab:2");
  const QColor bg1 = DSColor::bg1.toQColor();
  // The fills are translucent, while a pixel read from the window is already blended. The expected
  // colours are therefore laid over the background first.
  const QColor selected = compositeOver(DSColor::accent.withOpacity(0.14).toQColor(), bg1);
  const QColor hovered = compositeOver(DSColor::white04.toQColor(), bg1);
  // A point inside the row's fill, right of its label.
  auto fillOf = [&](QQuickItem* row) { return view.pixelAt(row, {row->width() - 14, row->height() / 2}); };

  view.hover(general);
  // General is selected from the start, so a polling check could pass before a hover fill had time
  // to show. Waiting first proves that the selected fill stays.
  view.wait(250);
  EXPECT_TRUE(colorNear(fillOf(general), selected, 2)) << describe(fillOf(general));
  // The pointer passes over Storage on its way to Account, which gives Storage a hover that has to
  // go away again.
  view.hover(storage);
  view.hover(account);
  EXPECT_TRUE(view.waitFor([&] { return colorNear(fillOf(account), hovered, 1); })) << describe(fillOf(account));
  // Gives Storage's fill time to fade before its pixel is compared with the bare background.
  view.wait(250);
  EXPECT_TRUE(colorNear(fillOf(storage), bg1, 1)) << describe(fillOf(storage));
  EXPECT_TRUE(colorNear(fillOf(general), selected, 2));
  view.saveScreenshot("hover-account");
}

TEST_F(SettingsPanelView, TheGeneralTabsChoicesReachTheSettingsFileOnlyWhenThePanelLeaves) {
  QQuickItem* batch = view.item("batchToggle");
  // On by default, as SetUp removed the stored key.
  ASSERT_TRUE(batch->property("isOn").toBool());
  view.click(batch);
  EXPECT_FALSE(batch->property("isOn").toBool());
  // Switching tabs keeps the model; nothing is written yet.
  view.click(view.item("settingsTab:1"));
  view.click(view.item("settingsTab:0"));
  // Looked up again instead of using batch, because changing tabs may have rebuilt the page and
  // destroyed the old item. The null test covers the time before the new one exists.
  ASSERT_TRUE(view.waitFor([&] { return view.item("batchToggle") && !view.item("batchToggle")->property("isOn").toBool(); }));
  EXPECT_FALSE(UserDefaults::standard().contains(SettingsViewModel::batchNotificationKey));

  // Hiding is how the panel leaves in this scene; the save happens within this call, so the store
  // is read without waiting.
  panel->setVisible(false);
  EXPECT_EQ(UserDefaults::standard().object(SettingsViewModel::batchNotificationKey), QVariant(false));
  // Shown again: a fresh model from the file.
  UserDefaults::standard().set(SettingsViewModel::batchNotificationKey, true);
  panel->setVisible(true);
  ASSERT_TRUE(view.waitFor([&] { return view.item("batchToggle") && view.item("batchToggle")->property("isOn").toBool(); }));
  // The folder was not chosen, so the field shows the fallback, and saving the switch has not
  // stored a folder as a side effect.
  EXPECT_EQ(view.item("folderText")->property("text").toString(), QStringLiteral("~/Videos"));
}

TEST_F(SettingsPanelView, RowsAlignByTheirSecondLineAndTheLastRowOfAGroupHasNoDivider) {
  // Scene coordinates let items with different parents be compared.
  auto centreY = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height() / 2)).y(); };
  auto topY = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
  // With a second line: title and control at the top, 14 in.
  for (const char* name : {"folderRow", "batchRow", "languageRow", "updateRow"}) {
    SCOPED_TRACE(name);
    QQuickItem* row = view.item(QString::fromLatin1(name));
    // Both positions are in scene coordinates, so their difference is the distance from the top of
    // the row.
    EXPECT_DOUBLE_EQ(topY(view.item(row, "rowTexts")) - topY(row), 14);
    EXPECT_DOUBLE_EQ(topY(view.item(row, "rowControl")) - topY(row), 14);
  }
  // Without: both centred.
  QQuickItem* login = view.item("loginRow");
  // Half a pixel of tolerance, since centring an odd height in an even one falls between pixels.
  EXPECT_NEAR(centreY(view.item(login, "rowTexts")), centreY(login), 0.5);
  EXPECT_NEAR(centreY(view.item(login, "rowControl")), centreY(login), 0.5);
  // Folder and login are followed by another row in their group and keep their divider; batch and
  // update end theirs.
  EXPECT_TRUE(view.item(view.item("folderRow"), "rowDivider")->isVisible());
  EXPECT_TRUE(view.item(login, "rowDivider")->isVisible());
  EXPECT_FALSE(view.item(view.item("batchRow"), "rowDivider")->isVisible());
  EXPECT_FALSE(view.item(view.item("updateRow"), "rowDivider")->isVisible());
}

TEST_F(SettingsPanelView, ALongFolderPathKeepsItsBeginningAndEndInsideTheField) {
  auto* panelModel = panel->property("panel").value<QObject*>();
  ASSERT_TRUE(panelModel);
  // Reaches the live model through the panel's properties, so a path can be set without going
  // through the folder chooser.
  auto* preferences = panelModel->property("viewModel").value<SettingsViewModel*>();
  ASSERT_TRUE(preferences);
  const QString path = QStringLiteral("/home/someone/Videos/Podcasts/Season 2024/Episode folders/exports/final/vertical");
  preferences->setDefaultProjectFolder(path);
  QQuickItem* text = view.item("folderText");
  // The text property keeps the whole path; only the drawing is shortened, which truncated
  // reports.
  EXPECT_EQ(text->property("text").toString(), path);
  EXPECT_TRUE(text->property("truncated").toBool());
  EXPECT_EQ(view.item("folderField")->width(), 280);
  // Leaves at least 20 of the field's 280 free, so a long path cannot run over the field's edges.
  EXPECT_LE(text->width(), 260);
  view.saveCloseUp(view.item("folderRow"), QStringLiteral("long-path"), 2);
}

TEST_F(SettingsPanelView, ChangeOpensTheFolderChooserAndCancellingItChangesNothing) {
  view.click(view.item("changeFolderButton"));
  QObject* chooser = nullptr;
  ASSERT_TRUE(view.waitFor([&] {
    // Searched for on each try, because the chooser may not exist until the button is clicked.
    chooser = root->findChild<QObject*>(QStringLiteral("folderChooser"));
    return chooser && chooser->property("visible").toBool();
  }));
  QMetaObject::invokeMethod(chooser, "reject");
  // After a cancel the chooser has to be gone, not just hidden, so the lookup must find nothing.
  ASSERT_TRUE(view.waitFor([&] { return !root->findChild<QObject*>(QStringLiteral("folderChooser")); }));
  EXPECT_EQ(view.item("folderText")->property("text").toString(), QStringLiteral("~/Videos"));
  // Hiding saves, so this also proves that a cancelled choice does not store the folder shown as a
  // fallback.
  panel->setVisible(false);
  EXPECT_FALSE(UserDefaults::standard().contains(SettingsViewModel::folderKey));
}

TEST_F(SettingsPanelView, TheLoginSwitchWritesAndRemovesTheAutostartEntry) {
  // Under the temporary config folder from SetUp, so the user's real autostart folder is not
  // touched.
  const fs::path entry = configHome / "autostart" / "com.kelvaraworks.app.desktop";
  QQuickItem* toggle = view.item("loginToggle");
  EXPECT_FALSE(toggle->property("isOn").toBool());
  view.click(toggle);
  // Written by the click itself, unlike the folder and the batch switch, which wait until the
  // panel leaves. There is no wait here, so the write must be done when the click returns.
  EXPECT_TRUE(fs::exists(entry));
  EXPECT_TRUE(toggle->property("isOn").toBool());
  view.wait(200);
  view.saveScreenshot("login-on");
  view.click(toggle);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(toggle->property("isOn").toBool());
}

TEST_F(SettingsPanelView, PickingALanguageOffersARelaunchAndAFailedRelaunchSaysSo) {
  // Set before the pick, so that accepting the prompt leads to the failure note.
  relaunchStarts = false;
  view.click(view.item("languagePicker"));
  ASSERT_TRUE(view.waitFor([&] { return view.object("languageMenu")->property("opened").toBool(); }));
  view.saveScreenshot("language-menu");
  QQuickItem* japanese = nullptr;
  // Popups are drawn in the window's overlay, outside the panel's own items, so the search starts
  // at the window's content. The height test makes sure the entry is laid out before it is
  // clicked.
  ASSERT_TRUE(view.waitFor([&] {
    japanese = findItem(view.window().contentItem(), QStringLiteral("language:ja"));
    return japanese && japanese->isVisible() && japanese->height() > 0;
  }));
  view.click(japanese);
  // The language is applied by the pick itself, before the prompt is answered.
  EXPECT_EQ(language, QStringLiteral("ja"));
  ASSERT_TRUE(view.waitFor([&] { return shown("relaunchPrompt"); }));
  EXPECT_EQ(view.item("languageName")->property("text").toString(), QStringLiteral("日本語"));
  view.wait(300);
  view.saveScreenshot("relaunch-prompt");

  // A popup is not an item itself, so the buttons are searched for in its contentItem.
  auto* prompt = qobject_cast<QQuickItem*>(view.object("relaunchPrompt")->property("contentItem").value<QObject*>());
  ASSERT_TRUE(prompt);
  // "Later" and "Relaunch now" side by side, one height, top and bottom aligned.
  QQuickItem* later = view.item(prompt, "alertCancel");
  QQuickItem* now = view.item(prompt, "alertAccept");
  EXPECT_EQ(later->height(), now->height());
  EXPECT_EQ(later->mapToScene({0, 0}).y(), now->mapToScene({0, 0}).y());
  view.click(view.item(prompt, "alertAccept"));
  EXPECT_EQ(relaunches, 1);
  // Waits for both: the note open and the prompt closed, so the two are not left on top of each
  // other.
  ASSERT_TRUE(view.waitFor([&] { return shown("relaunchFailed") && !shown("relaunchPrompt"); }));
  view.wait(300);
  view.saveScreenshot("relaunch-failed");
  auto* failed = qobject_cast<QQuickItem*>(view.object("relaunchFailed")->property("contentItem").value<QObject*>());
  EXPECT_EQ(view.item(failed, "alertTitle")->property("text").toString(), QStringLiteral("Couldn’t relaunch automatically"));
  view.click(view.item(failed, "alertCancel"));
  ASSERT_TRUE(view.waitFor([&] { return !shown("relaunchFailed"); }));
  // Neither the failed relaunch nor closing the note takes the chosen language back.
  EXPECT_EQ(language, QStringLiteral("ja"));
}

TEST_F(SettingsPanelView, EscapeOnThePromptMeansLater) {
  view.click(view.item("languagePicker"));
  QQuickItem* english = nullptr;
  ASSERT_TRUE(view.waitFor([&] {
    english = findItem(view.window().contentItem(), QStringLiteral("language:en"));
    return english && english->isVisible() && english->height() > 0;
  }));
  view.click(english);
  ASSERT_TRUE(view.waitFor([&] { return shown("relaunchPrompt"); }));
  // Must act as "Later": no relaunch is tried, so no failure note can follow, and the chosen
  // language stays.
  view.key(Qt::Key_Escape);
  ASSERT_TRUE(view.waitFor([&] { return !shown("relaunchPrompt"); }));
  EXPECT_EQ(relaunches, 0);
  EXPECT_FALSE(shown("relaunchFailed"));
  EXPECT_EQ(language, QStringLiteral("en"));
}

TEST_F(SettingsPanelView, CheckNowIsDisabledWhileTheUpdaterCannotCheck) {
  QQuickItem* button = view.item("checkUpdatesButton");
  EXPECT_TRUE(button->isEnabled());
  view.click(button);
  EXPECT_EQ(checks, 1);
  canCheck = false;
  // canCheck is a plain field that the scene cannot watch; the signal makes the panel ask the hook
  // again.
  Q_EMIT hooks.updaterChanged();
  EXPECT_FALSE(button->isEnabled());
  view.click(button);
  // Still 1: the click on the disabled button did not reach the hook.
  EXPECT_EQ(checks, 1);
  // The version line under it.
  EXPECT_TRUE(view.item(view.item("updateRow"), "rowSub")->property("text").toString().startsWith(QStringLiteral("Kelvara ")));
}

// Without a chosen folder the field names the desktop's videos folder (user-dirs.dirs), the home
// folder written as "~"; without that entry, ~/Videos.
TEST_F(SettingsPanelView, TheFolderFieldNamesTheDesktopsVideosFolder) {
  {
    // The block closes the stream, so the whole file is on disk before the panel reads it.
    std::ofstream dirs(configHome / "user-dirs.dirs");
    // The desktop entry comes first to show that the videos entry is picked by its key, and the
    // space in the name must survive.
    dirs << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Meine Filme\"\n";
  }
  // Hiding and showing makes the panel read the folder again; the scene was loaded before this
  // file existed.
  panel->setVisible(false);
  panel->setVisible(true);
  ASSERT_TRUE(view.waitFor([&] { return view.item("folderText") != nullptr; }));
  EXPECT_EQ(view.item("folderText")->property("text").toString(), QStringLiteral("~/Meine Filme"));
  view.saveCloseUp(view.item("folderRow"), QStringLiteral("videos-folder"), 2);

  // With the entry gone, the next opening must fall back instead of keeping the name it read
  // before.
  fs::remove(configHome / "user-dirs.dirs");
  panel->setVisible(false);
  panel->setVisible(true);
  ASSERT_TRUE(view.waitFor([&] { return view.item("folderText") != nullptr; }));
  EXPECT_EQ(view.item("folderText")->property("text").toString(), QStringLiteral("~/Videos"));
}

// The General tab's version line and the About window's carry the one build number the build
// recorded.
TEST_F(SettingsPanelView, TheGeneralTabAndAboutShowOneBuildNumber) {
  const QString general = view.item(view.item("updateRow"), "rowSub")->property("text").toString();
  // About gets a scene of its own and no hooks, so the number it shows cannot come from this
  // fixture.
  ViewHarness about({380, 300});
  ASSERT_NE(about.loadSource("import QtQuick\nimport Kelvara.Settings\nAboutView {}\n"), nullptr);
  const QString aboutLine = about.item("aboutVersion")->property("text").toString();
  // Captures what stands between "(Build " and the closing bracket at the end of the line:
  // "Kelvara 2.4 (Build 311)" gives 311.
  const QRegularExpression build(QStringLiteral("\\(Build ([^)]+)\\)$"));
  const auto inGeneral = build.match(general);
  const auto inAbout = build.match(aboutLine);
  ASSERT_TRUE(inGeneral.hasMatch()) << general.toStdString();
  ASSERT_TRUE(inAbout.hasMatch()) << aboutLine.toStdString();
  // The two lines fall back to different numbers, 0 and 1, so they agree only if a build number
  // was recorded.
  EXPECT_EQ(inGeneral.captured(1), inAbout.captured(1)) << general.toStdString() << " / " << aboutLine.toStdString();
  // Without their first words both lines must be the same text, such as "2.4 (Build 311)", so the
  // versions are compared too.
  EXPECT_EQ(general.mid(QStringLiteral("Kelvara ").size()), aboutLine.mid(QStringLiteral("Version ").size()));
}

}  // namespace
}  // namespace kelvara::testing
