/*
 * Formats pack prices for display and converts the price list to and from JSON. formattedPrice()
 * turns the hundredths into an exact decimal string, then lets ICU lay it out for the locale found
 * in the environment. Where the code or ICU fails, it falls back to code and amount.
 */
#include "MLEngine/Account/ProductPrice.h"

#include <unicode/currunit.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <string_view>

namespace kelvara {
namespace {

// The locale that governs money formatting for this user, as the C library would choose it.
icu::Locale currentLocale() {
  // The first variable that is set and not empty decides, so LC_ALL overrides the other two.
  for (const char* name : {"LC_ALL", "LC_MONETARY", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view text(value);
    // No locale chosen: plain English. (ICU's en_US_POSIX writes a programmer's "$ 9.99".)
    if (text == "C" || text == "POSIX" || text.starts_with("C.")) return icu::Locale("en");
    // "de_DE.UTF-8@euro" → "de_DE": ICU wants neither the code set nor the modifier.
    text = text.substr(0, text.find_first_of(".@"));
    return icu::Locale(std::string(text).c_str());
  }
  return icu::Locale::getDefault();
}

// The exact amount of `hundredths` in plain decimal notation without trailing zeros.
std::string decimalAmount(std::int64_t hundredths) {
  const bool negative = hundredths < 0;
  // Negating as unsigned is defined even for the smallest int64, whose positive counterpart does
  // not fit the signed type.
  const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 100);
  const auto cents = magnitude % 100;
  // 1200 gives "12", 1250 gives "12.5", 1205 gives "12.05" and -5 gives "-0.05".
  if (cents != 0) {
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
  }
  return text;
}

bool isThreeLetterCode(std::string_view code) {
  if (code.size() != 3) return false;
  for (char c : code) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace

std::string ProductPrice::formattedPrice() const {
  std::string code;
  // The root locale keeps upper-casing independent of the user's language; Turkish rules would
  // turn "i" into a dotted capital and spoil the code.
  icu::UnicodeString::fromUTF8(currency).toUpper(icu::Locale::getRoot()).toUTF8String(code);
  const std::string amount = decimalAmount(unitAmount);

  if (isThreeLetterCode(code)) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit unit(icu::StringPiece(code), status);
    if (U_SUCCESS(status)) {
      using icu::number::Precision;
      const auto formatter = icu::number::NumberFormatter::withLocale(currentLocale())
                                 .unit(unit)
                                 .precision(unitAmount % 100 == 0 ? Precision::fixedFraction(0) : Precision::fixedFraction(2));
      const auto formatted = formatter.formatDecimal(icu::StringPiece(amount), status);
      std::string text;
      if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(text);
      // One status runs through the ICU steps, so a failure in any of them lands in the fallback
      // below.
      if (U_SUCCESS(status) && !text.empty()) return text;
    }
  }
  return code + " " + amount;
}

platform::Json ProductPrice::toJson() const {
  platform::Json j{{"product", platform::json::from(product)}, {"unit_amount", unitAmount}, {"currency", currency}};
  // Without a credit count the key is left out, which fromJson() reads back as absent.
  platform::json::setOptional(j, "credits", credits);
  return j;
}

ProductPrice ProductPrice::fromJson(const platform::Json& j) {
  return ProductPrice{platform::json::require<CreditProduct>(j, "product"),
                      platform::json::optional<std::int64_t>(j, "credits"),
                      platform::json::require<std::int64_t>(j, "unit_amount"),
                      platform::json::require<std::string>(j, "currency")};
}

platform::Json PricingCatalog::toJson() const { return platform::Json{{"products", platform::json::from(products)}}; }

PricingCatalog PricingCatalog::fromJson(const platform::Json& j) {
  return PricingCatalog{platform::json::require<std::vector<ProductPrice>>(j, "products")};
}

}  // namespace kelvara
