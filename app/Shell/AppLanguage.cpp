/*
 * Converts the language choice between its enum, stored code, display text and locale, and
 * restarts the program so that a new choice is read. toRaw() holds the codes: fromRaw() and
 * currentLanguage() search allCases() through it, and applyLanguage() stores its result as a
 * one-element list. migrateLegacySetting() has to run before currentLanguage(), which looks at the
 * current key alone.
 */
#include "app/Shell/AppLanguage.h"

#include <QCoreApplication>
#include <QProcess>

namespace kelvara::app_language {

const QList<AppLanguage>& allCases() {
  // A new enum value must be added here too, or fromRaw() and currentLanguage() will not find it.
  static const QList<AppLanguage> cases = {AppLanguage::system,   AppLanguage::english, AppLanguage::simplifiedChinese,
                                           AppLanguage::traditionalChinese, AppLanguage::japanese, AppLanguage::korean};
  return cases;
}

QString toRaw(AppLanguage language) {
  switch (language) {
    case AppLanguage::system: return QStringLiteral("system");
    case AppLanguage::english: return QStringLiteral("en");
    case AppLanguage::simplifiedChinese: return QStringLiteral("zh-Hans");
    case AppLanguage::traditionalChinese: return QStringLiteral("zh-Hant");
    case AppLanguage::japanese: return QStringLiteral("ja");
    case AppLanguage::korean: return QStringLiteral("ko");
  }
  return QStringLiteral("system");
}

std::optional<AppLanguage> fromRaw(const QString& raw) {
  for (AppLanguage language : allCases()) {
    if (toRaw(language) == raw) return language;
  }
  return std::nullopt;
}

QString displayName(AppLanguage language) {
  switch (language) {
    case AppLanguage::system: return QCoreApplication::translate("Shell", "Follow System");
    case AppLanguage::english: return QStringLiteral("English");
    case AppLanguage::simplifiedChinese: return QStringLiteral("\u7b80\u4f53\u4e2d\u6587");
    case AppLanguage::traditionalChinese: return QStringLiteral("\u7e41\u9ad4\u4e2d\u6587");
    case AppLanguage::japanese: return QStringLiteral("\u65e5\u672c\u8a9e");
    case AppLanguage::korean: return QStringLiteral("\ud55c\uad6d\uc5b4");
  }
  return {};
}

void migrateLegacySetting(UserDefaults& defaults) {
  const QString legacy = QString::fromLatin1(legacySettingKey);
  if (!defaults.contains(legacy)) return;
  const QString key = QString::fromLatin1(settingKey);
  // The value is copied whatever its type; currentLanguage() checks the type when it reads.
  if (!defaults.contains(key)) defaults.set(key, defaults.object(legacy));
  defaults.remove(legacy);
}

AppLanguage currentLanguage(const UserDefaults& defaults) {
  const QVariant stored = defaults.object(QString::fromLatin1(settingKey));
  // applyLanguage() sets a QStringList, so both list types are accepted; toList() below converts
  // either one.
  if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList) return AppLanguage::system;
  const QVariantList list = stored.toList();
  if (list.isEmpty() || list.front().typeId() != QMetaType::QString) return AppLanguage::system;
  const QString first = list.front().toString();
  for (AppLanguage language : allCases()) {
    if (language == AppLanguage::system) continue;
    const QString raw = toRaw(language);
    // The hyphen stops a code from matching a longer word: "ja-JP" starts with "ja-" and gives
    // japanese, while "jav" matches nothing and ends as system.
    if (first == raw || first.startsWith(raw + QLatin1Char('-'))) return language;
  }
  return AppLanguage::system;
}

void applyLanguage(AppLanguage language, UserDefaults& defaults) {
  if (language == AppLanguage::system) {
    defaults.remove(QString::fromLatin1(settingKey));
  } else {
    defaults.set(QString::fromLatin1(settingKey), QStringList{toRaw(language)});
  }
}

QLocale locale(AppLanguage language) {
  switch (language) {
    case AppLanguage::system: return QLocale::system();
    case AppLanguage::english: return QLocale(QLocale::English, QLocale::UnitedStates);
    case AppLanguage::simplifiedChinese: return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case AppLanguage::traditionalChinese: return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    case AppLanguage::japanese: return QLocale(QLocale::Japanese, QLocale::Japan);
    case AppLanguage::korean: return QLocale(QLocale::Korean, QLocale::SouthKorea);
  }
  return QLocale::system();
}

QString relaunchScript(qint64 pid) {
  // kill -0 sends no signal and only tests whether the process exists. exec then replaces the
  // shell with the program, and the quotes keep a path with spaces in one piece.
  return QStringLiteral("while kill -0 ") + QString::number(pid) +
         QStringLiteral(" 2>/dev/null; do sleep 0.1; done; exec \"$1\"");
}

bool relaunchApp(const QString& programPath, const QString& shell) {
  // With -c, the first argument after the script becomes $0, so "--" fills that place and
  // programPath arrives as $1.
  const QStringList arguments = {QStringLiteral("-c"), relaunchScript(QCoreApplication::applicationPid()), QStringLiteral("--"),
                                 programPath};
  if (!QProcess::startDetached(shell, arguments)) return false;
  // Queued, so the caller gets its result before the application starts to quit. The script goes
  // on waiting until this process has really ended.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  return true;
}

bool relaunchApp() { return relaunchApp(QCoreApplication::applicationFilePath()); }

}  // namespace kelvara::app_language
