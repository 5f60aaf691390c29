#pragma once
// The credits tab's pack table and the arithmetic behind each pack card: price per credit and
// the saving against the 100-credit pack.
//
// Prices are a map from product to the service's ProductPrice (minor units, the credit count the
// service sends with the price, a currency code). A pack without a usable entry (absent, or no
// credit count, or one below 1) has no per-credit price and no saving.
//
// The saving is computed in exact integers, so a pack that is exactly 25 % cheaper per credit
// shows 25, never the 24 that binary floating point would give; it is truncated toward zero
// (24.95 → 24) and none when below one whole percent. Pure; any thread.

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "MLEngine/Account/ProductPrice.h"

namespace kelvara {

using PriceTable = std::map<CreditProduct, ProductPrice>;

/// One pack card: its credit count (also its identity), the product it buys, its name and
/// whether it is the highlighted one.
struct CreditTier {
  std::int64_t id;
  CreditProduct product;
  const char* subtitle;  ///< translation key (context "CreditsSettings")
  bool featured;
};

/// The three packs, in the order shown.
const std::array<CreditTier, 3>& creditTiers();

/// A video length shown in "How credits work" and what one analysis of it costs.
struct CreditExample {
  const char* label;  ///< translation key (context "CreditsSettings")
  double seconds;
};
const std::array<CreditExample, 3>& creditExamples();

/// Price per credit in major units: unitAmount / 100 / credits of the product's entry.
std::optional<double> perCreditPrice(const PriceTable& prices, CreditProduct product);

/// The whole percentage by which the product is cheaper per credit than the 100-credit pack;
/// none when either price per credit is missing or the saving is below 1 %.
std::optional<std::int64_t> savingsPercent(const PriceTable& prices, CreditProduct product);

/// "$0.10 / credit" (two decimals, full stop, whatever the locale), with " · base rate" appended
/// when there is no saving; empty when there is no per-credit price. A currency other than US
/// dollars is written as its upper-case code ("EUR 0.10 / credit").
QString perCreditText(const PriceTable& prices, CreditProduct product);

/// "Save 24%", or empty when there is no saving.
QString savingsText(const PriceTable& prices, CreditProduct product);

/// The card's price: the entry's formatted price, or "—" when there is none.
QString priceText(const PriceTable& prices, CreditProduct product);

}  // namespace kelvara
