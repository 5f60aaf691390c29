/*
 * Fetches the price catalogue on a worker and publishes it as a table with loading and error
 * state. loadPrices starts the request, and finished takes the result on the GUI thread and passes
 * it to setters that notify on a change. A failure crosses between the threads as an absent
 * catalogue, not as an exception.
 */
#include "app/Account/PricingState.h"

#include <exception>
#include <utility>

#include <QPointer>

#include "Platform/Json/RawEnum.h"
#include "Platform/Log/Log.h"
#include "app/Account/internal/LoggableError.h"

namespace kelvara {

namespace {

const platform::Logger& log() {
  static const platform::Logger logger("com.kelvaraworks", "PricingState");
  return logger;
}

}  // namespace

QString PricingState::loadFailedMessage() {
  return QStringLiteral("Couldn\u2019t load prices. Check your connection and try again.");
}

PricingState::PricingState(std::shared_ptr<AccountServiceClient> accountService, QObject* parent)
    : QObject(parent), accountService_(std::move(accountService)) {}

QVariantMap PricingState::pricesForDisplay() const {
  QVariantMap out;
  for (const auto& [product, price] : prices_) {
    QVariantMap entry;
    // The key is left out rather than set to 0, so an unknown amount can be told from a real one.
    if (price.credits) entry.insert(QStringLiteral("credits"), static_cast<qlonglong>(*price.credits));
    entry.insert(QStringLiteral("unitAmount"), static_cast<qlonglong>(price.unitAmount));
    entry.insert(QStringLiteral("currency"), QString::fromStdString(price.currency));
    entry.insert(QStringLiteral("formattedPrice"), QString::fromStdString(price.formattedPrice()));
    out.insert(QString::fromUtf8(platform::toRaw(product).data(), static_cast<qsizetype>(platform::toRaw(product).size())), entry);
  }
  return out;
}

void PricingState::loadPrices() {
  if (!prices_.empty() || isLoading_) return;
  // Raised before the work is queued, so a second call made meanwhile returns at the guard above.
  setLoading(true);
  setLoadError(std::nullopt);
  loads_.run(
      [service = accountService_] {
        // Stays absent when pricing() throws; the exception is logged and ends on the worker.
        std::optional<PricingCatalog> catalog;
        try {
          catalog = service->pricing();
        } catch (...) {
          log().error("pricing load failed: %{public}s", detail::loggableDescription(std::current_exception()));
        }
        return catalog;
      },
      [this](std::optional<PricingCatalog> catalog) { finished(std::move(catalog)); });
}

void PricingState::finished(std::optional<PricingCatalog> catalog) {
  if (catalog) {
    PriceTable table;
    // insert_or_assign overwrites an earlier entry for the same product, where insert would keep
    // the first.
    for (const auto& price : catalog->products) table.insert_or_assign(price.product, price);
    setPrices(std::move(table));
    setLoadError(std::nullopt);
  } else {
    setLoadError(loadFailedMessage());
  }
  // Lowered last, so whoever reacts to isLoadingChanged already finds the new prices or the error.
  setLoading(false);
}

void PricingState::setPrices(PriceTable prices) {
  // An empty catalogue equals the initial empty table, so it raises no pricesChanged and ends the
  // load without an error.
  if (prices == prices_) return;
  prices_ = std::move(prices);
  Q_EMIT pricesChanged();
}

void PricingState::setLoadError(std::optional<QString> error) {
  if (error == loadError_) return;
  loadError_ = std::move(error);
  Q_EMIT loadErrorChanged();
}

void PricingState::setLoading(bool loading) {
  if (loading == isLoading_) return;
  isLoading_ = loading;
  Q_EMIT isLoadingChanged();
}

}  // namespace kelvara
