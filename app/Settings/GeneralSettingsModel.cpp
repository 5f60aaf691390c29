/*
 * Backs a settings tab by joining three sources: a preferences object for the export folder, a set
 * of hook callables for language, relaunch and updates, and the login item's files. Both objects
 * are held weakly and may be null, so the methods test them before use. Getters work out most
 * values when read, and the change signals tell bindings when to read again. The hooks either come
 * from QML or are fetched in componentComplete.
 */
#include "app/Settings/GeneralSettingsModel.h"

#include <QDir>
#include <QStandardPaths>
#include <QVariantMap>
#include <algorithm>

#include "Platform/Errors/Errors.h"
#include "SharedModels/KelvaraLog.h"
#include "app/Foundation/AppServices.h"
#include "app/Settings/BuildInfo.h"

namespace kelvara {
namespace {

const platform::Logger& settingsLog() {
  static const platform::Logger logger = KelvaraLog::makeLogger("Settings");
  return logger;
}

// The desktop's videos folder (XDG_VIDEOS_DIR of user-dirs.dirs, else ~/Videos), with the home
// folder written as "~".
QString videosFolderText() {
  const QString path = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
  const QString home = QDir::cleanPath(QDir::homePath());
  if (path == home) return QStringLiteral("~");
  // The slash in the prefix keeps a sibling folder out: with home "/home/ann", "/home/anna/Videos"
  // stays as it is, while "/home/ann/Videos" loses its first 9 characters and becomes "~/Videos".
  if (path.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(home.size());
  return path;
}

}  // namespace

GeneralSettingsModel::GeneralSettingsModel(QObject* parent) : QObject(parent) {}

void GeneralSettingsModel::setPreferences(SettingsViewModel* model) {
  if (model == preferences_) return;
  // Without this, the former object's folder changes would go on refreshing this model.
  if (preferences_) disconnect(preferences_, nullptr, this, nullptr);
  preferences_ = model;
  if (preferences_) {
    connect(preferences_, &SettingsViewModel::defaultProjectFolderChanged, this,
            &GeneralSettingsModel::folderTextChanged);
  }
  Q_EMIT preferencesChanged();
  Q_EMIT folderTextChanged();
}

void GeneralSettingsModel::componentComplete() {
  // Hooks already assigned by QML win over the registered ones.
  if (hooks_) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    // Tested again because hooks may have been set between the request and this callback.
    if (const auto hooks = registry.get<SettingsHooks*>(); hooks && !hooks_) setHooks(*hooks);
  });
}

void GeneralSettingsModel::setHooks(SettingsHooks* hooks) {
  if (hooks == hooks_) return;
  if (hooks_) disconnect(hooks_, nullptr, this, nullptr);
  hooks_ = hooks;
  if (hooks_) connect(hooks_, &SettingsHooks::updaterChanged, this, &GeneralSettingsModel::updaterChanged);
  if (hooks_ && !languageRead_) {
    // The picker starts from what is stored when the tab is made, and only then.
    languageRead_ = true;
    // With no currentLanguage callable the choice stays at its initial "system".
    if (hooks_->currentLanguage) selectedLanguage_ = hooks_->currentLanguage();
    Q_EMIT selectedLanguageChanged();
  }
  Q_EMIT hooksChanged();
  // canCheckForUpdates depends on the hooks object itself as well as on its updater state, so a
  // swap must announce both.
  Q_EMIT updaterChanged();
}

QString GeneralSettingsModel::folderText() const {
  // Shown as it stands, never expanded or translated.
  if (!preferences_ || preferences_->defaultProjectFolder().isEmpty()) return videosFolderText();
  return preferences_->defaultProjectFolder();
}

void GeneralSettingsModel::chooseFolder(const QUrl& folder) {
  if (!preferences_) return;
  // Only a local folder can take exported clips; a dialog returning anything else clears it.
  preferences_->setDefaultProjectFolder(folder.isLocalFile() ? folder.toLocalFile() : QString());
}

