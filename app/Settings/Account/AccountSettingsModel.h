#pragma once
// QML `AccountSettingsModel`: the state machine of the settings panel's Account tab — who is
// signed in, the account's devices (this computer marked), removing another device, signing out
// here or everywhere, and deleting the account behind the typed word "DELETE".
//
//   AccountSettingsModel { id: model; services: App.accountTabServices }
//   Component.onCompleted: model.appeared()
//
// Contract
// - GUI thread only. Every account-service call runs off the GUI thread (AccountRequest.h); its
//   outcome comes back queued. The tab's state lives as long as this object; a new object starts
//   from the initial values.
// - Device loads: each load supersedes the earlier ones; the outcome of a superseded load is
//   dropped, so an older answer never overwrites a newer one.
// - Button actions (removal, sign out of all devices, deletion) run to their end even when the
//   model is destroyed meanwhile: their effect on the session (the local sign-out after a
//   successful sign-out everywhere or deletion) always happens; only the writes to this model's
//   state are skipped once it is gone.
// - Several removals may run at once; each row shows its own progress until its own request
//   ends.
// - Failures are logged (category "AccountSettings", the error's description) and shown as the
//   fixed texts of accountErrorMessage(); a device load refused for want of a session shows
//   nothing and asks the session to re-read the signed-in state instead.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <vector>

#include "MLEngine/Account/AccountDevice.h"
#include "app/Settings/Account/AccountTabServices.h"

namespace kelvara {

class AccountSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(kelvara::AccountTabServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
  Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY accountTitleChanged)
  /// Rows: {deviceId, name, lastActive, isCurrent, removing}, in the service's order.
  Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY devicesChanged)
  /// "<n> of 3 active"; empty until a device load has succeeded.
  Q_PROPERTY(QString devicesCountText READ devicesCountText NOTIFY devicesChanged)
  /// What the device area shows: "loading", "error", "list" or "empty".
  Q_PROPERTY(QString deviceArea READ deviceArea NOTIFY devicesChanged)
  Q_PROPERTY(bool devicesLoading READ devicesLoading NOTIFY devicesChanged)
  Q_PROPERTY(QString devicesError READ devicesError NOTIFY devicesChanged)
  Q_PROPERTY(bool signingOutAll READ signingOutAll NOTIFY signingOutAllChanged)
  Q_PROPERTY(bool dangerExpanded READ dangerExpanded NOTIFY dangerExpandedChanged)
  Q_PROPERTY(bool showDeleteSheet READ showDeleteSheet WRITE setShowDeleteSheet NOTIFY showDeleteSheetChanged)
  Q_PROPERTY(QString deleteConfirmText READ deleteConfirmText WRITE setDeleteConfirmText NOTIFY deleteConfirmTextChanged)
  Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
  /// "Delete" in the sheet: the word typed exactly and no deletion running.
  Q_PROPERTY(bool deleteEnabled READ deleteEnabled NOTIFY deleteEnabledChanged)
  Q_PROPERTY(QString actionError READ actionError NOTIFY actionErrorChanged)

 public:
  /// The typed confirmation, compared exactly (case-sensitive, nothing trimmed).
  static constexpr const char* confirmationWord = "DELETE";
  /// How many computers the account may have active at once (shown, never enforced here).
  static constexpr int maxActiveDevices = 3;

  explicit AccountSettingsModel(QObject* parent = nullptr);

  AccountTabServices* services() const { return services_; }
  void setServices(AccountTabServices* services);

  bool signedIn() const;
  QString accountTitle() const;
  QVariantList deviceRows() const;
  QString devicesCountText() const;
  QString deviceArea() const;
  bool devicesLoading() const { return devicesLoading_; }
  QString devicesError() const { return devicesError_; }
  bool signingOutAll() const { return signingOutAll_; }
  bool dangerExpanded() const { return dangerExpanded_; }
  bool showDeleteSheet() const { return showDeleteSheet_; }
  void setShowDeleteSheet(bool shown);
  QString deleteConfirmText() const { return deleteConfirmText_; }
  void setDeleteConfirmText(const QString& text);
  bool deleting() const { return deleting_; }
  bool deleteEnabled() const;
  QString actionError() const { return actionError_; }

  const std::vector<AccountDevice>& devices() const { return devices_; }
  bool isRemoving(const QString& deviceId) const { return removing_.contains(deviceId); }

  /// The tab came on screen: loads the devices.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void loadDevices();
  Q_INVOKABLE void beginRemoveDevice(const QString& deviceId);
  Q_INVOKABLE void beginSignOutAll();
  Q_INVOKABLE void signOutLocally();
  Q_INVOKABLE void toggleDangerZone();
  Q_INVOKABLE void openDeleteSheet();
  Q_INVOKABLE void cancelDeleteSheet();
  Q_INVOKABLE void confirmDeleteAccount();
  /// The signed-out card's "Sign in": posts "presentSignIn" and nothing else.
  Q_INVOKABLE void requestSignIn();

 Q_SIGNALS:
  void servicesChanged();
  void signedInChanged();
  void accountTitleChanged();
  void devicesChanged();
  void signingOutAllChanged();
  void dangerExpandedChanged();
  void showDeleteSheetChanged();
  void deleteConfirmTextChanged();
  void deletingChanged();
  void deleteEnabledChanged();
  void actionErrorChanged();

 private:
  void setActionError(const QString& message);
  void setDeleting(bool deleting);
  void setSigningOutAll(bool value);
  // The local sign-out after a successful sign-out everywhere or deletion; runs even when the
  // model is gone (the services outlive it).
  static void signOutSession(const QPointer<AccountTabServices>& services);

  QPointer<AccountTabServices> services_;
  std::vector<AccountDevice> devices_;
  bool devicesKnown_ = false;  // a device load has succeeded
  bool devicesLoading_ = false;
  QString devicesError_;
  std::uint64_t loadGeneration_ = 0;
  QSet<QString> removing_;
  bool signingOutAll_ = false;
  bool dangerExpanded_ = false;
  bool showDeleteSheet_ = false;
  QString deleteConfirmText_;
  bool deleting_ = false;
  QString actionError_;
  QMetaObject::Connection signedInConnection_;
  QMetaObject::Connection emailConnection_;
};

}  // namespace kelvara
