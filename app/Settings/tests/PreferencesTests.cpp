// The settings panel's preferences over a real settings file: what one opening reads, what its
// closing writes (with the stored types), the obsolete keys, and the panel's tab rules and
// version line.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/Settings/BuildInfo.h"
#include "app/Settings/SettingsPanelModel.h"
#include "app/Settings/SettingsTabs.h"
#include "app/Settings/SettingsViewModel.h"
#include "app/Shell/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {
namespace {

// Runs the preferences model, and the panel model that owns it, against a settings file in a new
// temporary folder. A value is read from the store when a model is made, edited in memory, and
// written back by save(), which the panel model triggers when it disappears or is destroyed.
// Checks read either the same UserDefaults or a second one opened on the same path, which shows
// what has reached the file. The Kelvara subfolder is not created here, so the first write has to
// make it. The tab and version tests need no file.
std::filesystem::path freshSettingsFile() { return makeTempDir("prefs") / "Kelvara" / "settings.json"; }

TEST(SettingsPreferences, ClosingWritesBothKeysWithTheirTypesAndTheyReadBackAfterARelaunch) {
  // Kept by name because several stores open this same path in turn.
  const auto file = freshSettingsFile();
  {
    // The inner block ends this store and its model before the path is opened again, so the later
    // reads come from the file and not from shared memory.
    UserDefaults defaults(file);
    SettingsViewModel model(defaults);
    // With no keys stored, the folder is empty and the notification is on.
    EXPECT_TRUE(model.defaultProjectFolder().isEmpty());
    EXPECT_TRUE(model.batchNotification());
    // The space would come back as %20 if the path were stored as an encoded URL.
    model.setDefaultProjectFolder(QStringLiteral("/home/someone/Videos/Clips with space"));
    // False is the opposite of the default, so reading false later proves a stored value and not a
    // fallback.
    model.setBatchNotification(false);
    // Nothing reaches the file before the panel closes.
    EXPECT_FALSE(UserDefaults(file).contains(SettingsViewModel::batchNotificationKey));
    model.save();
  }
  UserDefaults relaunched(file);
  // The type is checked on its own because toBool() would also give false for a stored 0 or the
  // text "false".
  EXPECT_EQ(relaunched.object(SettingsViewModel::batchNotificationKey).typeId(), QMetaType::Bool);
  EXPECT_FALSE(relaunched.object(SettingsViewModel::batchNotificationKey).toBool());
  // The plain path, no scheme.
  EXPECT_EQ(relaunched.object(SettingsViewModel::folderKey), QVariant(QStringLiteral("/home/someone/Videos/Clips with space")));
  SettingsViewModel reopened(relaunched);
  EXPECT_EQ(reopened.defaultProjectFolder(), QStringLiteral("/home/someone/Videos/Clips with space"));
  EXPECT_FALSE(reopened.batchNotification());
}

TEST(SettingsPreferences, AnUntouchedOpeningStoresTheSwitchAndLeavesNoFolder) {
  const auto file = freshSettingsFile();
  UserDefaults defaults(file);
  // Seeded before the model is made, since the model reads the store as it is created.
  defaults.set(SettingsViewModel::folderKey, QStringLiteral("/gone/folder"));
  {
    SettingsViewModel model(defaults);
    // A folder that no longer exists is still the folder.
    EXPECT_EQ(model.defaultProjectFolder(), QStringLiteral("/gone/folder"));
    // An empty folder means no choice: save() has to remove the key, not store an empty text.
    model.setDefaultProjectFolder({});
    model.save();
  }
  EXPECT_FALSE(defaults.contains(SettingsViewModel::folderKey));
  // The switch was not touched, yet its default is written: save() stores the current value
  // whether or not it changed.
  EXPECT_EQ(defaults.object(SettingsViewModel::batchNotificationKey), QVariant(true));
  SettingsViewModel again(defaults);
  // Saving a model that read no folder must not bring the key back. The next check opens the file
  // anew, so it does not depend on what this store holds in memory.
  again.save();
  EXPECT_FALSE(UserDefaults(file).contains(SettingsViewModel::folderKey));
}

TEST(SettingsPreferences, EveryCreationRemovesTheObsoleteKeysAndKeepsTheRest) {
  UserDefaults defaults(freshSettingsFile());
  for (const char* key : {"concurrentRenders", "hardwareAcceleration", "clearCacheAfterExport", "launchAtLogin"}) {
    defaults.set(QString::fromLatin1(key), true);
  }
  // An unrelated key, there to show that the cleanup goes by name and does not empty the store.
  defaults.set(QStringLiteral("onboardingComplete"), true);
  // Making the model is enough to remove the old keys; save() is not called here.
  SettingsViewModel model(defaults);
  for (const char* key : {"concurrentRenders", "hardwareAcceleration", "clearCacheAfterExport", "launchAtLogin"}) {
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(key))) << key;
  }
  EXPECT_TRUE(defaults.contains(QStringLiteral("onboardingComplete")));
}

