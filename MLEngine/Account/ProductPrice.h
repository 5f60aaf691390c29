#pragma once
// The purchasable credit packs and their prices, as the account service's price list gives them.
//
// ProductPrice JSON: {"product": "CREDIT_PACK_…", "credits": int (optional, null = absent),
// "unit_amount": int, "currency": str}; PricingCatalog JSON: {"products": [ProductPrice…]}.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Json/Json.h"

namespace kelvara {

/// A credit pack. Its raw value is also what a checkout request names as its "product".
enum class CreditProduct { credits100, credits400, credits1500 };

template <>
struct platform::RawEnumTraits<CreditProduct> {
  static constexpr std::array cases{
      std::pair{CreditProduct::credits100, std::string_view{"CREDIT_PACK_100"}},
      std::pair{CreditProduct::credits400, std::string_view{"CREDIT_PACK_400"}},
      std::pair{CreditProduct::credits1500, std::string_view{"CREDIT_PACK_1500"}},
  };
};

struct ProductPrice {
  CreditProduct product = CreditProduct::credits100;
  /// Credits in the pack, when the service says.
  std::optional<std::int64_t> credits;
  /// The price in hundredths of the currency (for every currency alike).
  std::int64_t unitAmount = 0;
  /// The currency code as the service sends it, in any letter case. Compared exactly.
  std::string currency;

  bool operator==(const ProductPrice&) const = default;

  /// The price as display text in the user's current locale (LC_ALL, else LC_MONETARY, else
  /// LANG; the C and POSIX locales read as English): currency style, with no fraction digits
  /// when the amount is whole and two otherwise, computed from the exact decimal amount (never
  /// through binary floating point).
  /// When the locale's formatter cannot format it (for example a code that is not three
  /// letters), "<CODE> <amount>" with the code upper-cased and no trailing zeros ("USD 12.5").
  std::string formattedPrice() const;

  platform::Json toJson() const;  ///< "credits" written only when present
  /// Strict: unknown "product" values, ill-typed members and fractional integers throw
  /// platform::JsonError.
  static ProductPrice fromJson(const platform::Json& j);
};

struct PricingCatalog {
  /// The packs on sale, in the service's order.
  std::vector<ProductPrice> products;

  bool operator==(const PricingCatalog&) const = default;

  platform::Json toJson() const;
  /// One bad price fails the whole catalog. Throws platform::JsonError.
  static PricingCatalog fromJson(const platform::Json& j);
};

}  // namespace kelvara
