/*
 * Backs the credits tab by joining values read from AccountTabServices with its own state: running
 * checkouts, loaded transactions, error texts and view toggles. List and summary getters compute
 * their answer on every read, so each change of state must be followed by the matching signal or
 * the view goes stale. Account calls go through runAccountRequest, and their handlers hold guarded
 * pointers: outside effects come first, then a check that the model still exists, then changes to
 * the model. Transaction loads are numbered so that only the latest one may store its answer.
 */
#include "app/Settings/Account/CreditsSettingsModel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHostAddress>
#include <QUrl>
#include <QVariantMap>

#include "MLEngine/Account/AccountServiceClient.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Library/CreditPricing.h"
#include "app/Settings/Account/AccountDateText.h"
#include "app/Settings/Account/AccountErrorText.h"
#include "app/Settings/Account/AccountRequest.h"
#include "app/Settings/Account/CreditActivity.h"

namespace kelvara {

namespace {

const platform::Logger& logger() {
  static const platform::Logger log("com.kelvaraworks", "CreditsSettings");
  return log;
}

QString localized(const char* text) { return QCoreApplication::translate("CreditsSettings", text); }

// QHostAddress parses literal addresses only and stays null for host names, so any name other than
// localhost is refused without a DNS lookup.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

bool isOpenableCheckoutURL(const QString& text, const QString& accountServiceBaseURL) {
  const QUrl url(text, QUrl::StrictMode);
  // Strict parsing rejects malformed text instead of repairing it. A URL without a host, or with a
  // user part before the host, is refused whatever its scheme.
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  if (url.scheme() != QLatin1String("http") || !isLoopbackHost(url.host())) return false;
  const QUrl base(accountServiceBaseURL, QUrl::StrictMode);
  return base.isValid() && base.scheme() == QLatin1String("http") && isLoopbackHost(base.host());
}

CreditsSettingsModel::CreditsSettingsModel(QObject* parent) : QObject(parent) {}

void CreditsSettingsModel::setServices(AccountTabServices* services) {
  if (services_ == services) return;
  // The old object may live on, so its connections are dropped first; otherwise its signals would
  // keep reaching this model.
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  services_ = services;
  if (services_) {
    connections_ << connect(services_, &AccountTabServices::signedInChanged, this, &CreditsSettingsModel::onSignedInChanged);
    connections_ << connect(services_, &AccountTabServices::balanceChanged, this, &CreditsSettingsModel::balanceChanged);
    connections_ << connect(services_, &AccountTabServices::pricesChanged, this, &CreditsSettingsModel::tiersChanged);
    connections_ << connect(services_, &AccountTabServices::priceLoadErrorChanged, this,
                            &CreditsSettingsModel::priceErrorChanged);
  }
  // The getters read through services_, so swapping it can change all of these values at once,
  // even though the new object has emitted nothing.
  Q_EMIT servicesChanged();
  Q_EMIT signedInChanged();
  Q_EMIT balanceChanged();
  Q_EMIT tiersChanged();
  Q_EMIT priceErrorChanged();
  Q_EMIT activityChanged();
}

void CreditsSettingsModel::onSignedInChanged() {
  if (!signedIn() && !transactions_.empty()) {
    ++txGeneration_;
    transactions_.clear();
    txLoading_ = false;
  }
  Q_EMIT signedInChanged();
  Q_EMIT tiersChanged();
  Q_EMIT activityChanged();
}

bool CreditsSettingsModel::signedIn() const { return services_ && services_->signedIn(); }

qlonglong CreditsSettingsModel::balance() const { return services_ ? static_cast<qlonglong>(services_->balance()) : 0; }

QVariantList CreditsSettingsModel::examples() const {
  QVariantList out;
  // Only the length is fixed in the table; the credit figure comes from CreditPricing, so a change
  // of rate there shows up here without an edit.
  for (const auto& example : creditExamples()) {
    out.push_back(QVariantMap{{QStringLiteral("label"), localized(example.label)},
                              {QStringLiteral("credits"), static_cast<qlonglong>(CreditPricing::credits(example.seconds))}});
  }
  return out;
}

QVariantList CreditsSettingsModel::tiers() const {
  // Stands in while no services are set: the three packs are still listed, with "—" as price and
  // empty per-credit and savings texts.
  static const PriceTable none;
  const PriceTable& prices = services_ ? services_->prices() : none;
  QVariantList out;
  for (const auto& tier : creditTiers()) {
    out.push_back(QVariantMap{
        {QStringLiteral("id"), static_cast<qlonglong>(tier.id)},
        {QStringLiteral("product"), QString::fromUtf8(platform::toRaw(tier.product).data(), static_cast<qsizetype>(platform::toRaw(tier.product).size()))},
        {QStringLiteral("subtitle"), localized(tier.subtitle)},
        {QStringLiteral("featured"), tier.featured},
        {QStringLiteral("price"), priceText(prices, tier.product)},
        {QStringLiteral("perCredit"), perCreditText(prices, tier.product)},
        {QStringLiteral("savings"), savingsText(prices, tier.product)},
        {QStringLiteral("purchasing"), isPurchasing(tier.product)},
    });
  }
  return out;
}

QString CreditsSettingsModel::priceError() const { return services_ ? services_->priceLoadError() : QString(); }

void CreditsSettingsModel::setRefreshing(bool value) {
  if (refreshing_ == value) return;
  refreshing_ = value;
  Q_EMIT refreshingChanged();
}

void CreditsSettingsModel::setRefreshError(const QString& message) {
  // Equal text raises no signal, so clearing an error that is already empty causes no update.
  if (refreshError_ == message) return;
  refreshError_ = message;
  Q_EMIT refreshErrorChanged();
}

void CreditsSettingsModel::setPurchaseError(const QString& message) {
  if (purchaseError_ == message) return;
  purchaseError_ = message;
  Q_EMIT purchaseErrorChanged();
}

void CreditsSettingsModel::setLocale(std::string locale) {
  locale_ = std::move(locale);
  Q_EMIT activityChanged();
}

void CreditsSettingsModel::setTimeZone(const QTimeZone& zone) {
  // The zone decides the day groups and the seven-day cutoff as well as the times shown, and all
  // of them are announced by this one signal.
  zone_ = zone;
  Q_EMIT activityChanged();
}

void CreditsSettingsModel::appeared() {
  if (!services_) return;
  // Drops a wait left by an earlier call, so showing the tab repeatedly during one price load does
  // not start several activity loads when it ends.
  disconnect(pricesWait_);
  services_->loadPrices();
  // Checked after loadPrices(), because a load that is no longer running at this point may never
  // send the change signal awaited below.
  if (!services_->pricesLoading()) {
    loadTransactions();
    return;
  }
  // The activity follows once the running price load has ended, whatever its outcome.
  pricesWait_ = connect(services_, &AccountTabServices::pricesLoadingChanged, this, [this] {
    // The signal tells of a change in either direction, so the wait goes on while a load is still
    // running.
    if (services_ && services_->pricesLoading()) return;
    // Makes the wait one-shot; later price loads do not reload the activity.
    disconnect(pricesWait_);
    loadTransactions();
  });
}

void CreditsSettingsModel::refreshBalance() {
  // A second call during a running refresh is ignored, not queued.
  if (!services_ || refreshing_) return;
  auto client = services_->accountService();
  if (!client) return;
  setRefreshing(true);
  setRefreshError({});
  runAccountRequest<AccountSnapshot>(
      [client] { return client->account(); },
      [self = QPointer(this), services = services_](platform::Result<AccountSnapshot> result) {
        if (result.ok()) {
          if (services) services->applySnapshot(result.get());
        } else if (isNotSignedIn(result.error())) {
          if (services) services->refreshSignInState();
        } else {
          logger().error("fetchAccount refresh failed: %{public}s", platform::localizedDescription(result.error()));
        }
        // What follows touches the model only, so the snapshot above is applied even when the tab
        // has been closed.
        if (!self) return;
        if (result.ok()) {
          // The activity is reloaded after every successful refresh; the spinner stops once
          // the reload has been started.
          self->loadTransactions();
        } else if (!isNotSignedIn(result.error())) {
          self->setRefreshError(accountErrorMessage(result.error(), localized("Couldn’t refresh your balance.")));
        }
        self->setRefreshing(false);
      });
}

void CreditsSettingsModel::startCheckout(const QString& productText) {
  const auto product = platform::fromRaw<CreditProduct>(productText.toStdString());
  // An unknown product text or a pack whose checkout is already running is ignored silently; other
  // packs are not blocked.
  if (!product || !services_ || isPurchasing(*product)) return;
  auto client = services_->accountService();
  if (!client) return;
  // Marked before the request starts so that a second click is refused at once. The handler must
  // remove the mark on success and failure alike, or the pack would stay busy.
  purchasing_.insert(static_cast<int>(*product));
  // The error text is shared by all packs, so starting any checkout clears the message left by
  // another.
  setPurchaseError({});
  Q_EMIT tiersChanged();
  // Read now so that the handler checks the returned address against the service this request was
  // sent to.
  const QString baseURL = QString::fromStdString(client->baseURL());
  runAccountRequest<std::string>(
      [client, p = *product] { return client->checkout(p); },
      [self = QPointer(this), p = *product, baseURL](platform::Result<std::string> result) {
        std::exception_ptr failure = result.error();
        if (result.ok()) {
          const QString url = QString::fromStdString(result.get());
          if (isOpenableCheckoutURL(url, baseURL)) {
            QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
            if (self) Q_EMIT self->checkoutOpened();
          } else {
            // A refused address joins the ordinary failure path below, and the error text names
            // the problem without including the address.
            failure = std::make_exception_ptr(AccountServiceError::decoding("checkout: invalid URL in response"));
          }
        }
        if (failure) logger().error("checkoutSession failed: %{public}s", platform::localizedDescription(failure));
        if (!self) return;
        if (failure) self->setPurchaseError(accountErrorMessage(failure, localized("Couldn’t open checkout. Try again.")));
        self->purchasing_.remove(static_cast<int>(p));
        Q_EMIT self->tiersChanged();
      });
}

void CreditsSettingsModel::loadTransactions() {
  if (!signedIn()) return;
  auto client = services_->accountService();
  if (!client) return;
  // Each load takes the next number and its handler compares it on return. If load 1 answers after
  // load 2 has started, 1 no longer equals 2 and the answer is dropped.
  const std::uint64_t generation = ++txGeneration_;
  txLoading_ = true;
  // The previous entries stay in place while loading, so a reload keeps the list visible instead
  // of blanking it.
  txError_.clear();
  Q_EMIT activityChanged();
  runAccountRequest<std::vector<CreditTransaction>>(
      [client] { return client->transactions(activityLoadLimit); },
      [self = QPointer(this), services = services_, generation](platform::Result<std::vector<CreditTransaction>> result) {
        // Handled before the generation check, so even a superseded answer can reveal that the
        // session has ended.
        if (!result.ok() && isNotSignedIn(result.error())) {
          if (services) services->refreshSignInState();
        } else if (!result.ok()) {
          logger().error("recentTransactions failed: %{public}s", platform::localizedDescription(result.error()));
        }
        // A superseded answer must also leave txLoading_ alone, since the newer load is still
        // running and will clear it.
        if (!self || generation != self->txGeneration_) return;
        if (result.ok()) {
          self->transactions_ = std::move(result).get();
        } else if (!isNotSignedIn(result.error())) {
          // A failed load keeps the earlier entries, but activityArea() puts the error ahead of
          // them until the next load clears it.
          self->txError_ = accountErrorMessage(result.error(), localized("Couldn’t load activity."));
        }
        self->txLoading_ = false;
        Q_EMIT self->activityChanged();
      });
}

void CreditsSettingsModel::toggleActivity() {
  activityExpanded_ = !activityExpanded_;
  Q_EMIT activityChanged();
}

void CreditsSettingsModel::toggleShowAll() {
  showAllActivity_ = !showAllActivity_;
  Q_EMIT activityChanged();
}

// The order of the tests sets the priority. Loading counts only while there are no entries, so a
// first load shows "loading" and a reload stays on "list".
QString CreditsSettingsModel::activityArea() const {
  if (!signedIn()) return QStringLiteral("signedOut");
  if (!txError_.isEmpty()) return QStringLiteral("error");
  if (txLoading_ && transactions_.empty()) return QStringLiteral("loading");
  if (!transactions_.empty()) return QStringLiteral("list");
  return QStringLiteral("empty");
}

std::optional<std::int64_t> CreditsSettingsModel::lastSevenDaysSpend() const {
  if (!signedIn()) return std::nullopt;
  // The namespace is needed because this member hides the free function of the same name. The sum
  // covers all loaded entries, including those a collapsed list leaves out.
  return kelvara::lastSevenDaysSpend(transactions_, Date::now(), zone_.value_or(QTimeZone::systemTimeZone()));
}

QString CreditsSettingsModel::activitySummary() const { return lastSevenDaysText(lastSevenDaysSpend()); }

QVariantList CreditsSettingsModel::dayGroups() const {
  const QTimeZone zone = zone_.value_or(QTimeZone::systemTimeZone());
  // Taken once in the same zone as the groups, so every heading is compared with the same day.
  const QDate today = calendarDay(Date::now(), zone);
  QVariantList out;
  // Trimming happens before grouping, so a collapsed list can end partway through a day: with five
  // entries today and six yesterday, yesterday shows three.
  for (const auto& group : groupedByDay(visibleActivity(transactions_, showAllActivity_), zone)) {
    QVariantList rows;
    for (const auto& tx : group.items) {
      rows.push_back(QVariantMap{
          {QStringLiteral("id"), QString::fromStdString(tx.id)},
          {QStringLiteral("time"), shortTimeText(tx.createdAt, zone, locale_)},
          {QStringLiteral("label"), reasonLabel(tx.reason)},
          {QStringLiteral("amount"), signedAmountText(tx.delta)},
          {QStringLiteral("positive"), tx.delta > 0},
      });
    }
    out.push_back(QVariantMap{{QStringLiteral("heading"), dayHeadingText(group.day, today, locale_)},
                              {QStringLiteral("rows"), rows}});
  }
  return out;
}

QString CreditsSettingsModel::showMoreText() const { return showAllActivity_ ? localized("Show less") : localized("Show more"); }

}  // namespace kelvara
