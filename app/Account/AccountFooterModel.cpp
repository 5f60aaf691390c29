/*
 * Derives the footer's texts from an attached EntitlementState and turns its actions into posted
 * notifications. A change of balance or e-mail there comes out here as displayChanged, after which
 * emailLine, balanceText and balanceIsZero compute their results afresh, as no copy is kept.
 * Without an entitlement they fall back to fixed values.
 */
#include "app/Account/AccountFooterModel.h"

#include "app/Foundation/AppNotifications.h"

namespace kelvara {

AccountFooterModel::AccountFooterModel(QObject* parent) : QObject(parent) {}

void AccountFooterModel::setEntitlement(EntitlementState* entitlement) {
  if (entitlement == entitlement_) return;
  // The old object's connections go first, or it would keep raising displayChanged after being
  // replaced.
  disconnect(balanceConnection_);
  disconnect(emailConnection_);
  entitlement_ = entitlement;
  if (entitlement_) {
    balanceConnection_ = connect(entitlement_, &EntitlementState::balanceChanged, this, &AccountFooterModel::displayChanged);
    emailConnection_ = connect(entitlement_, &EntitlementState::emailChanged, this, &AccountFooterModel::displayChanged);
  }
  Q_EMIT entitlementChanged();
  // The new object may already hold other values, so the texts are announced without waiting for
  // its next change.
  Q_EMIT displayChanged();
}

void AccountFooterModel::setSignedIn(bool signedIn) {
  if (signedIn == signedIn_) return;
  signedIn_ = signedIn;
  Q_EMIT signedInChanged();
}

QString AccountFooterModel::emailLine() const {
  if (entitlement_ && entitlement_->hasEmail()) return entitlement_->emailText();
  return QStringLiteral("Signed in");
}

QString AccountFooterModel::balanceText() const {
  return QString::number(entitlement_ ? entitlement_->balance() : 0);
}

// Agrees with balanceText, which shows 0 when no entitlement is attached.
bool AccountFooterModel::balanceIsZero() const { return !entitlement_ || entitlement_->balance() == 0; }

void AccountFooterModel::openAccount() const {
  AppNotificationCenter::defaultCenter().post(app_notification::openSettings, static_cast<int>(SettingsTab::account));
}

void AccountFooterModel::openCredits() const {
  AppNotificationCenter::defaultCenter().post(app_notification::openSettings, static_cast<int>(SettingsTab::credits));
}

void AccountFooterModel::openSettings() const { AppNotificationCenter::defaultCenter().post(app_notification::openSettings); }

void AccountFooterModel::signIn() const { AppNotificationCenter::defaultCenter().post(app_notification::presentSignIn); }

}  // namespace kelvara