TEST(SettingsPreferences, StoredValuesOfOtherKindsGoThroughTheDefaultsConversions) {
  // The value put under the switch's key and the state the model must read from it. An invalid
  // QVariant stands for an absent key.
  struct Case {
    QVariant stored;
    bool batch;
  };
  // Only the absent value falls back to the default, true. Numbers count as on when not zero (0 is
  // off, 2 is on), the texts "YES" and "1" are on and "false" is off. A list is off even though it
  // holds true, so an unsuitable value does not lead to the default.
  const Case cases[] = {
      {QVariant(), true},          {QVariant(false), false}, {QVariant(true), true},
      {QVariant(qlonglong(0)), false}, {QVariant(qlonglong(2)), true}, {QVariant(QStringLiteral("YES")), true},
      {QVariant(QStringLiteral("false")), false}, {QVariant(QStringLiteral("1")), true},
      {QVariant(QVariantList{true}), false},
  };
  for (const Case& c : cases) {
    // An invalid QVariant has a null typeName(), which must not be appended to a std::string, so
    // that case gets a fixed label.
    SCOPED_TRACE(c.stored.isValid() ? c.stored.toString().toStdString() + " / " + c.stored.typeName() : "absent");
    // A new file for each case, so a value from the case before cannot decide the result.
    UserDefaults defaults(freshSettingsFile());
    defaults.set(SettingsViewModel::batchNotificationKey, c.stored);
    EXPECT_EQ(SettingsViewModel(defaults).batchNotification(), c.batch);
  }
  // A folder stored as something that yields no text is no folder.
  UserDefaults defaults(freshSettingsFile());
  // The list holds a path, but its element is not taken out.
  defaults.set(SettingsViewModel::folderKey, QVariantList{QStringLiteral("/a")});
  EXPECT_TRUE(SettingsViewModel(defaults).defaultProjectFolder().isEmpty());
}

TEST(SettingsPreferences, EqualAssignmentsNotifyNobody) {
  UserDefaults defaults(freshSettingsFile());
  SettingsViewModel model(defaults);
  // The spies start after the model is made, so they count only what the assignments below emit.
  QSignalSpy folder(&model, &SettingsViewModel::defaultProjectFolderChanged);
  QSignalSpy batch(&model, &SettingsViewModel::batchNotificationChanged);
  model.setBatchNotification(true);
  model.setDefaultProjectFolder({});
  // The second assignment differs by its trailing slash alone and must count as equal, so the two
  // together give one signal.
  model.setDefaultProjectFolder(QStringLiteral("/x/y/"));
  model.setDefaultProjectFolder(QStringLiteral("/x/y"));
  model.setBatchNotification(false);
  model.setBatchNotification(true);
  // One signal from "/x/y/"; the empty folder before it equals the starting value. The switch
  // gives two, for true to false and back, while its first assignment of true changes nothing.
  EXPECT_EQ(folder.count(), 1);
  EXPECT_EQ(batch.count(), 2);
}