XdgAutostartLoginItem GeneralSettingsModel::loginItem() const {
  // Built anew at each use, so nothing about the entry is cached between a change and the next
  // status reading.
  return loginLocations_ ? XdgAutostartLoginItem(*loginLocations_) : XdgAutostartLoginItem::forCurrentUser();
}

bool GeneralSettingsModel::loginItemOn() const {
  return loginItem().status() == XdgAutostartLoginItem::Status::enabled;
}

void GeneralSettingsModel::setLoginItem(bool on) {
  try {
    // Made inside the try, so a failure to work out the locations is logged like a failed write.
    const XdgAutostartLoginItem item = loginItem();
    if (on) {
      item.registerItem();
    } else {
      item.unregisterItem();
    }
  } catch (const std::exception& error) {
    settingsLog().error("Login item toggle failed: %s", platform::localizedDescription(error));
  }
  // Whatever happened, the switch shows what the files now say.
  Q_EMIT loginItemChanged();
}

void GeneralSettingsModel::refreshLoginItem() { Q_EMIT loginItemChanged(); }

QList<LanguageOption> GeneralSettingsModel::options() const {
  if (!hooks_ || !hooks_->languageOptions) return {};
  return hooks_->languageOptions();
}

QVariantList GeneralSettingsModel::languages() const {
  QVariantList list;
  for (const LanguageOption& option : options()) {
    list.append(QVariantMap{{QStringLiteral("code"), option.code}, {QStringLiteral("name"), option.displayName}});
  }
  return list;
}

QString GeneralSettingsModel::selectedLanguageName() const {
  for (const LanguageOption& option : options()) {
    if (option.code == selectedLanguage_) return option.displayName;
  }
  // A code that is not among the choices, or an empty list, shows the code itself.
  return selectedLanguage_;
}

void GeneralSettingsModel::selectLanguage(const QString& code) {
  if (code == selectedLanguage_) return;
  const QList<LanguageOption> choices = options();
  const bool known = std::any_of(choices.begin(), choices.end(), [&](const LanguageOption& o) { return o.code == code; });
  // Stops an unlisted code before any state changes; with no hooks the list is empty, so every
  // code ends here.
  if (!known) return;
  selectedLanguage_ = code;
  Q_EMIT selectedLanguageChanged();
  // hooks_ is tested again because slots of the signal above have already run.
  if (hooks_ && hooks_->applyLanguage) hooks_->applyLanguage(code);
  // Opens the relaunch offer and clears a failure note left from an earlier try.
  setPrompts(true, false);
}

void GeneralSettingsModel::relaunchNow() {
  setPrompts(false, false);
  // A missing hook counts as a failed start. From an open prompt the pair (prompt, failure) then
  // goes (true, false), (false, false), (false, true).
  const bool started = hooks_ && hooks_->relaunchApp && hooks_->relaunchApp();
  // On success the application is already on its way out.
  if (!started) setPrompts(false, true);
}

void GeneralSettingsModel::relaunchLater() { setPrompts(false, showRelaunchFailed_); }

void GeneralSettingsModel::dismissRelaunchFailure() { setPrompts(showRelaunchPrompt_, false); }

void GeneralSettingsModel::setPrompts(bool relaunch, bool failed) {
  // Both flags are stored before the single signal, so a binding never reads one new and one old
  // value.
  if (relaunch == showRelaunchPrompt_ && failed == showRelaunchFailed_) return;
  showRelaunchPrompt_ = relaunch;
  showRelaunchFailed_ = failed;
  Q_EMIT promptsChanged();
}

bool GeneralSettingsModel::canCheckForUpdates() const {
  // Both callables must be present before the first is asked, so a true result also means
  // startUpdateCheck can be called.
  return hooks_ && hooks_->canStartUpdateCheck && hooks_->startUpdateCheck && hooks_->canStartUpdateCheck();
}

void GeneralSettingsModel::checkForUpdates() {
  // Asked again at the click, since the button's state may be out of date; it also guards the
  // hooks_ access below.
  if (!canCheckForUpdates()) return;
  hooks_->startUpdateCheck();
}

QString GeneralSettingsModel::versionLine() const { return appVersionString(); }

}  // namespace kelvara
