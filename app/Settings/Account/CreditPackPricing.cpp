/*
 * Holds the fixed table of credit packs and derives card texts from a price map. The per-credit
 * and savings calculations both go through one lookup that rejects entries without a usable credit
 * count, and the text functions turn their missing results into empty strings. The plain price
 * skips that lookup, so a pack can show a price without a price per credit.
 */
#include "app/Settings/Account/CreditPackPricing.h"

#include <QCoreApplication>

namespace kelvara {

namespace {

// The savings formula multiplies pairs of 64-bit values, whose products may not fit in 64 bits.
// The __extension__ keyword keeps pedantic builds quiet about the non-standard type.
__extension__ using Wide = __int128;

// The entry of a product with a usable credit count.
const ProductPrice* usableEntry(const PriceTable& prices, CreditProduct product) {
  // Callers may dereference credits and divide by it without checking again, because a non-null
  // result guarantees at least 1.
  const auto it = prices.find(product);
  if (it == prices.end() || !it->second.credits || *it->second.credits < 1) return nullptr;
  return &it->second;
}

}  // namespace

const std::array<CreditTier, 3>& creditTiers() {
  // QT_TRANSLATE_NOOP only marks the names for extraction; the table keeps the source text, and
  // whoever displays it must translate it.
  static const std::array<CreditTier, 3> tiers{{
      {100, CreditProduct::credits100, QT_TRANSLATE_NOOP("CreditsSettings", "Starter"), false},
      {400, CreditProduct::credits400, QT_TRANSLATE_NOOP("CreditsSettings", "Creator"), true},
      {1500, CreditProduct::credits1500, QT_TRANSLATE_NOOP("CreditsSettings", "Power creator"), false},
  }};
  return tiers;
}

const std::array<CreditExample, 3>& creditExamples() {
  static const std::array<CreditExample, 3> examples{{
      {QT_TRANSLATE_NOOP("CreditsSettings", "20 min"), 1200},
      {QT_TRANSLATE_NOOP("CreditsSettings", "1 hr"), 3600},
      {QT_TRANSLATE_NOOP("CreditsSettings", "2 hr"), 7200},
  }};
  return examples;
}

std::optional<double> perCreditPrice(const PriceTable& prices, CreditProduct product) {
  const ProductPrice* entry = usableEntry(prices, product);
  if (!entry) return std::nullopt;
  // An amount of 1000 for 100 credits gives 10.0 and then 0.1 per credit.
  return static_cast<double>(entry->unitAmount) / 100.0 / static_cast<double>(*entry->credits);
}

std::optional<std::int64_t> savingsPercent(const PriceTable& prices, CreditProduct product) {
  const ProductPrice* entry = usableEntry(prices, product);
  const ProductPrice* base = usableEntry(prices, CreditProduct::credits100);
  // A positive base amount and at least one credit keep the divisor below above zero.
  if (!entry || !base || base->unitAmount <= 0) return std::nullopt;
  // (1 − (u/c) / (ub/cb)) · 100 = 100 · (ub·c − u·cb) / (ub·c), in 128-bit integers.
  const Wide baseTimesCredits = static_cast<Wide>(base->unitAmount) * *entry->credits;
  const Wide entryTimesBaseCredits = static_cast<Wide>(entry->unitAmount) * *base->credits;
  // Multiplying by 100 before dividing keeps the whole percent. With a base of 1000 for 100
  // credits and a pack of 3000 for 400, this is 100 · (400000 − 300000) / 400000 = 25.
  const Wide percent = 100 * (baseTimesCredits - entryTimesBaseCredits) / baseTimesCredits;
  if (percent <= 0) return std::nullopt;
  return static_cast<std::int64_t>(percent);
}

QString perCreditText(const PriceTable& prices, CreditProduct product) {
  const auto price = perCreditPrice(prices, product);
  if (!price) return {};
  // The entry must exist once a per-credit price was found, so at() cannot throw.
  const QString currency = QString::fromStdString(prices.at(product).currency).toUpper();
  const QString amount = QString::number(*price, 'f', 2);
  QString text = currency == QLatin1String("USD") ? QStringLiteral("$%1 / credit").arg(amount)
                                                  : QStringLiteral("%1 %2 / credit").arg(currency, amount);
  // The 100-credit pack compared with itself saves 0, which counts as no saving, so it carries
  // this suffix.
  if (!savingsPercent(prices, product)) text += QStringLiteral(" · base rate");
  return text;
}

QString savingsText(const PriceTable& prices, CreditProduct product) {
  const auto percent = savingsPercent(prices, product);
  if (!percent) return {};
  // The final percent sign has no digit after it, so arg() leaves it as text.
  return QCoreApplication::translate("CreditsSettings", "Save %1%").arg(*percent);
}

QString priceText(const PriceTable& prices, CreditProduct product) {
  const auto it = prices.find(product);
  if (it == prices.end()) return QStringLiteral("—");
  return QString::fromStdString(it->second.formattedPrice());
}

}  // namespace kelvara
