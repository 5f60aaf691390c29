/*
 * Keeps the values shown by the tabs and forwards their requests through hooks. Setters store the
 * value before they signal, so a slot that reads the getter sees the new one. The actions change
 * no field here; their effects arrive later through the setters.
 */
#include "app/Settings/Account/AccountTabServices.h"

namespace kelvara {

AccountTabServices::AccountTabServices(std::shared_ptr<AccountServiceClient> accountService, Hooks hooks, QObject* parent)
    : QObject(parent), accountService_(std::move(accountService)), hooks_(std::move(hooks)) {}

void AccountTabServices::setSignedIn(bool signedIn) {
  if (signedIn_ == signedIn) return;
  signedIn_ = signedIn;
  Q_EMIT signedInChanged();
}

void AccountTabServices::setEmail(const QString& email) {
  if (email_ == email) return;
  email_ = email;
  Q_EMIT emailChanged();
}

void AccountTabServices::setBalance(std::int64_t balance) {
  if (balance_ == balance) return;
  balance_ = balance;
  Q_EMIT balanceChanged();
}

void AccountTabServices::setPrices(PriceTable prices) {
  // Comparing first matters because the move below empties the argument, and an equal table should
  // not make listeners recompute.
  if (prices_ == prices) return;
  prices_ = std::move(prices);
  Q_EMIT pricesChanged();
}

void AccountTabServices::setPriceLoadError(const QString& message) {
  if (priceLoadError_ == message) return;
  priceLoadError_ = message;
  Q_EMIT priceLoadErrorChanged();
}

void AccountTabServices::setPricesLoading(bool loading) {
  if (pricesLoading_ == loading) return;
  pricesLoading_ = loading;
  Q_EMIT pricesLoadingChanged();
}

void AccountTabServices::signOut() const {
  // Calling an empty std::function throws std::bad_function_call, so this and the other three
  // actions test their hook first.
  if (hooks_.signOut) hooks_.signOut();
}

void AccountTabServices::refreshSignInState() const {
  if (hooks_.refreshSignInState) hooks_.refreshSignInState();
}

void AccountTabServices::applySnapshot(const AccountSnapshot& snapshot) const {
  if (hooks_.applySnapshot) hooks_.applySnapshot(snapshot);
}

void AccountTabServices::loadPrices() const {
  if (hooks_.loadPrices) hooks_.loadPrices();
}

}  // namespace kelvara
