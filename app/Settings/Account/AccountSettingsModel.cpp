/*
 * Drives the Account tab by turning its actions into background requests and applying their
 * outcomes to the state QML reads. A request starts by checking its guards, taking the client and
 * marking itself busy; its callback first does what must happen without the model, such as logging
 * and the session's sign-out, then tests the QPointer before touching any member. The device rows,
 * loading flag, load error and removal marks share the devicesChanged signal, so code that alters
 * one of them must emit it. Text for failures comes from accountErrorMessage.
 */
#include "app/Settings/Account/AccountSettingsModel.h"

#include <QCoreApplication>
#include <QVariantMap>

#include "MLEngine/Account/AccountServiceClient.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Log/Log.h"
#include "app/Settings/Account/AccountDateText.h"
#include "app/Settings/Account/AccountErrorText.h"
#include "app/Settings/Account/AccountRequest.h"
#include "app/Settings/Account/DeviceDisplayName.h"
#include "app/Foundation/AppNotifications.h"

namespace kelvara {

namespace {

const platform::Logger& logger() {
  static const platform::Logger log("com.kelvaraworks", "AccountSettings");
  return log;
}

QString localized(const char* text) { return QCoreApplication::translate("AccountSettings", text); }

// The format must hold exactly one string placeholder, which the error's description fills.
void logFailure(const char* format, const std::exception_ptr& error) {
  logger().error(format, platform::localizedDescription(error));
}

}  // namespace

AccountSettingsModel::AccountSettingsModel(QObject* parent) : QObject(parent) {}

void AccountSettingsModel::setServices(AccountTabServices* services) {
  if (services_ == services) return;
  // The old connections go first, otherwise the previous services object would keep triggering
  // this model's signals. Both handles are then reused for the new object, or left disconnected
  // when it is null.
  disconnect(signedInConnection_);
  disconnect(emailConnection_);
  services_ = services;
  if (services_) {
    signedInConnection_ = connect(services_, &AccountTabServices::signedInChanged, this, &AccountSettingsModel::signedInChanged);
    emailConnection_ = connect(services_, &AccountTabServices::emailChanged, this, &AccountSettingsModel::accountTitleChanged);
  }
  Q_EMIT servicesChanged();
  // Signed-in state and title are computed from the services object, so swapping it can change
  // both without that object signalling anything.
  Q_EMIT signedInChanged();
  Q_EMIT accountTitleChanged();
}

bool AccountSettingsModel::signedIn() const { return services_ && services_->signedIn(); }

QString AccountSettingsModel::accountTitle() const {
  const QString email = services_ ? services_->email() : QString();
  // The e-mail starts out empty in the services object, so the title needs a text of its own until
  // one is set.
  return email.isEmpty() ? localized("Signed in") : email;
}

QVariantList AccountSettingsModel::deviceRows() const {
  QVariantList rows;
  // One reading of the clock serves the whole list, so the rows' activity texts are all relative
  // to the same moment.
  const Date now = Date::now();
  for (const auto& device : devices_) {
    const QString id = QString::fromStdString(device.deviceId);
    rows.push_back(QVariantMap{
        {QStringLiteral("deviceId"), id},
        {QStringLiteral("name"), deviceDisplayName(device)},
        {QStringLiteral("lastActive"), lastActiveText(device.lastSeen, now)},
        {QStringLiteral("isCurrent"), device.isCurrent},
        {QStringLiteral("removing"), removing_.contains(id)},
    });
  }
  return rows;
}

QString AccountSettingsModel::devicesCountText() const {
  // Nothing is said of the devices before the service has listed them.
  if (!devicesKnown_) return {};
  // Two devices give "2 of 3 active". The known flag is not reset by signing out, so the cleared
  // list then reads "0 of 3 active".
  return localized("%1 of %2 active").arg(static_cast<qlonglong>(devices_.size())).arg(maxActiveDevices);
}

// The order of the tests sets the priority. A reload hides the rows still held in devices_, and an
// error hides them too, because a failed load does not clear the list.
QString AccountSettingsModel::deviceArea() const {
  if (devicesLoading_) return QStringLiteral("loading");
  if (!devicesError_.isEmpty()) return QStringLiteral("error");
  if (!devices_.empty()) return QStringLiteral("list");
  return QStringLiteral("empty");
}

void AccountSettingsModel::setShowDeleteSheet(bool shown) {
  if (showDeleteSheet_ == shown) return;
  showDeleteSheet_ = shown;
  Q_EMIT showDeleteSheetChanged();
}

void AccountSettingsModel::setDeleteConfirmText(const QString& text) {
  if (deleteConfirmText_ == text) return;
  // The enabled state depends on two fields and has no setter, so it is sampled before and after
  // the write. Going from "DELET" to "DELETE" emits both signals; going from "D" to "DE" emits
  // only the text's.
  const bool wasEnabled = deleteEnabled();
  deleteConfirmText_ = text;
  Q_EMIT deleteConfirmTextChanged();
  if (wasEnabled != deleteEnabled()) Q_EMIT deleteEnabledChanged();
}

bool AccountSettingsModel::deleteEnabled() const {
  return deleteConfirmText_ == QLatin1String(confirmationWord) && !deleting_;
}

void AccountSettingsModel::setActionError(const QString& message) {
  if (actionError_ == message) return;
  actionError_ = message;
  Q_EMIT actionErrorChanged();
}

void AccountSettingsModel::setDeleting(bool deleting) {
  if (deleting_ == deleting) return;
  const bool wasEnabled = deleteEnabled();
  deleting_ = deleting;
  Q_EMIT deletingChanged();
  if (wasEnabled != deleteEnabled()) Q_EMIT deleteEnabledChanged();
}

void AccountSettingsModel::setSigningOutAll(bool value) {
  if (signingOutAll_ == value) return;
  signingOutAll_ = value;
  Q_EMIT signingOutAllChanged();
}

// The QPointer reads null once the services object is destroyed, and the sign-out is then skipped.
void AccountSettingsModel::signOutSession(const QPointer<AccountTabServices>& services) {
  if (services) services->signOut();
}

void AccountSettingsModel::appeared() { loadDevices(); }

void AccountSettingsModel::loadDevices() {
  if (!signedIn()) return;
  auto client = services_->accountService();
  if (!client) return;
  // The number identifies this load in its callback. If load 1 answers after load 2 has started, 1
  // differs from 2 and its result is dropped, while the loading flag stays on for load 2.
  const std::uint64_t generation = ++loadGeneration_;
  devicesLoading_ = true;
  devicesError_.clear();
  Q_EMIT devicesChanged();
  runAccountRequest<std::vector<AccountDevice>>(
      [client] { return client->devices(); },
      [self = QPointer(this), services = services_, generation](platform::Result<std::vector<AccountDevice>> result) {
        if (!result.ok() && isNotSignedIn(result.error())) {
          // No session stored: let the signed-in flag follow the keyring, show nothing.
          if (services) services->refreshSignInState();
        } else if (!result.ok()) {
          logFailure("listDevices failed: %{public}s", result.error());
        }
        // The null test must come first, since reading loadGeneration_ needs a live model. The
        // logging and session re-check above it also run for superseded loads.
        if (!self || generation != self->loadGeneration_) return;
        if (result.ok()) {
          self->devices_ = std::move(result).get();
          self->devicesKnown_ = true;
        } else if (!isNotSignedIn(result.error())) {
          // Only the error is set here; devices_ keeps the rows of the last successful load.
          self->devicesError_ = accountErrorMessage(result.error(), localized("Couldn’t load devices."));
        }
        self->devicesLoading_ = false;
        Q_EMIT self->devicesChanged();
      });
}

void AccountSettingsModel::beginRemoveDevice(const QString& deviceId) {
  // The set blocks a second request for the same device while letting other devices be removed in
  // parallel.
  if (!services_ || removing_.contains(deviceId)) return;
  auto client = services_->accountService();
  if (!client) return;
  removing_.insert(deviceId);
  setActionError({});
  Q_EMIT devicesChanged();
  const std::string id = deviceId.toStdString();
  runAccountRequest<void>([client, id] { client->removeDevice(id); },
                          [self = QPointer(this), deviceId](platform::Result<void> result) {
                            if (!result.ok()) logFailure("removeDevice failed: %{public}s", result.error());
                            if (!self) return;
                            // The mark comes off on success and failure alike, otherwise the row
                            // would show as removing for good and refuse another try.
                            self->removing_.remove(deviceId);
                            if (result.ok()) {
                              // The reload shows the loading card until it ends.
                              self->loadDevices();
                            } else {
                              self->setActionError(accountErrorMessage(result.error(), localized("Couldn’t remove the device.")));
                            }
                            // Needed even after loadDevices(), which returns without a signal when
                            // nobody is signed in. On failure this is also the signal that tells
                            // the rows their mark is gone.
                            Q_EMIT self->devicesChanged();
                          });
}

void AccountSettingsModel::beginSignOutAll() {
  if (!services_ || signingOutAll_) return;
  auto client = services_->accountService();
  if (!client) return;
  setSigningOutAll(true);
  setActionError({});
  runAccountRequest<void>([client] { client->signOutAll(); },
                          [self = QPointer(this), services = services_](platform::Result<void> result) {
                            if (result.ok()) {
                              signOutSession(services);
                            } else {
                              logFailure("signOutAll failed: %{public}s", result.error());
                            }
                            if (!self) return;
                            if (result.ok()) {
                              self->devices_.clear();
                              Q_EMIT self->devicesChanged();
                            } else {
                              self->setActionError(
                                  accountErrorMessage(result.error(), localized("Couldn’t sign out of all devices.")));
                            }
                            self->setSigningOutAll(false);
                          });
}

// Starts no account-service request of its own, so it needs no busy flag and sets no failure text.
void AccountSettingsModel::signOutLocally() {
  setActionError({});
  signOutSession(services_);
  devices_.clear();
  Q_EMIT devicesChanged();
}

void AccountSettingsModel::toggleDangerZone() {
  dangerExpanded_ = !dangerExpanded_;
  Q_EMIT dangerExpandedChanged();
}

void AccountSettingsModel::openDeleteSheet() {
  // The typed word is cleared on opening because cancelling leaves it in place; a reopened sheet
  // thus asks for it afresh.
  setDeleteConfirmText({});
  setActionError({});
  setShowDeleteSheet(true);
}

void AccountSettingsModel::cancelDeleteSheet() {
  setShowDeleteSheet(false);
  setActionError({});
}

void AccountSettingsModel::confirmDeleteAccount() {
  // The conditions are checked again here because QML can invoke this method whatever state the
  // button is in.
  if (deleteConfirmText_ != QLatin1String(confirmationWord) || deleting_ || !services_) return;
  auto client = services_->accountService();
  if (!client) return;
  setDeleting(true);
  setActionError({});
  runAccountRequest<void>([client] { client->deleteAccount(); },
                          [self = QPointer(this), services = services_](platform::Result<void> result) {
                            if (result.ok()) {
                              signOutSession(services);
                            } else {
                              logFailure("deleteAccount failed: %{public}s", result.error());
                            }
                            if (!self) return;
                            if (result.ok()) {
                              self->devices_.clear();
                              Q_EMIT self->devicesChanged();
                              self->setShowDeleteSheet(false);
                              // Clearing the word while deleting_ is still true keeps
                              // deleteEnabled false throughout, so the button does not flash
                              // enabled when the busy flag drops below. After a failure the word
                              // stays, and dropping the flag enables a retry.
                              self->setDeleteConfirmText({});
                            } else {
                              self->setActionError(accountErrorMessage(result.error(), localized("Couldn’t delete the account.")));
                            }
                            self->setDeleting(false);
                          });
}

void AccountSettingsModel::requestSignIn() {
  AppNotificationCenter::defaultCenter().post(app_notification::presentSignIn);
}

}  // namespace kelvara
