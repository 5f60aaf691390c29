#pragma once
// The General tab's rules: the folder field's text and the folder choice, the login item's
// switch over the XDG autostart entry, the language picker with its relaunch offer and failure
// note, and the update check. The folder and the batch switch only change the panel's
// SettingsViewModel (saved when the panel closes); the login item, the language and the update
// check act at once.
//
// Contract
// - GUI thread only; made by the tab each time it is shown (its state starts over: the picker
//   re-reads the stored language, both prompts are closed).
// - loginItemOn reads the entry's files at every reading; call refreshLoginItem() when the tab
//   is shown again so bindings read anew. A failed change logs "Login item toggle failed: %s"
//   (category "Settings") and shows nothing; the switch then shows the unchanged state.
// - selectLanguage(code): the code already selected, or one not among the choices, does nothing;
//   another applies it at once through the hooks and opens the relaunch prompt.
//   relaunchNow() closes the prompt and starts the relaunch; when that reports failure the
//   failure note opens. The written language stays in every case.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/Settings/SettingsHooks.h"
#include "app/Settings/SettingsViewModel.h"
#include "app/Settings/XdgAutostartLoginItem.h"

namespace kelvara {

class GeneralSettingsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::SettingsViewModel* preferences READ preferences WRITE setPreferences NOTIFY preferencesChanged)
  Q_PROPERTY(kelvara::SettingsHooks* hooks READ hooks WRITE setHooks NOTIFY hooksChanged)
  /// The folder's path or, when none is set, the desktop's videos folder ("~/Videos"; home as "~").
  Q_PROPERTY(QString folderText READ folderText NOTIFY folderTextChanged)
  Q_PROPERTY(bool loginItemOn READ loginItemOn NOTIFY loginItemChanged)
  /// [{code, name}] in picker order.
  Q_PROPERTY(QVariantList languages READ languages NOTIFY hooksChanged)
  Q_PROPERTY(QString selectedLanguage READ selectedLanguage NOTIFY selectedLanguageChanged)
  Q_PROPERTY(QString selectedLanguageName READ selectedLanguageName NOTIFY selectedLanguageChanged)
  Q_PROPERTY(bool showRelaunchPrompt READ showRelaunchPrompt NOTIFY promptsChanged)
  Q_PROPERTY(bool showRelaunchFailed READ showRelaunchFailed NOTIFY promptsChanged)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY updaterChanged)
  Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

 public:
  explicit GeneralSettingsModel(QObject* parent = nullptr);

  // Made by QML without its services: they come from the engine's AppServices once ready.
  void classBegin() override {}
  void componentComplete() override;

  /// Tests: the login entry's locations (default: this process's environment at each use).
  void setLoginItemLocations(XdgAutostartLoginItem::Locations locations) { loginLocations_ = std::move(locations); }

  SettingsViewModel* preferences() const { return preferences_; }
  void setPreferences(SettingsViewModel* model);
  SettingsHooks* hooks() const { return hooks_; }
  /// The first hooks set also give the picker its starting choice.
  void setHooks(SettingsHooks* hooks);

  QString folderText() const;
  bool loginItemOn() const;
  QVariantList languages() const;
  QString selectedLanguage() const { return selectedLanguage_; }
  QString selectedLanguageName() const;
  bool showRelaunchPrompt() const { return showRelaunchPrompt_; }
  bool showRelaunchFailed() const { return showRelaunchFailed_; }
  bool canCheckForUpdates() const;
  QString versionLine() const;

  /// The folder chosen in the folder dialog (a local-file URL); an empty URL clears the folder.
  Q_INVOKABLE void chooseFolder(const QUrl& folder);
  Q_INVOKABLE void setLoginItem(bool on);
  Q_INVOKABLE void refreshLoginItem();
  Q_INVOKABLE void selectLanguage(const QString& code);
  Q_INVOKABLE void relaunchNow();
  Q_INVOKABLE void relaunchLater();
  Q_INVOKABLE void dismissRelaunchFailure();
  Q_INVOKABLE void checkForUpdates();

 Q_SIGNALS:
  void preferencesChanged();
  void hooksChanged();
  void folderTextChanged();
  void loginItemChanged();
  void selectedLanguageChanged();
  void promptsChanged();
  void updaterChanged();

 private:
  XdgAutostartLoginItem loginItem() const;
  QList<LanguageOption> options() const;
  void setPrompts(bool relaunch, bool failed);

  QPointer<SettingsViewModel> preferences_;
  QPointer<SettingsHooks> hooks_;
  bool languageRead_ = false;
  std::optional<XdgAutostartLoginItem::Locations> loginLocations_;
  QString selectedLanguage_ = QStringLiteral("system");
  bool showRelaunchPrompt_ = false;
  bool showRelaunchFailed_ = false;
};

}  // namespace kelvara
