/*
 * Builds the parsers that turn command-line text into typed values, each paired with the wording
 * shown when the text does not fit. Numeric types share one strict reader and add their own range
 * check on top. A rejected text gives an empty std::any instead of an exception, and an accepted
 * one holds exactly the type that the command later asks for.
 */
#include "tools/kelvara-tool/ValueType.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <type_traits>

#include "SharedModels/Identifiers.h"

namespace kelvara::tool {
namespace {

// Reads the text as one number or gives nothing. "12" passes; "12s" stops before the end, " 12"
// and "+12" fail at the first character, and a value too large for T comes back as an error code.
template <class T>
std::optional<T> wholeNumber(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars also accepts "inf" and "nan" for floating-point types; range checks such as v >=
    // 0 would let infinity through.
    if (!std::isfinite(value)) return std::nullopt;
    if (value == 0) value = 0;  // "-0" is zero
  }
  return value;
}

// Takes a plain function pointer, so only lambdas without captures fit; secondsBetween() captures
// its bounds and therefore builds its parser itself.
ValueType numberWhere(std::string form, bool (*accept)(double)) {
  return {std::move(form), [accept](const std::string& t) -> std::any {
            const auto value = wholeNumber<double>(t);
            if (!value || !accept(*value)) return {};
            return *value;
          }};
}

}  // namespace

ValueType text() {
  return {"a text", [](const std::string& t) -> std::any { return t; }};
}

ValueType nonEmptyText() {
  return {"a non-empty text", [](const std::string& t) -> std::any {
            if (t.empty()) return {};
            return t;
          }};
}

ValueType number() {
  return numberWhere("a number", [](double) { return true; });
}

ValueType seconds() {
  return numberWhere("a non-negative number of seconds", [](double v) { return v >= 0; });
}

ValueType positiveSeconds() {
  return numberWhere("a positive number of seconds", [](double v) { return v > 0; });
}

ValueType secondsBetween(double minimum, double maximum) {
  const auto text = [](double v) {
    std::string t = std::to_string(v);
    // to_string writes six decimals: 0.5 becomes "0.500000" and is cut to "0.5"; 60 becomes "60.",
    // then "60". The point stops the trimming, so zeros of the whole part survive.
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    return t;
  };
  return {"a number of seconds from " + text(minimum) + " to " + text(maximum),
          [minimum, maximum](const std::string& t) -> std::any {
            const auto value = wholeNumber<double>(t);
            if (!value || *value < minimum || *value > maximum) return {};
            return *value;
          }};
}

ValueType positiveNumber() {
  return numberWhere("a number above 0", [](double v) { return v > 0; });
}

ValueType integer(std::int64_t minimum) {
  return {minimum == 0 ? std::string("a whole number ≥ 0") : "a whole number ≥ " + std::to_string(minimum),
          [minimum](const std::string& t) -> std::any {
            const auto value = wholeNumber<std::int64_t>(t);
            if (!value || *value < minimum) return {};
            return *value;
          }};
}

ValueType uuid() {
  return {"a UUID of 8-4-4-4-12 hexadecimal digits", [](const std::string& t) -> std::any {
            const auto parsed = Uuid::parse(t);
            if (!parsed) return {};
            return parsed->uuidString();
          }};
}

std::string alternatives(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The last separator is " or ": three names read "a, b or c", two read "a or b", and one
    // stands alone.
    if (i > 0) out += i + 1 == values.size() ? " or " : ", ";
    out += values[i];
  }
  return out;
}

}  // namespace kelvara::tool
