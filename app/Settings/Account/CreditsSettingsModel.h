#pragma once
// QML `CreditsSettingsModel`: the settings panel's Credits tab — the balance with Refresh, the
// "How credits work" examples, the three credit packs with price, price per credit and saving,
// buying a pack in the browser, and the "Recent activity" section.
//
//   CreditsSettingsModel { id: model; services: App.accountTabServices }
//   Component.onCompleted: model.appeared()   // prices, then the activity
//
// Contract
// - GUI thread only; account calls run off it (AccountRequest.h) and come back queued.
// - Activity loads supersede each other: a superseded load's answer is dropped, so an older
//   answer never replaces a newer one.
// - Buy opens the checkout page in the default browser (QDesktopServices), and only a URL the
//   account service returned that is https — or plain http to a loopback address when the
//   service itself is reached over loopback http (the local stand-in) — and names no user or
//   password. Anything else is refused as a failed checkout. Several checkouts may run at once;
//   each pack shows its own progress until its own request ends.
// - Refresh and Buy run to their end when the model is destroyed meanwhile (the snapshot is
//   still applied, the browser still opened); only this model's state is then left alone.
// - Signing out clears the loaded activity, so a later sign-in never shows another account's
//   ledger.
// - Texts: the fixed texts under the "CreditsSettings" translation context; dates and times in the process's
//   locale and time zone unless set with setLocale / setTimeZone (tests).

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/Account/CreditTransaction.h"
#include "app/Settings/Account/AccountTabServices.h"

namespace kelvara {

class CreditsSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(kelvara::AccountTabServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
  Q_PROPERTY(qlonglong balance READ balance NOTIFY balanceChanged)
  Q_PROPERTY(bool balanceIsZero READ balanceIsZero NOTIFY balanceChanged)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
  Q_PROPERTY(QString refreshError READ refreshError NOTIFY refreshErrorChanged)
  /// [{label, credits}] for the three example lengths.
  Q_PROPERTY(QVariantList examples READ examples CONSTANT)
  /// [{id, product, subtitle, featured, price, perCredit, savings, purchasing}] per pack.
  Q_PROPERTY(QVariantList tiers READ tiers NOTIFY tiersChanged)
  Q_PROPERTY(QString priceError READ priceError NOTIFY priceErrorChanged)
  Q_PROPERTY(QString purchaseError READ purchaseError NOTIFY purchaseErrorChanged)

  Q_PROPERTY(bool activityExpanded READ activityExpanded NOTIFY activityChanged)
  Q_PROPERTY(bool showAllActivity READ showAllActivity NOTIFY activityChanged)
  /// What the expanded section shows: "signedOut", "error", "loading", "list" or "empty".
  Q_PROPERTY(QString activityArea READ activityArea NOTIFY activityChanged)
  Q_PROPERTY(QString activityError READ activityError NOTIFY activityChanged)
  /// "· Last 7 days −N credits", or "" when hidden.
  Q_PROPERTY(QString activitySummary READ activitySummary NOTIFY activityChanged)
  /// [{heading, rows: [{id, time, label, amount, positive}]}], the visible entries by day.
  Q_PROPERTY(QVariantList dayGroups READ dayGroups NOTIFY activityChanged)
  Q_PROPERTY(bool showMoreVisible READ showMoreVisible NOTIFY activityChanged)
  Q_PROPERTY(QString showMoreText READ showMoreText NOTIFY activityChanged)

 public:
  explicit CreditsSettingsModel(QObject* parent = nullptr);

  AccountTabServices* services() const { return services_; }
  void setServices(AccountTabServices* services);

  bool signedIn() const;
  qlonglong balance() const;
  bool balanceIsZero() const { return balance() == 0; }
  bool refreshing() const { return refreshing_; }
  QString refreshError() const { return refreshError_; }
  QVariantList examples() const;
  QVariantList tiers() const;
  QString priceError() const;
  QString purchaseError() const { return purchaseError_; }

  bool activityExpanded() const { return activityExpanded_; }
  bool showAllActivity() const { return showAllActivity_; }
  QString activityArea() const;
  QString activityError() const { return txError_; }
  QString activitySummary() const;
  QVariantList dayGroups() const;
  bool showMoreVisible() const { return transactions_.size() > 8; }
  QString showMoreText() const;

  const std::vector<CreditTransaction>& transactions() const { return transactions_; }
  bool txLoading() const { return txLoading_; }
  bool isPurchasing(CreditProduct product) const { return purchasing_.contains(static_cast<int>(product)); }
  /// The seven-day spend summary (none while signed out or without qualifying spends).
  std::optional<std::int64_t> lastSevenDaysSpend() const;

  /// ICU locale id for dates and times; empty = the process's locale.
  void setLocale(std::string locale);
  void setTimeZone(const QTimeZone& zone);

  /// The tab came on screen: loads the prices, then (once that load has ended) the activity.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void refreshBalance();
  /// Buy for the pack of that raw product ("CREDIT_PACK_400").
  Q_INVOKABLE void startCheckout(const QString& product);
  Q_INVOKABLE void loadTransactions();
  Q_INVOKABLE void toggleActivity();
  Q_INVOKABLE void toggleShowAll();

 Q_SIGNALS:
  void servicesChanged();
  void signedInChanged();
  void balanceChanged();
  void refreshingChanged();
  void refreshErrorChanged();
  void tiersChanged();
  void priceErrorChanged();
  void purchaseErrorChanged();
  void activityChanged();
  /// A checkout page was handed to the browser (tests and diagnostics; never the URL itself).
  void checkoutOpened();

 private:
  void setRefreshing(bool value);
  void setRefreshError(const QString& message);
  void setPurchaseError(const QString& message);
  void onSignedInChanged();

  QPointer<AccountTabServices> services_;
  QList<QMetaObject::Connection> connections_;
  bool refreshing_ = false;
  QString refreshError_;
  QSet<int> purchasing_;
  QString purchaseError_;
  std::vector<CreditTransaction> transactions_;
  bool txLoading_ = false;
  QString txError_;
  std::uint64_t txGeneration_ = 0;
  bool activityExpanded_ = false;
  bool showAllActivity_ = false;
  std::string locale_;
  std::optional<QTimeZone> zone_;
  QMetaObject::Connection pricesWait_;
};

/// Whether a checkout URL may be opened in the browser, given the account service's base URL.
bool isOpenableCheckoutURL(const QString& url, const QString& accountServiceBaseURL);

}  // namespace kelvara
