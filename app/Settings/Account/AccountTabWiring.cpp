/*
 * Wires two source objects, the entitlement and the pricing state, to one AccountTabServices.
 * Values flow in through lambdas that re-read a source and push its fields on each change signal,
 * and two hooks carry requests back to the sources. Guarded pointers turn either direction into a
 * no-op once its source is destroyed.
 */
#include "app/Settings/Account/AccountTabWiring.h"

#include <QPointer>

namespace kelvara {

AccountTabServices* makeAccountTabServices(std::shared_ptr<AccountServiceClient> accountService,
                                           EntitlementState& entitlement, PricingState& pricing,
                                           AccountTabServices::Hooks hooks, QObject* parent) {
  QPointer<EntitlementState> state(&entitlement);
  QPointer<PricingState> prices(&pricing);
  // Both assignments must come before hooks is moved into the constructor below.
  hooks.applySnapshot = [state](const AccountSnapshot& snapshot) {
    if (state) state->applySnapshot(snapshot);
  };
  hooks.loadPrices = [prices] {
    if (prices) prices->loadPrices();
  };
  auto* services = new AccountTabServices(std::move(accountService), std::move(hooks), parent);

  const auto followEntitlement = [services, state] {
    if (!state) return;
    services->setEmail(state->emailText());
    services->setBalance(state->balance());
  };
  const auto followPricing = [services, prices] {
    if (!prices) return;
    services->setPrices(prices->prices());
    services->setPriceLoadError(prices->loadErrorText());
    services->setPricesLoading(prices->isLoading());
  };
  // Passing services as the context object ends each connection when it is destroyed, so the raw
  // pointer held by the lambda is not used afterwards.
  QObject::connect(&entitlement, &EntitlementState::emailChanged, services, followEntitlement);
  QObject::connect(&entitlement, &EntitlementState::balanceChanged, services, followEntitlement);
  QObject::connect(&pricing, &PricingState::pricesChanged, services, followPricing);
  QObject::connect(&pricing, &PricingState::loadErrorChanged, services, followPricing);
  QObject::connect(&pricing, &PricingState::isLoadingChanged, services, followPricing);
  // Signals report later changes only, so the first values are pushed by hand.
  followEntitlement();
  followPricing();
  return services;
}

}  // namespace kelvara
