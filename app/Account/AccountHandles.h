#pragma once
// The account services a sign-in view model needs, as one copyable value that QML hands from
// the application container to a model it creates (`SignInCardModel { account:
// App.account }`). Every handle is shared and outlives the models given it.
//
// The account session makes the requests; its verification also tells whether the keyring kept
// the new session. onSignedIn, when set, runs on the GUI thread once after each successful
// sign-in made with these handles, also when the sheet that made it is gone by then (the
// container refreshes its signed-in flag); it takes no part in equality.

#include <QMetaType>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "ClientKit/AccountSession.h"
#include "app/Account/EntitlementState.h"

namespace kelvara {

struct AccountHandles {
  Q_GADGET
  QML_VALUE_TYPE(accountHandles)
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  std::shared_ptr<AccountSession> session;
  QPointer<EntitlementState> entitlement;
  std::function<void()> onSignedIn{};

  bool available() const { return session && entitlement; }
  bool operator==(const AccountHandles& other) const {
    return session == other.session && entitlement == other.entitlement;
  }
};

}  // namespace kelvara
