/*
 * Builds descriptions of JSON values and tests parsed values against them. The builder functions
 * nest into a tree of shapes, which check() walks together with the value, depth first, extending
 * the path text at each step down. The walk stops at the first mismatch, so a caller learns of one
 * problem at a time. The UUID test stands apart: no shape applies it, so a caller has to run it on
 * the string itself.
 */
#include "tools/cloud-standin/Validation.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace kelvara::standin::shape {

Shape string() { return Shape{Shape::Kind::string, {}, nullptr, nullptr, false}; }
Shape number() { return Shape{Shape::Kind::number, {}, nullptr, nullptr, false}; }
Shape integer() { return Shape{Shape::Kind::integer, {}, nullptr, nullptr, false}; }
Shape boolean() { return Shape{Shape::Kind::boolean, {}, nullptr, nullptr, false}; }
Shape oneOf(std::vector<std::string> values) { return Shape{Shape::Kind::enumeration, std::move(values), nullptr, nullptr, false}; }
Shape arrayOf(Shape element) {
  // The element sits behind a shared pointer because a Shape cannot contain itself by value;
  // copies of the array shape share this one const element.
  return Shape{Shape::Kind::array, {}, std::make_shared<const Shape>(std::move(element)), nullptr, false};
}
Shape object(std::vector<Field> fields, bool allowExtraKeys) {
  return Shape{Shape::Kind::object, {}, nullptr, std::make_shared<const std::vector<Field>>(std::move(fields)), allowExtraKeys};
}
Field required(std::string key, Shape shape) { return Field{std::move(key), std::move(shape), false}; }
Field optional(std::string key, Shape shape) { return Field{std::move(key), std::move(shape), true}; }

std::optional<std::string> check(const platform::Json& v, const Shape& s, const std::string& where) {
  using K = Shape::Kind;
  switch (s.kind) {
    case K::string:
      if (!v.is_string()) return where + ": expected a string";
      return std::nullopt;
    case K::number:
      if (!v.is_number()) return where + ": expected a number";
      return std::nullopt;
    case K::integer:
      // Unsigned values are tested first because one above the int64 maximum, such as
      // 9223372036854775808, would otherwise pass as an integer and not fit a signed read.
      if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          return where + ": integer out of range";
        return std::nullopt;
      }
      if (!v.is_number_integer()) return where + ": expected an integer";
      return std::nullopt;
    case K::boolean:
      if (!v.is_boolean()) return where + ": expected a boolean";
      return std::nullopt;
    case K::enumeration:
      if (!v.is_string()) return where + ": expected a string";
      if (std::find(s.values.begin(), s.values.end(), v.get<std::string>()) == s.values.end())
        return where + ": unknown value \"" + v.get<std::string>() + "\"";
      return std::nullopt;
    case K::array: {
      if (!v.is_array()) return where + ": expected an array";
      std::size_t i = 0;
      for (const auto& e : v) {
        // The index goes into the path, so a bad second element of "body.items" is reported at
        // "body.items[1]".
        if (auto err = check(e, *s.element, where + "[" + std::to_string(i++) + "]")) return err;
      }
      return std::nullopt;
    }
    case K::object: {
      if (!v.is_object()) return where + ": expected an object";
      for (const auto& f : *s.fields) {
        auto it = v.find(f.key);
        // An optional key may be absent or null, and its shape is then not consulted; for a
        // required key the message tells the two cases apart.
        if (it == v.end() || it->is_null()) {
          if (f.optional) continue;
          return where + "." + f.key + (it == v.end() ? ": missing" : ": null");
        }
        if (auto err = check(*it, f.shape, where + "." + f.key)) return err;
      }
      // Runs after the listed fields, so a misspelt required key is reported as missing, not as
      // unexpected.
      if (!s.allowExtraKeys) {
        for (auto it = v.begin(); it != v.end(); ++it) {
          const bool known = std::any_of(s.fields->begin(), s.fields->end(), [&](const Field& f) { return f.key == it.key(); });
          if (!known) return where + "." + it.key() + ": unexpected key";
        }
      }
      return std::nullopt;
    }
  }
  return where + ": unknown shape";
}

bool isUuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // With the length fixed at 36, hyphens at these four offsets leave groups of 8, 4, 4, 4 and 12
    // digits; version and variant digits are not examined.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace kelvara::standin::shape
