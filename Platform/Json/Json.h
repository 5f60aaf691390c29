#pragma once
// Strict JSON reading and safe writing over nlohmann::json.
//
// nlohmann is lenient where our stored formats are strict: it truncates 3.7 to 3 when asked for
// an integer, writes NaN as null and defaults missing keys. Everything here refuses instead and
// throws JsonError with the offending key. Objects keep their keys sorted (std::map order), so
// write() always produces sorted keys.
//
// Conventions for a type T that has a JSON form:
//   Json toJson() const;                 // writing
//   static T fromJson(const Json& j);    // strict reading; throws JsonError
// Enumerations use RawEnumTraits (RawEnum.h) and read/write their raw text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Errors/Errors.h"
#include "Platform/Json/RawEnum.h"

namespace kelvara::platform {

using Json = nlohmann::json;

/// Any failure to read or write JSON: syntax, type, missing key, unknown enum text, NaN. The
/// message is written as the decoder's description ("missing key 'x'"), so it is also the
/// localized description.
class JsonError : public DescribedError {
 public:
  using DescribedError::DescribedError;
};

namespace json {

/// Deepest nesting of arrays and objects that parse() accepts. Far beyond anything this system
/// writes or reads (its documents nest a few levels), and shallow enough that the recursive
/// operations on a parsed value (copying, comparing, writing) stay well within a thread's stack.
inline constexpr std::size_t maxNestingDepth = 128;

/// Parses text. Throws JsonError on bad syntax, trailing garbage, ill-formed UTF-8, or arrays
/// and objects nested more than maxNestingDepth levels deep (refused before any value is built).
Json parse(std::string_view text);

/// Serialises. pretty = two-space indentation. Keys are sorted. Throws JsonError when the value
/// holds NaN or an infinity, or a string that is not valid UTF-8.
std::string write(const Json& value, bool pretty = false);

/// True when the value (recursively) holds only finite numbers.
bool allNumbersFinite(const Json& value);

template <class T>
T as(const Json& value, std::string_view what = "value");

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
template <class U>
struct IsStringMap<std::map<std::string, U>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};

[[noreturn]] void fail(std::string_view what, std::string_view problem);
std::string_view typeName(const Json& value);

template <class I>
I asInteger(const Json& v, std::string_view what) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    const auto n = v.get<std::int64_t>();
    if constexpr (std::is_signed_v<I>) {
      if (n < std::numeric_limits<I>::min() || n > std::numeric_limits<I>::max()) fail(what, "integer out of range");
    } else {
      if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<I>::max()) fail(what, "integer out of range");
    }
    return static_cast<I>(n);
  }
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) fail(what, "integer out of range");
    return static_cast<I>(n);
  }
  if (v.is_number_float()) {
    // An integral float (3.0) is accepted as the integer it names; 3.5 is not an integer.
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) fail(what, "expected an integer, found a fractional number");
    // The bounds are powers of two (exact doubles): the maximum itself is accepted, while for
    // 64-bit types a maximum rounded up to 2^63 or 2^64 is not.
    if (d < static_cast<double>(std::numeric_limits<I>::min()) || d >= std::ldexp(1.0, std::numeric_limits<I>::digits))
      fail(what, "integer out of range");
    return static_cast<I>(d);
  }
  fail(what, std::string("expected an integer, found ") + std::string(typeName(v)));
}

}  // namespace detail

