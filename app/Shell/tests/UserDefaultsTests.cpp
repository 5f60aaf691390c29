// Settings survive a relaunch with their types, and a damaged file never stops the application.

#include <gtest/gtest.h>

#include <QFile>
#include <QVariantList>
#include <filesystem>
#include <fstream>

#include "Platform/Log/Log.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Shell/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

// Writes settings to JSON files in temporary folders and reads them back, using a second
// UserDefaults on the same path where the file itself is to be checked rather than memory. Typed
// reads, damaged files and a path that cannot be written follow the same rule: the caller gets an
// absent value or the value of this run, not an error. The last two tests cover the notification
// helpers, which unpack loosely typed payloads in the same spirit, and the immediate delivery of a
// post.
TEST(UserDefaults, ValuesKeepTheirTypesAcrossAReopen) {
  const auto dir = testing::makeTempDir("defaults");
  const auto file = dir / "config" / "Kelvara" / "settings.json";
  {
    UserDefaults defaults(file);
    defaults.set("batchNotification", false);
    defaults.set("interfaceLanguage", QStringList{"zh-Hant"});
    defaults.set("count", 3);
    defaults.set("scale", 1.25);
    defaults.set("name", QStringLiteral("x"));
    defaults.set("gone", true);
    defaults.remove("gone");
  }
  // The first object is gone by now, so these values can only come from the file. Some types widen
  // on the way: the int 3 returns as LongLong and the QStringList as a QVariantList.
  UserDefaults reopened(file);
  EXPECT_EQ(reopened.object("batchNotification").typeId(), QMetaType::Bool);
  EXPECT_FALSE(reopened.object("batchNotification").toBool());
  EXPECT_TRUE(reopened.contains("batchNotification"));
  EXPECT_EQ(reopened.object("interfaceLanguage").typeId(), QMetaType::QVariantList);
  EXPECT_EQ(reopened.stringList("interfaceLanguage"), QStringList{"zh-Hant"});
  EXPECT_EQ(reopened.object("count").toLongLong(), 3);
  EXPECT_EQ(reopened.object("count").typeId(), QMetaType::LongLong);
  EXPECT_DOUBLE_EQ(reopened.object("scale").toDouble(), 1.25);
  EXPECT_EQ(reopened.object("name").typeId(), QMetaType::QString);
  EXPECT_FALSE(reopened.contains("gone"));
  EXPECT_FALSE(reopened.object("never").isValid());
}

TEST(UserDefaults, TypedReadsTreatOtherTypesAsAbsent) {
  const auto dir = testing::makeTempDir("defaults");
  UserDefaults defaults(dir / "settings.json");
  defaults.set("flag", QStringLiteral("true"));
  // One element that is not a string makes the whole list absent; the "en" before it is not
  // returned alone.
  defaults.set("list", QVariantList{QStringLiteral("en"), 3});
  EXPECT_FALSE(defaults.boolValue("flag"));
  EXPECT_TRUE(defaults.stringList("list").isEmpty());
  EXPECT_TRUE(defaults.stringList("flag").isEmpty());
}

TEST(UserDefaults, AMalformedFileReadsAsEmptyAndIsReplacedByTheNextChange) {
  // The second and fourth texts are valid JSON, but their top level is not an object, so they
  // count as damaged too.
  for (const char* text : {"{not json", "[1, 2]", "", "\"text\""}) {
    SCOPED_TRACE(text);
    const auto dir = testing::makeTempDir("defaults");
    const auto file = dir / "settings.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // UserDefaults opens the file.
    std::ofstream(file) << text;
    platform::LogCapture capture;
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.contains("anything"));
    defaults.set("onboardingComplete", true);
    EXPECT_TRUE(UserDefaults(file).boolValue("onboardingComplete"));
  }
}

TEST(UserDefaults, AFailedWriteKeepsTheValueForThisRun) {
  const auto dir = testing::makeTempDir("defaults");
  std::ofstream(dir / "blocker") << "a file where the folder should be";
  platform::LogCapture capture;
  // The parent of this path is a regular file, so no folder can be made there and the write has to
  // fail.
  UserDefaults defaults(dir / "blocker" / "settings.json");
  defaults.set("onboardingComplete", true);
  EXPECT_TRUE(defaults.boolValue("onboardingComplete"));
}

TEST(AppNotificationUserInfo, ValuesOfAnotherTypeCountAsAbsent) {
  const VideoID id = VideoID::random();
  EXPECT_EQ(app_notification::videoId(app_notification::videoIdUserInfo(id)), id);
  EXPECT_FALSE(app_notification::videoId({{"videoId", QString::fromStdString(id.uuidString())}}));
  EXPECT_FALSE(app_notification::videoId({}));

  EXPECT_EQ(app_notification::clipIds({{"clipIds", QStringList{"A", "B"}}}), (QStringList{"A", "B"}));
  EXPECT_EQ(app_notification::clipIds({{"clipIds", QVariantList{"A", "B"}}}), (QStringList{"A", "B"}));
  EXPECT_TRUE(app_notification::clipIds({{"clipIds", QVariantList{"A", 2}}}).isEmpty());
  EXPECT_TRUE(app_notification::clipIds({{"clipIds", QStringLiteral("A")}}).isEmpty());

  EXPECT_EQ(app_notification::settingsTab(QVariant::fromValue(SettingsTab::credits)), SettingsTab::credits);
  // A plain integer is accepted as a tab when it is in range: 3 is credits, while 9 falls back to
  // general.
  EXPECT_EQ(app_notification::settingsTab(QVariant(3)), SettingsTab::credits);
  EXPECT_EQ(app_notification::settingsTab(QVariant(9)), SettingsTab::general);
  EXPECT_EQ(app_notification::settingsTab(QVariant(QStringLiteral("credits"))), SettingsTab::general);
  EXPECT_EQ(app_notification::settingsTab(QVariant()), SettingsTab::general);
}

TEST(AppNotificationCenter, DeliversBeforePostReturns) {
  AppNotificationCenter center;
  QString received;
  // With no receiver object the lambda runs directly inside the emit, so no event loop is needed
  // before the check.
  QObject::connect(&center, &AppNotificationCenter::posted,
                   [&](const QString& name, const QVariant&, const QVariantMap&) { received = name; });
  center.post(app_notification::importVideo);
  EXPECT_EQ(received, QStringLiteral("importVideo"));
}

}  // namespace
}  // namespace kelvara
