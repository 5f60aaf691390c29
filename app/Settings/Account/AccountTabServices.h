#pragma once
// What the account and credits tabs use of the application: the account client, the signed-in
// flag, the cached e-mail and balance, the pack prices, and the container's local sign-out and
// sign-in re-check. The application makes one per engine, keeps it in step with the container and
// hands it to the tabs' models (`services: App.accountTabServices`); the tabs never own
// it, and it outlives them.
//
// The state here is a mirror: the container (or the wiring of AccountTabWiring.h) pushes every
// change of its signed-in flag, the cached account state and the price table through the
// setters, and the tabs observe the signals. The actions are hooks into the container:
//   signOut            the local sign-out; returns at once, the flag turns off a moment later
//   refreshSignInState re-reads the stored session; the flag follows through setSignedIn
//   applySnapshot      a fresh account snapshot for the cached state
//   loadPrices         starts a price load unless prices are there or one runs (returns at once)
// A hook left empty does nothing.
//
// GUI thread only. Setters notify only on a real change.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <memory>

#include "MLEngine/Account/AccountSnapshot.h"
#include "app/Settings/Account/CreditPackPricing.h"

namespace kelvara {

class AccountServiceClient;

class AccountTabServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the application container")
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)

 public:
  struct Hooks {
    std::function<void()> signOut;
    std::function<void()> refreshSignInState;
    std::function<void(const AccountSnapshot&)> applySnapshot;
    std::function<void()> loadPrices;
  };

  AccountTabServices(std::shared_ptr<AccountServiceClient> accountService, Hooks hooks, QObject* parent = nullptr);

  const std::shared_ptr<AccountServiceClient>& accountService() const { return accountService_; }

  bool signedIn() const { return signedIn_; }
  const QString& email() const { return email_; }
  std::int64_t balance() const { return balance_; }
  const PriceTable& prices() const { return prices_; }
  const QString& priceLoadError() const { return priceLoadError_; }
  bool pricesLoading() const { return pricesLoading_; }

  void setSignedIn(bool signedIn);
  void setEmail(const QString& email);
  void setBalance(std::int64_t balance);
  void setPrices(PriceTable prices);
  void setPriceLoadError(const QString& message);
  void setPricesLoading(bool loading);

  void signOut() const;
  void refreshSignInState() const;
  void applySnapshot(const AccountSnapshot& snapshot) const;
  void loadPrices() const;

 Q_SIGNALS:
  void signedInChanged();
  void emailChanged();
  void balanceChanged();
  void pricesChanged();
  void priceLoadErrorChanged();
  void pricesLoadingChanged();

 private:
  const std::shared_ptr<AccountServiceClient> accountService_;
  const Hooks hooks_;
  bool signedIn_ = false;
  QString email_;
  std::int64_t balance_ = 0;
  PriceTable prices_;
  QString priceLoadError_;
  bool pricesLoading_ = false;
};

}  // namespace kelvara