/// Converts one JSON value to T strictly. `what` names the value in error messages.
template <class T>
T as(const Json& value, std::string_view what) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) detail::fail(what, std::string("expected a boolean, found ") + std::string(detail::typeName(value)));
    return value.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    return detail::asInteger<T>(value, what);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!value.is_number()) detail::fail(what, std::string("expected a number, found ") + std::string(detail::typeName(value)));
    const double d = value.get<double>();
    if constexpr (std::is_same_v<T, float>) {
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) detail::fail(what, "number does not fit a float");
    }
    return static_cast<T>(d);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) detail::fail(what, std::string("expected a string, found ") + std::string(detail::typeName(value)));
    return value.get<std::string>();
  } else if constexpr (RawEnum<T>) {
    if (!value.is_string()) detail::fail(what, std::string("expected a string, found ") + std::string(detail::typeName(value)));
    const auto& text = value.get_ref<const std::string&>();
    auto parsed = fromRaw<T>(text);
    if (!parsed) detail::fail(what, "unknown value \"" + text + "\"");
    return *parsed;
  } else if constexpr (detail::IsVector<T>::value) {
    if (!value.is_array()) detail::fail(what, std::string("expected an array, found ") + std::string(detail::typeName(value)));
    T out;
    out.reserve(value.size());
    std::size_t i = 0;
    for (const auto& element : value) {
      out.push_back(as<typename T::value_type>(element, std::string(what) + "[" + std::to_string(i++) + "]"));
    }
    return out;
  } else if constexpr (detail::IsStringMap<T>::value) {
    if (!value.is_object()) detail::fail(what, std::string("expected an object, found ") + std::string(detail::typeName(value)));
    T out;
    for (auto it = value.begin(); it != value.end(); ++it) {
      out.emplace(it.key(), as<typename T::mapped_type>(it.value(), std::string(what) + "." + it.key()));
    }
    return out;
  } else {
    static_assert(requires { T::fromJson(value); }, "type has no static fromJson(const Json&)");
    try {
      return T::fromJson(value);
    } catch (const JsonError& e) {
      if (what == "value") throw;
      throw JsonError(std::string(what) + ": " + e.what());
    }
  }
}

/// Requires an object (throws otherwise); returns it for chaining.
const Json& requireObject(const Json& value, std::string_view what = "value");

namespace detail {
// A member read as Json is not copied: require gives a reference and optional a pointer into
// the object (valid as long as the object is), so a large or deep member costs nothing to read.
template <class T>
using RequireResult = std::conditional_t<std::is_same_v<T, Json>, const Json&, T>;
template <class T>
using OptionalResult = std::conditional_t<std::is_same_v<T, Json>, const Json*, std::optional<T>>;
}  // namespace detail

/// A required member: missing, null or ill-typed throws. require<Json> returns a reference into
/// `object` (never pass a temporary object and keep the reference).
template <class T>
detail::RequireResult<T> require(const Json& object, std::string_view key) {
  requireObject(object, key);
  auto it = object.find(key);
  if (it == object.end()) detail::fail(key, "missing required key");
  if (it->is_null()) detail::fail(key, "required key is null");
  if constexpr (std::is_same_v<T, Json>) {
    return *it;
  } else {
    return as<T>(*it, key);
  }
}

/// An optional member: missing or null gives nullopt; present but ill-typed throws.
/// optional<Json> returns a pointer into `object` instead, nullptr when missing or null.
template <class T>
detail::OptionalResult<T> optional(const Json& object, std::string_view key) {
  requireObject(object, key);
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if constexpr (std::is_same_v<T, Json>) {
      return nullptr;
    } else {
      return std::nullopt;
    }
  }
  if constexpr (std::is_same_v<T, Json>) {
    return &*it;
  } else {
    return as<T>(*it, key);
  }
}

/// Converts a value to JSON: types with toJson(), raw enums, vectors, string maps, optionals
/// (nullopt becomes null) and anything nlohmann converts natively.
template <class T>
Json from(const T& value) {
  if constexpr (RawEnum<T>) {
    return Json(std::string(toRaw(value)));
  } else if constexpr (requires { value.toJson(); }) {
    return value.toJson();
  } else if constexpr (detail::IsOptional<T>::value) {
    return value ? from(*value) : Json(nullptr);
  } else if constexpr (detail::IsVector<T>::value) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(from(element));
    return out;
  } else if constexpr (detail::IsStringMap<T>::value) {
    Json out = Json::object();
    for (const auto& [k, v] : value) out[k] = from(v);
    return out;
  } else {
    return Json(value);
  }
}

/// Sets object[key] only when the optional has a value (absent optionals are left out).
template <class T>
void setOptional(Json& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[std::string(key)] = from(*value);
}

}  // namespace json
}  // namespace kelvara::platform
