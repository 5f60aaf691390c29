#pragma once
// The prices of the credit packs as the account service quotes them, with a loading flag and a
// text to show after a failed load. The container owns one instance for the run; the first
// screen that needs prices calls loadPrices().
//
// Prices are fetched at most once per run: once a non-empty table has arrived, loadPrices()
// does nothing; while a load runs it does nothing either (two screens asking at once make one
// request). An empty catalogue or a failure lets the next call load again. A product the
// catalogue lists twice keeps its last entry.
//
// Each property notifies only on a real change. A failed load sets loadError to the fixed text
// below and is logged at error level under "com.kelvaraworks" / "PricingState" with the kind of
// failure and the status, never the service's answer.
//
// Threads: create and use on the GUI thread. The request runs on a worker and its result comes
// back through the event loop; an object destroyed meanwhile drops it.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

#include "MLEngine/Account/AccountServiceClient.h"
#include "app/Foundation/BackgroundWork.h"
#include "MLEngine/Account/ProductPrice.h"

namespace kelvara {

class PricingState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The price table is owned by the application container")
  /// Raw product ("CREDIT_PACK_100") → {"credits" (absent when unknown), "unitAmount",
  /// "currency", "formattedPrice"}.
  Q_PROPERTY(QVariantMap prices READ pricesForDisplay NOTIFY pricesChanged)
  /// "" when absent (hasLoadError tells them apart).
  Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)
  Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY loadErrorChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

 public:
  using PriceTable = std::map<CreditProduct, ProductPrice>;

  /// The text shown after a failed load.
  static QString loadFailedMessage();

  /// accountService: shared, never null, never replaced.
  explicit PricingState(std::shared_ptr<AccountServiceClient> accountService, QObject* parent = nullptr);

  const PriceTable& prices() const { return prices_; }
  const std::optional<QString>& loadError() const { return loadError_; }
  bool isLoading() const { return isLoading_; }
  const std::shared_ptr<AccountServiceClient>& accountService() const { return accountService_; }

  QVariantMap pricesForDisplay() const;
  QString loadErrorText() const { return loadError_.value_or(QString()); }
  bool hasLoadError() const { return loadError_.has_value(); }

  /// Starts a load unless prices are there or a load runs; returns at once.
  Q_INVOKABLE void loadPrices();

 Q_SIGNALS:
  void pricesChanged();
  void loadErrorChanged();
  void isLoadingChanged();

 private:
  void finished(std::optional<PricingCatalog> catalog);
  void setPrices(PriceTable prices);
  void setLoadError(std::optional<QString> error);
  void setLoading(bool loading);

  const std::shared_ptr<AccountServiceClient> accountService_;
  BackgroundWork loads_;
  PriceTable prices_;
  std::optional<QString> loadError_;
  bool isLoading_ = false;
};

}  // namespace kelvara
