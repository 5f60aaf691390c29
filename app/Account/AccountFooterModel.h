#pragma once
// The sidebar's account footer: what it shows of the cached account state and the requests it
// sends. It only reads the state and posts app-wide notifications; it opens nothing itself.
//
// Signed in: the e-mail line (or "Signed in" without an address), the balance (warning colour
// at exactly 0), and the Account / Credits / General tabs of the settings through
// "openSettings". Signed out: "presentSignIn".
//
// Threads: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/Account/EntitlementState.h"

namespace kelvara {

class AccountFooterModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::EntitlementState* entitlement READ entitlement WRITE setEntitlement NOTIFY entitlementChanged)
  Q_PROPERTY(bool isSignedIn READ isSignedIn WRITE setSignedIn NOTIFY signedInChanged)
  Q_PROPERTY(QString emailLine READ emailLine NOTIFY displayChanged)
  Q_PROPERTY(QString balanceText READ balanceText NOTIFY displayChanged)
  Q_PROPERTY(bool balanceIsZero READ balanceIsZero NOTIFY displayChanged)

 public:
  explicit AccountFooterModel(QObject* parent = nullptr);

  EntitlementState* entitlement() const { return entitlement_; }
  void setEntitlement(EntitlementState* entitlement);
  bool isSignedIn() const { return signedIn_; }
  void setSignedIn(bool signedIn);

  QString emailLine() const;
  QString balanceText() const;
  bool balanceIsZero() const;

  Q_INVOKABLE void openAccount() const;
  Q_INVOKABLE void openCredits() const;
  Q_INVOKABLE void openSettings() const;
  Q_INVOKABLE void signIn() const;

 Q_SIGNALS:
  void entitlementChanged();
  void signedInChanged();
  void displayChanged();

 private:
  QPointer<EntitlementState> entitlement_;
  QMetaObject::Connection balanceConnection_;
  QMetaObject::Connection emailConnection_;
  bool signedIn_ = false;
};

}  // namespace kelvara