TEST(SettingsPanel, EachOpeningMakesAFreshModelFromTheFileAndEachClosingSavesIt) {
  UserDefaults defaults(freshSettingsFile());
  SettingsPanelModel panel;
  panel.setUserDefaults(&defaults);
  // Setting the store does not make a model; appear() does.
  EXPECT_EQ(panel.viewModel(), nullptr);

  panel.appear();
  ASSERT_NE(panel.viewModel(), nullptr);
  SettingsViewModel* first = panel.viewModel();
  panel.viewModel()->setBatchNotification(false);
  // Shown again while shown (a tab change through "openSettings"): the same model, unsaved.
  panel.appear();
  EXPECT_EQ(panel.viewModel(), first);
  // Also shows that the second appear() did not close and save the first opening on its way.
  EXPECT_FALSE(defaults.contains(SettingsViewModel::batchNotificationKey));

  panel.disappear();
  EXPECT_EQ(panel.viewModel(), nullptr);
  EXPECT_EQ(defaults.object(SettingsViewModel::batchNotificationKey), QVariant(false));

  // Changed behind the panel's back: the next opening reads it.
  defaults.set(SettingsViewModel::batchNotificationKey, true);
  panel.appear();
  EXPECT_TRUE(panel.viewModel()->batchNotification());
  panel.viewModel()->setDefaultProjectFolder(QStringLiteral("/srv/clips"));
  panel.disappear();
  // The second call finds no model and must leave the stored folder as it is.
  panel.disappear();
  EXPECT_EQ(defaults.object(SettingsViewModel::folderKey), QVariant(QStringLiteral("/srv/clips")));
}

TEST(SettingsPanel, APanelDestroyedWhileShownStillSavesItsChoices) {
  UserDefaults defaults(freshSettingsFile());
  {
    // Declared after the store and inside its own block, so the panel is destroyed first and still
    // has a store to write to.
    SettingsPanelModel panel;
    panel.setUserDefaults(&defaults);
    panel.appear();
    panel.viewModel()->setBatchNotification(false);
  }
  EXPECT_EQ(defaults.object(SettingsViewModel::batchNotificationKey), QVariant(false));
}

TEST(SettingsTabs, RawValuesAreExactAndTheRestIsNoTab) {
  EXPECT_EQ(settings_tabs::fromRawValue(QStringLiteral("General")), SettingsTab::general);
  EXPECT_EQ(settings_tabs::fromRawValue(QStringLiteral("Storage")), SettingsTab::storage);
  EXPECT_EQ(settings_tabs::fromRawValue(QStringLiteral("Account")), SettingsTab::account);
  EXPECT_EQ(settings_tabs::fromRawValue(QStringLiteral("Credits")), SettingsTab::credits);
  // Wrong case, a trailing space, empty text and a word that is no tab: the match is neither
  // trimmed nor case-blind.
  for (const char* text : {"general", "Credits ", "", "Settings"}) {
    EXPECT_EQ(settings_tabs::fromRawValue(QString::fromLatin1(text)), std::nullopt) << text;
  }
  // A number from QML outside the four is General.
  EXPECT_EQ(SettingsPanelModel::tabFromNumber(7), SettingsTab::general);
  EXPECT_EQ(SettingsPanelModel::tabFromNumber(-1), SettingsTab::general);
}

