#pragma once
// What the General tab needs from the rest of the application, as replaceable calls: the
// interface-language choices and their operations, and the updater's two operations. The
// application fills one instance at start-up from AppLanguage and the self-update wrapper and
// hands it to the settings panel (`SettingsView { hooks: … }`); tests fill one with fakes.
//
// Language codes are the choices' raw values ("system", "en", "zh-Hans", "zh-Hant", "ja", "ko").
// An unset call acts as "not available": no choices, current "system", applying and updating do
// nothing, a relaunch reports failure, no update check can start.
//
// GUI thread only. Call updaterChanged() whenever the updater's "can check now" may have changed.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace kelvara {

struct LanguageOption {
  QString code;         ///< the raw value
  QString displayName;  ///< the picker text
};

class SettingsHooks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the application")

 public:
  explicit SettingsHooks(QObject* parent = nullptr) : QObject(parent) {}

  /// Every choice, in picker order.
  std::function<QList<LanguageOption>()> languageOptions;
  /// The stored choice now (AppLanguage.currentLanguage).
  std::function<QString()> currentLanguage;
  /// Stores a choice (AppLanguage.applyLanguage): effective at the next start.
  std::function<void(const QString& code)> applyLanguage;
  /// Starts the relaunch (AppLanguage.relaunchApp): true when it started.
  std::function<bool()> relaunchApp;
  /// The updater's "can check for updates now".
  std::function<bool()> canStartUpdateCheck;
  /// The user-triggered update check.
  std::function<void()> startUpdateCheck;

 Q_SIGNALS:
  void updaterChanged();
};

}  // namespace kelvara
