// The interface language: the stored choice read back from a real settings file, the choice
// written, and the catalogues that the start-up installs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/Shell/AppCommands.h"
#include "app/Shell/AppLanguage.h"
#include "app/Shell/BatchCompletionNotifier.h"
#include "app/Shell/InterfaceLanguage.h"
#include "app/Shell/InterfaceTranslation.h"
#include "app/Shell/MainNavigationModel.h"

namespace kelvara {
namespace {

using app_language::currentLanguage;

// Checks the interface language from the stored setting to the installed translations. The fixture
// gives each test its own settings file, which is either written as raw JSON and read through
// UserDefaults, or written through UserDefaults and read back as raw JSON. Opening a second
// UserDefaults on the same file plays the part of a relaunch. The tests outside the fixture need
// no file: they check the fixed codes and names, the translators, which act on the whole process
// while their object lives, and the failure result of a relaunch.
class Language : public ::testing::Test {
 protected:
  // Only the folder exists at first, so a test that does not write the file starts without any
  // settings.
  std::filesystem::path file() const { return std::filesystem::path(dir_.path().toStdString()) / "settings.json"; }
  // Replaces the earlier content, and the QFile closes on return, so the text is complete on disk
  // before anyone reads it. ASSERT ends only this helper, not the calling test.
  void writeFile(const QByteArray& json) const {
    QFile out(QString::fromStdString(file().string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(json);
  }
  // A missing file and text that is not a JSON object both give an empty object, in which every
  // key counts as absent.
  QJsonObject readFile() const {
    QFile in(QString::fromStdString(file().string()));
    if (!in.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(in.readAll()).object();
  }

  QTemporaryDir dir_;
};

TEST_F(Language, StoredChoiceIsReadFromTheFirstElementOnly) {
  struct Case {
    const char* json;
    AppLanguage expected;
  };
  // A stored code matches exactly or when a hyphen follows it: "ja-JP" is Japanese and
  // "zh-Hant-TW" traditional Chinese, but "eng" and "zh-Hantx" match nothing. Plain "zh" and
  // "zh-CN" name no script and so fall to system. An unknown or non-text first element also gives
  // system, without a look at the next: ["fr", "ja"] is not Japanese. The same holds for an empty
  // list or a value that is not a list.
  const Case cases[] = {
      {R"({})", AppLanguage::system},
      {R"({"interfaceLanguage": ["ja"]})", AppLanguage::japanese},
      {R"({"interfaceLanguage": ["ja-JP", "en"]})", AppLanguage::japanese},
      {R"({"interfaceLanguage": ["en-GB"]})", AppLanguage::english},
      {R"({"interfaceLanguage": ["fr", "ja"]})", AppLanguage::system},
      {R"({"interfaceLanguage": ["zh"]})", AppLanguage::system},
      {R"({"interfaceLanguage": ["zh-CN"]})", AppLanguage::system},
      {R"({"interfaceLanguage": ["zh-Hans"]})", AppLanguage::simplifiedChinese},
      {R"({"interfaceLanguage": ["zh-Hant-TW"]})", AppLanguage::traditionalChinese},
      {R"({"interfaceLanguage": ["zh-Hantx"]})", AppLanguage::system},
      {R"({"interfaceLanguage": ["ko-KR"]})", AppLanguage::korean},
      {R"({"interfaceLanguage": ["eng"]})", AppLanguage::system},
      {R"({"interfaceLanguage": ["system"]})", AppLanguage::system},
      {R"({"interfaceLanguage": "ja"})", AppLanguage::system},
      {R"({"interfaceLanguage": []})", AppLanguage::system},
      {R"({"interfaceLanguage": [42, "ja"]})", AppLanguage::system},
      {R"({"interfaceLanguage": {"0": "ja"}})", AppLanguage::system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    writeFile(c.json);
    // Opened after the write, so that it loads this row's text.
    const UserDefaults defaults(file());
    EXPECT_EQ(currentLanguage(defaults), c.expected);
  }
}

TEST_F(Language, ApplyingStoresOneCodeOrRemovesTheKey) {
  // The file carries over from one language to the next, so each later choice has to replace the
  // one stored before it.
  for (AppLanguage language : app_language::allCases()) {
    SCOPED_TRACE(app_language::toRaw(language).toStdString());
    {
      // The scope ends this UserDefaults before the checks, which then rest on the file alone.
      UserDefaults defaults(file());
      defaults.set(QStringLiteral("batchNotification"), false);
      app_language::applyLanguage(language, defaults);
    }
    const QJsonObject stored = readFile();
    EXPECT_EQ(stored.value("batchNotification"), QJsonValue(false)) << "other settings are kept";
    if (language == AppLanguage::system) {
      EXPECT_FALSE(stored.contains("interfaceLanguage"));
    } else {
      // Stored as a list of one, since the reader takes a bare string such as "ja" for no choice
      // at all.
      EXPECT_EQ(stored.value("interfaceLanguage"), QJsonValue(QJsonArray{app_language::toRaw(language)}));
    }
    EXPECT_EQ(currentLanguage(UserDefaults(file())), language) << "read back after a relaunch";
  }
}

// A choice stored by an earlier version under the legacy key moves once to the new key.
TEST_F(Language, LegacyKeyMovesToTheNewKeyOnce) {
  struct Case {
    const char* json;
    QJsonValue expected;  // the new key's value after the move (undefined: absent)
    AppLanguage language;
  };
  // The old value moves unchanged, and only when the new key is absent: with "ko" under the old
  // key and "ja" under the new one, "ja" stays. A bare string is moved as it is and still reads as
  // system. The old key goes in every case, which leaves a second run nothing to move.
  const Case cases[] = {
      {R"({"AppleLanguages": ["ko"]})", QJsonArray{"ko"}, AppLanguage::korean},
      {R"({"AppleLanguages": ["ko"], "interfaceLanguage": ["ja"]})", QJsonArray{"ja"}, AppLanguage::japanese},
      {R"({"AppleLanguages": "ja"})", QJsonValue("ja"), AppLanguage::system},
      {R"({"interfaceLanguage": ["en"]})", QJsonArray{"en"}, AppLanguage::english},
      {R"({})", QJsonValue(QJsonValue::Undefined), AppLanguage::system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    writeFile(c.json);
    {
      UserDefaults defaults(file());
      app_language::migrateLegacySetting(defaults);
      EXPECT_EQ(currentLanguage(defaults), c.language);
    }
    const QJsonObject stored = readFile();
    EXPECT_FALSE(stored.contains("AppleLanguages"));
    // For an absent key QJsonObject returns an undefined value, so the same comparison also covers
    // the row that expects no key.
    EXPECT_EQ(stored.value("interfaceLanguage"), c.expected);
    EXPECT_EQ(currentLanguage(UserDefaults(file())), c.language) << "after a relaunch";
  }
}

// What the settings page sees from QML: the picker's entries and the stored choice.
TEST_F(Language, PickerSeesTheCasesAndStoresTheChoice) {
  // Declared before the picker, which is given its address, and so destroyed after it. There is no
  // file yet, hence "system" as the first choice.
  UserDefaults defaults(file());
  InterfaceLanguage picker(&defaults);
  const QVariantList languages = picker.languages();
  ASSERT_EQ(languages.size(), 6);
  // The codes and names are looked up by position, so this also fixes the order in which the
  // entries are listed.
  EXPECT_EQ(languages[0].toMap().value("code"), "system");
  EXPECT_EQ(languages[0].toMap().value("name"), "Follow System");
  EXPECT_EQ(languages[3].toMap().value("code"), "zh-Hant");
  EXPECT_EQ(languages[3].toMap().value("name"), "\u7e41\u9ad4\u4e2d\u6587");
  EXPECT_EQ(picker.currentLanguage(), "system");

  QSignalSpy changed(&picker, &InterfaceLanguage::currentLanguageChanged);
  EXPECT_TRUE(picker.applyLanguage("ko"));
  EXPECT_EQ(picker.currentLanguage(), "ko");
  EXPECT_EQ(readFile().value("interfaceLanguage"), QJsonValue(QJsonArray{"ko"}));
  // Stricter than reading the file, where "ko-KR" counts as Korean. A refused code leaves both the
  // choice and the stored value alone.
  EXPECT_FALSE(picker.applyLanguage("ko-KR")) << "only the picker's own codes";
  EXPECT_FALSE(picker.applyLanguage(""));
  EXPECT_EQ(picker.currentLanguage(), "ko");
  EXPECT_TRUE(picker.applyLanguage("system"));
  EXPECT_FALSE(readFile().contains("interfaceLanguage"));
  // One signal for "ko" and one for "system"; the two refused calls in between send none.
  EXPECT_EQ(changed.count(), 2);
}

TEST(LanguageCases, RawValuesAndNamesAreFixed) {
  struct Case {
    AppLanguage language;
    const char* raw;
    const char* name;
  };
  const Case cases[] = {
      {AppLanguage::system, "system", "Follow System"},
      {AppLanguage::english, "en", "English"},
      {AppLanguage::simplifiedChinese, "zh-Hans", "\u7b80\u4f53\u4e2d\u6587"},
      {AppLanguage::traditionalChinese, "zh-Hant", "\u7e41\u9ad4\u4e2d\u6587"},
      {AppLanguage::japanese, "ja", "\u65e5\u672c\u8a9e"},
      {AppLanguage::korean, "ko", "\ud55c\uad6d\uc5b4"},
  };
  // Fatal, because the loop indexes both the list and the table up to 5.
  ASSERT_EQ(app_language::allCases().size(), 6);
  for (qsizetype i = 0; i < 6; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(app_language::allCases()[i], c.language) << "order";
    EXPECT_EQ(app_language::toRaw(c.language), QString::fromUtf8(c.raw));
    EXPECT_EQ(app_language::fromRaw(QString::fromUtf8(c.raw)), c.language);
    EXPECT_EQ(app_language::displayName(c.language), QString::fromUtf8(c.name));
  }
  // Only the exact code converts: other letter case, an underscore, a region or a trailing space
  // gives no value. The tolerance for regions belongs to reading the stored setting, not to this
  // conversion.
  for (const char* other : {"", "EN", "zh-hans", "zh_Hans", "ja-JP", "en ", "fr"}) {
    EXPECT_FALSE(app_language::fromRaw(QString::fromUtf8(other)).has_value()) << other;
  }
}

// What the start-up installs for each language: the shell's own texts and Qt's, "Follow System"
// translated and every other language name the same in every language.
TEST(LanguageCatalogues, EachLanguageTranslatesTheShellAndQt) {
  struct Case {
    AppLanguage language;
    const char* importLabel;
    const char* followSystem;
    const char* body;
    const char* qtCancel;
  };
  const Case cases[] = {
      {AppLanguage::japanese, "ビデオを読み込む...", "システムに従う", "クリップの準備ができました。", "キャンセル"},
      {AppLanguage::korean, "비디오 가져오기...", "시스템 설정 따르기", "클립이 준비되었습니다.", "취소"},
      {AppLanguage::simplifiedChinese, "导入视频...", "跟随系统", "你的剪辑已准备就绪。", "取消"},
      {AppLanguage::traditionalChinese, "匯入影片...", "跟隨系統", "你的剪輯已準備就緒。", "取消"},
      {AppLanguage::english, "Import Video...", "Follow System", "Your clips are ready.", "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(app_language::toRaw(c.language).toStdString());
    {
      // Lives only in this scope: its end takes the translators out, which the check after the
      // scope confirms through the English label.
      InterfaceTranslation translation;
      const QLocale locale = translation.install(c.language);
      // A default-constructed QLocale is the process default, so this shows that install() changed
      // that too.
      EXPECT_EQ(QLocale().name(), locale.name());
      // English is the language of the source texts, so it needs no catalogue of the shell's own.
      EXPECT_EQ(translation.hasOwnTexts(), c.language != AppLanguage::english);
      const AppCommands commands;
      EXPECT_EQ(commands.importLabel(), QString::fromUtf8(c.importLabel));
      EXPECT_EQ(app_language::displayName(AppLanguage::system), QString::fromUtf8(c.followSystem));
      EXPECT_EQ(BatchCompletionNotifier::body(), QString::fromUtf8(c.body));
      EXPECT_EQ(BatchCompletionNotifier::summary(), "Kelvara");
      // This text comes from Qt's catalogue, not the shell's. With no translation found,
      // translate() returns the source text, which is why the English row expects "Cancel".
      EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.qtCancel));
      EXPECT_EQ(app_language::displayName(AppLanguage::japanese), "\u65e5\u672c\u8a9e");
      EXPECT_EQ(app_language::displayName(AppLanguage::english), "English");
      // Every shell text has a translation: none falls back to English.
      if (c.language != AppLanguage::english) {
        // An untranslated text comes back as its English source, so being different from it is
        // enough to show that a translation exists.
        EXPECT_NE(commands.aboutLabel(), "About Kelvara");
        EXPECT_NE(commands.settingsLabel(), "Settings\u2026");
        EXPECT_NE(commands.exportLabel(), "Export\u2026");
        EXPECT_NE(commands.fileMenuTitle(), "File");
        EXPECT_NE(commands.editMenuTitle(), "Edit");
        EXPECT_NE(commands.helpMenuTitle(), "Help");
        EXPECT_NE(commands.quitLabel(), "Quit");
        MainNavigationModel navigation;
        navigation.setSelectedVideoId(QString());
        // Brings the navigation to the settings page, whose title is then the translated text to
        // check.
        AppNotificationCenter::defaultCenter().post(app_notification::openSettings);
        EXPECT_NE(navigation.windowTitle(), "Settings");
        // An empty title would pass the comparison above, so it is ruled out separately.
        EXPECT_FALSE(navigation.windowTitle().isEmpty());
      }
    }
    // The translators go with the object.
    EXPECT_EQ(AppCommands().importLabel(), "Import Video...");
  }
  // The default locale belongs to the whole process, so it is set to a fixed one for the tests
  // that run after this.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST(Relaunch, ShellThatCannotStartReportsFalse) {
  // The second argument is the shell that does the relaunch. Its path does not exist, so the start
  // fails and the caller must learn of it through the result.
  EXPECT_FALSE(app_language::relaunchApp(QStringLiteral("/bin/true"), QStringLiteral("/nonexistent/sh")));
}

}  // namespace
}  // namespace kelvara
