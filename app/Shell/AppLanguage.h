#pragma once
// The interface language: the user's choice among English, Simplified Chinese, Traditional
// Chinese, Japanese and Korean, or following the system. The choice is the setting
// "interfaceLanguage" (a list of language codes; the application writes nothing or one element)
// and is read once at start-up, so a change takes effect after relaunchApp().
//
// Reading (currentLanguage): the first element of the stored list decides; it matches a case when
// it equals the case's code or starts with the code and a hyphen ("en-GB" → english,
// "zh-Hant-TW" → traditionalChinese). Anything else — no key, an empty list, a text instead of a
// list, a first element that is no text, "zh", "zh-CN", "fr" — reads as system. Nothing is logged.
//
// Every display name except "Follow System" is written in its own language and is the same in
// every interface language.
//
// All functions run on the caller's thread (the GUI thread) and never block.

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

#include "app/Shell/UserDefaults.h"

namespace kelvara {

enum class AppLanguage { system, english, simplifiedChinese, traditionalChinese, japanese, korean };

namespace app_language {

inline constexpr const char* settingKey = "interfaceLanguage";
/// Where earlier versions kept the choice.
inline constexpr const char* legacySettingKey = "AppleLanguages";

/// Moves a choice stored under the legacy key to settingKey (unless settingKey already holds
/// one, which wins) and removes the legacy key. main() calls it before the language is read.
void migrateLegacySetting(UserDefaults& defaults = UserDefaults::standard());

/// The six cases in their order.
const QList<AppLanguage>& allCases();
/// "system", "en", "zh-Hans", "zh-Hant", "ja", "ko".
QString toRaw(AppLanguage language);
/// Exactly the six raw values; any other text gives none.
std::optional<AppLanguage> fromRaw(const QString& raw);
/// The picker's text; "Follow System" translated into the interface language.
QString displayName(AppLanguage language);

/// The stored choice (see above).
AppLanguage currentLanguage(const UserDefaults& defaults = UserDefaults::standard());
/// Stores the choice: system removes the key, any other case stores [code]. The running
/// interface does not change.
void applyLanguage(AppLanguage language, UserDefaults& defaults = UserDefaults::standard());

/// The locale the interface runs in for a choice: the system's for `system`.
QLocale locale(AppLanguage language);

/// The relaunch shell's script: waits while process `pid` exists, polling every 0.1 s, then
/// execs its first positional parameter. The program path is never part of the text.
QString relaunchScript(qint64 pid);
/// Starts `shell` -c <script> -- <programPath> detached and, when it started, asks the
/// application to quit (queued; nothing is awaited) and returns true. False when the shell could
/// not be started; the application keeps running.
bool relaunchApp(const QString& programPath, const QString& shell = QStringLiteral("/bin/sh"));
/// The same for this program (its own executable path).
bool relaunchApp();

}  // namespace app_language
}  // namespace kelvara
