// The General tab's rules over fake language and updater hooks (the real ones belong to the
// application shell): the relaunch offer, its failure note, the update button, the folder field.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/Settings/GeneralSettingsModel.h"
#include "app/Settings/SettingsHooks.h"
#include "app/Settings/SettingsViewModel.h"
#include "app/Shell/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {
namespace {

// The stored language as AppLanguage keeps it: a one-element list, or no key for "system".
struct FakeLanguageStore {
  // The settings file sits in a folder from makeTempDir, so the tests read and write a real file
  // without touching the person's own settings.
  UserDefaults defaults{makeTempDir("lang") / "settings.json"};
  // Holds each code that reached applyLanguage, in order. It tells a hook that was never called
  // from one that wrote the same value again, which the stored setting alone cannot show.
  QStringList applied;
  // The answer relaunchApp gives; false plays a relaunch that could not start.
  bool relaunchStarts = true;
  int relaunches = 0;
  bool canCheck = true;
  int checks = 0;

  // The lambdas keep a pointer to this store, so it must neither move nor die while the hooks can
  // still be called.
  void wire(SettingsHooks& hooks) {
    hooks.languageOptions = [] {
      return QList<LanguageOption>{{"system", "Follow System"}, {"en", "English"},  {"zh-Hans", "简体中文"},
                                   {"zh-Hant", "繁體中文"},      {"ja", "日本語"},   {"ko", "한국어"}};
    };
    hooks.currentLanguage = [this] {
      // A missing key reads as an empty list, which is how "system" is told apart from a chosen
      // language. Only the first element counts.
      const QStringList stored = defaults.stringList(QStringLiteral("interfaceLanguage"));
      return stored.isEmpty() ? QStringLiteral("system") : stored.first();
    };
    hooks.applyLanguage = [this](const QString& code) {
      applied.append(code);
      if (code == QLatin1String("system")) {
        defaults.remove(QStringLiteral("interfaceLanguage"));
      } else {
        defaults.set(QStringLiteral("interfaceLanguage"), QStringList{code});
      }
    };
    hooks.relaunchApp = [this] {
      ++relaunches;
      return relaunchStarts;
    };
    hooks.canStartUpdateCheck = [this] { return canCheck; };
    hooks.startUpdateCheck = [this] { ++checks; };
  }
};

class GeneralSettings : public ::testing::Test {
 protected:
  void SetUp() override { store.wire(hooks); }
  // Each call builds a new model over the same hooks and store, so a second call stands for the
  // panel being reopened: only what was stored carries over.
  std::unique_ptr<GeneralSettingsModel> openTab() {
    auto model = std::make_unique<GeneralSettingsModel>();
    model->setHooks(&hooks);
    return model;
  }
  // Declared before hooks and so destroyed after it, which keeps the pointers captured in wire()
  // valid for as long as the hooks exist.
  FakeLanguageStore store;
  SettingsHooks hooks;
};

TEST_F(GeneralSettings, APickedLanguageIsWrittenAtOnceAndOffersARelaunch) {
  auto tab = openTab();
  EXPECT_EQ(tab->selectedLanguage(), QStringLiteral("system"));
  EXPECT_EQ(tab->selectedLanguageName(), QStringLiteral("Follow System"));
  EXPECT_EQ(tab->languages().size(), 6);

  tab->selectLanguage(QStringLiteral("en"));
  EXPECT_EQ(store.defaults.stringList(QStringLiteral("interfaceLanguage")), QStringList{"en"});
  EXPECT_TRUE(tab->showRelaunchPrompt());
  // Putting the relaunch off closes the offer but neither calls the relaunch hook nor takes back
  // the choice, which was stored as soon as it was picked.
  tab->relaunchLater();
  EXPECT_FALSE(tab->showRelaunchPrompt());
  EXPECT_EQ(store.relaunches, 0);
  EXPECT_EQ(store.defaults.stringList(QStringLiteral("interfaceLanguage")), QStringList{"en"});

  // The tab made again (panel reopened) starts from what is stored.
  auto reopened = openTab();
  EXPECT_EQ(reopened->selectedLanguageName(), QStringLiteral("English"));
  // The offer belongs to a change made in this tab. A stored language other than "system" does not
  // bring it up by itself.
  EXPECT_FALSE(reopened->showRelaunchPrompt());

  // The system choice removes the key entirely.
  reopened->selectLanguage(QStringLiteral("system"));
  EXPECT_FALSE(store.defaults.contains(QStringLiteral("interfaceLanguage")));
}

TEST_F(GeneralSettings, TheSameOrAnUnknownChoiceDoesNothing) {
  store.defaults.set(QStringLiteral("interfaceLanguage"), QStringList{"ja"});
  auto tab = openTab();
  // The spy is attached after openTab(), so signals sent while the hooks are being set are not
  // counted.
  QSignalSpy prompts(tab.get(), &GeneralSettingsModel::promptsChanged);
  tab->selectLanguage(QStringLiteral("ja"));
  // "fr" and the empty string are not among the six offered codes, while "ja" is already selected.
  // All three must stop before the hook, hence the check on applied and not just on the stored
  // value.
  tab->selectLanguage(QStringLiteral("fr"));
  tab->selectLanguage(QString());
  EXPECT_TRUE(store.applied.isEmpty());
  EXPECT_EQ(prompts.count(), 0);
  EXPECT_EQ(tab->selectedLanguage(), QStringLiteral("ja"));
}

TEST_F(GeneralSettings, ARelaunchThatCannotStartShowsTheFailureNoteAndKeepsTheLanguage) {
  struct Case {
    bool starts;
    bool failureShown;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.starts);
    store.relaunchStarts = c.starts;
    store.relaunches = 0;
    auto tab = openTab();
    // Both cases share one store, so the choice must differ from what the previous round left: the
    // first goes from "system" to "ko", the second finds "ko" and takes "zh-Hant". Picking the
    // current language again would be ignored and offer no relaunch.
    tab->selectLanguage(tab->selectedLanguage() == QLatin1String("ko") ? QStringLiteral("zh-Hant") : QStringLiteral("ko"));
    tab->relaunchNow();
    EXPECT_EQ(store.relaunches, 1);
    // The offer closes whether or not the relaunch starts; only the failure note depends on the
    // hook's answer.
    EXPECT_FALSE(tab->showRelaunchPrompt());
    EXPECT_EQ(tab->showRelaunchFailed(), c.failureShown);
    tab->dismissRelaunchFailure();
    EXPECT_FALSE(tab->showRelaunchFailed());
    EXPECT_EQ(store.defaults.stringList(QStringLiteral("interfaceLanguage")), QStringList{tab->selectedLanguage()});
  }
}

