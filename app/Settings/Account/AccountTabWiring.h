#pragma once
// Builds the account tabs' services over the application's own cached account state and price
// table, kept in step with them for as long as all three live:
//
//   auto* services = makeAccountTabServices(accountService, entitlement, pricing,
//       {.signOut = [c] { c->signOut(); }, .refreshSignInState = [c] { c->refreshSignInState(); }},
//       container);
//   services->setSignedIn(container->isSignedIn());   // and on every change of the flag
//
// The mirror starts from the current e-mail, balance, prices, price error and loading flag and
// follows each change signal; applySnapshot and loadPrices go to `entitlement` and `pricing`
// (the hooks given for them are replaced). The signed-in flag is the caller's to push.
// GUI thread only; `entitlement` and `pricing` must outlive the returned object or be destroyed
// with it (a dead one is then simply no longer followed).

#include <QObject>
#include <memory>

#include "app/Account/EntitlementState.h"
#include "app/Account/PricingState.h"
#include "app/Settings/Account/AccountTabServices.h"

namespace kelvara {

AccountTabServices* makeAccountTabServices(std::shared_ptr<AccountServiceClient> accountService,
                                           EntitlementState& entitlement, PricingState& pricing,
                                           AccountTabServices::Hooks hooks, QObject* parent = nullptr);

}  // namespace kelvara