TEST(SettingsTabs, SelectedFillWinsAndALateLeaveNeverClearsTheRowJustEntered) {
  // The alpha is rounded to eight bits: 0.14 * 255 = 35.7 becomes 36, and the hover fill's 0.04 *
  // 255 = 10.2 becomes 10.
  const QColor selectedFill(20, 184, 166, qRound(0.14 * 255));
  const QColor hoverFill(255, 255, 255, qRound(0.04 * 255));
  // The row being drawn, the row under the pointer if there is one, and the expected fill. The
  // selected tab is Storage in each case.
  struct Case {
    SettingsTab row;
    std::optional<SettingsTab> hovered;
    QColor fill;
  };
  const Case cases[] = {
      {SettingsTab::storage, SettingsTab::storage, selectedFill},  // selected and under the pointer
      {SettingsTab::storage, std::nullopt, selectedFill},
      {SettingsTab::account, SettingsTab::account, hoverFill},
      {SettingsTab::account, SettingsTab::credits, Qt::transparent},
      {SettingsTab::general, std::nullopt, Qt::transparent},
  };
  for (const Case& c : cases) {
    const QColor fill = settings_tabs::rowFill(c.row, SettingsTab::storage, c.hovered);
    // Compared as 8-bit RGBA, since QColor's own equality also looks at the colour spec and at
    // 16-bit components.
    EXPECT_EQ(fill.rgba(), c.fill.rgba()) << settings_tabs::rawValue(c.row).toStdString();
  }

  // Storage → Account, in either order of the two pointer events.
  SettingsPanelModel panel;
  panel.pointerEntered(int(SettingsTab::storage));
  panel.pointerEntered(int(SettingsTab::account));
  // This leave comes after Account was entered. It names a row that is no longer the hovered one,
  // so it must be ignored.
  panel.pointerLeft(int(SettingsTab::storage));
  EXPECT_EQ(panel.hoveredTab(), int(SettingsTab::account));
  panel.pointerLeft(int(SettingsTab::account));
  // The usual order: Storage is left first, which clears the hover, and then Account is entered.
  panel.pointerEntered(int(SettingsTab::storage));
  panel.pointerLeft(int(SettingsTab::storage));
  panel.pointerEntered(int(SettingsTab::account));
  EXPECT_EQ(panel.hoveredTab(), int(SettingsTab::account));
  panel.pointerLeft(int(SettingsTab::account));
  // -1 stands for no hovered row.
  EXPECT_EQ(panel.hoveredTab(), -1);
}

TEST(VersionLines, EachLineHasItsOwnFallbacks) {
  // One build's version and number, with the panel's line and the About window's line for it.
  struct Case {
    BuildInfo info;
    const char* panel;
    const char* about;
  };
  // A missing version becomes 1.0.0 in both lines, and an empty one counts as missing. A missing
  // build number becomes 0 in the panel but 1 in About, so the two must not share one fallback.
  // The placeholder case fails if the texts are filled in by chained arg() calls: the "%2" put in
  // as the version would then be replaced by the build number.
  const Case cases[] = {
      {{QStringLiteral("2.4"), QStringLiteral("311")}, "Kelvara 2.4 (Build 311)", "Version 2.4 (Build 311)"},
      {{std::nullopt, std::nullopt}, "Kelvara 1.0.0 (Build 0)", "Version 1.0.0 (Build 1)"},
      {{QStringLiteral("0.1.0"), std::nullopt}, "Kelvara 0.1.0 (Build 0)", "Version 0.1.0 (Build 1)"},
      {{QString(), QStringLiteral("7")}, "Kelvara 1.0.0 (Build 7)", "Version 1.0.0 (Build 7)"},
      // A version text that looks like a placeholder stays text.
      {{QStringLiteral("%2"), QStringLiteral("%1")}, "Kelvara %2 (Build %1)", "Version %2 (Build %1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(appVersionString(c.info).toStdString(), c.panel);
    EXPECT_EQ(aboutVersionLine(c.info).toStdString(), c.about);
  }
  // This build: the project's version, computed once.
  EXPECT_TRUE(appVersionString().startsWith(QStringLiteral("Kelvara ") + *BuildInfo::application().version));
  // Equal addresses show that the call returns a reference to one stored string.
  EXPECT_EQ(&appVersionString(), &appVersionString());
}

}  // namespace
}  // namespace kelvara::testing
