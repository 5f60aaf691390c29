#pragma once
// The type of one command-line value: the form a person reads in help and error messages
// ("a non-negative number of seconds") and the parser that turns the text into the value the
// command receives (held in a std::any of the documented C++ type).
//
// Numbers are read whole: no blanks, no "+", nothing after the digits, finite. "-0" is 0.

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Json/RawEnum.h"

namespace kelvara::tool {

struct ValueType {
  /// How the value must look, completing "expects …": "a non-negative number of seconds".
  std::string form;
  /// The value, or an empty std::any when the text does not have the form.
  std::function<std::any(const std::string& text)> parse;
};

/// Any text, as std::string.
ValueType text();
/// Any text except the empty one, as std::string.
ValueType nonEmptyText();
/// A finite number, as double.
ValueType number();
/// A finite number ≥ 0, as double.
ValueType seconds();
/// A finite number > 0, as double.
ValueType positiveSeconds();
/// A finite number of seconds in [minimum, maximum], as double.
ValueType secondsBetween(double minimum, double maximum);
/// A finite number > 0 (a factor), as double.
ValueType positiveNumber();
/// A whole number ≥ minimum, as std::int64_t.
ValueType integer(std::int64_t minimum);
/// A UUID in the 8-4-4-4-12 form, hex digits of either case, as its upper-case std::string.
ValueType uuid();

/// The names of `values`, joined with ", " and a final " or ".
std::string alternatives(const std::vector<std::string>& values);

/// One of the raw texts of E (case-sensitive), as E.
template <RawEnum E>
ValueType choice() {
  std::vector<std::string> names;
  for (const E value : allCases<E>()) names.emplace_back(toRaw(value));
  return {"one of " + alternatives(names), [](const std::string& t) -> std::any {
            if (const auto value = fromRaw<E>(t)) return *value;
            return {};
          }};
}

}  // namespace kelvara::tool