TEST_F(GeneralSettings, TwoChangesInARowOfferTwiceAndLeaveTheLastChoice) {
  auto tab = openTab();
  QSignalSpy prompts(tab.get(), &GeneralSettingsModel::promptsChanged);
  tab->selectLanguage(QStringLiteral("zh-Hans"));
  tab->relaunchLater();
  // Going back to the language the tab opened with still counts as a change, because a choice is
  // compared with the current selection and not with the one at opening.
  tab->selectLanguage(QStringLiteral("system"));
  EXPECT_TRUE(tab->showRelaunchPrompt());
  tab->relaunchLater();
  EXPECT_EQ(prompts.count(), 4);  // opened, closed, opened, closed
  EXPECT_EQ(store.applied, (QStringList{"zh-Hans", "system"}));
  EXPECT_FALSE(store.defaults.contains(QStringLiteral("interfaceLanguage")));
}

TEST_F(GeneralSettings, CheckNowFollowsTheUpdatersFlag) {
  auto tab = openTab();
  QSignalSpy changed(tab.get(), &GeneralSettingsModel::updaterChanged);
  EXPECT_TRUE(tab->canCheckForUpdates());
  tab->checkForUpdates();
  EXPECT_EQ(store.checks, 1);
  store.canCheck = false;
  // Changing the flag alone sends nothing. This signal on the hooks is what the model passes on as
  // its own updaterChanged.
  Q_EMIT hooks.updaterChanged();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(tab->canCheckForUpdates());
  // The model asks the flag again before starting a check, so a call that arrives while checking
  // is not possible leaves the count at 1.
  tab->checkForUpdates();
  EXPECT_EQ(store.checks, 1);

  // Without an updater (or without hooks) nothing can be checked and nothing breaks.
  GeneralSettingsModel bare;
  EXPECT_FALSE(bare.canCheckForUpdates());
  bare.checkForUpdates();
  bare.selectLanguage(QStringLiteral("en"));
  bare.relaunchNow();
  // With no hook to start a relaunch, relaunchNow() ends the same way as a relaunch that failed.
  EXPECT_TRUE(bare.showRelaunchFailed());
  EXPECT_EQ(bare.selectedLanguage(), QStringLiteral("system"));
}

TEST_F(GeneralSettings, TheFolderFieldShowsThePlaceholderUntilAFolderIsChosen) {
  UserDefaults defaults(makeTempDir("folder") / "settings.json");
  SettingsViewModel preferences(defaults);
  auto tab = openTab();
  tab->setPreferences(&preferences);
  EXPECT_EQ(tab->folderText(), QStringLiteral("~/Videos"));
  QSignalSpy text(tab.get(), &GeneralSettingsModel::folderTextChanged);
  // The picker hands over a URL; the field and the preferences hold it as a plain local path.
  tab->chooseFolder(QUrl::fromLocalFile(QStringLiteral("/home/someone/Clips")));
  EXPECT_EQ(tab->folderText(), QStringLiteral("/home/someone/Clips"));
  EXPECT_EQ(preferences.defaultProjectFolder(), QStringLiteral("/home/someone/Clips"));
  EXPECT_EQ(text.count(), 1);
  // Not stored until the panel closes.
  EXPECT_FALSE(defaults.contains(SettingsViewModel::folderKey));
  // A URL that is not a local file has no local path. It does not keep the earlier folder but
  // clears it, so the placeholder comes back.
  tab->chooseFolder(QUrl(QStringLiteral("https://example.com/folder")));
  EXPECT_EQ(tab->folderText(), QStringLiteral("~/Videos"));
}

}  // namespace
}  // namespace kelvara::testing
