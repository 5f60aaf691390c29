#pragma once
// Strict shape checks for request bodies (the stand-in's own, so client bugs surface).
//
// A Shape says what one JSON value must be. Objects list their keys; a key not listed is an
// error unless the object allows extra keys; a listed key is required and must not be null
// unless it is optional. "integer" means a JSON integer token (never 3.0) within int64;
// "number" any JSON number; enumerations compare exactly.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json/Json.h"

namespace kelvara::standin::shape {

struct Shape;
struct Field;

struct Shape {
  enum class Kind { string, number, integer, boolean, enumeration, array, object };
  Kind kind = Kind::string;
  std::vector<std::string> values;         ///< enumeration
  std::shared_ptr<const Shape> element;    ///< array
  std::shared_ptr<const std::vector<Field>> fields;  ///< object
  bool allowExtraKeys = false;             ///< object
};

struct Field {
  std::string key;
  Shape shape;
  bool optional = false;
};

Shape string();
Shape number();
Shape integer();
Shape boolean();
Shape oneOf(std::vector<std::string> values);
Shape arrayOf(Shape element);
Shape object(std::vector<Field> fields, bool allowExtraKeys = false);
Field required(std::string key, Shape shape);
Field optional(std::string key, Shape shape);

/// The first violation, as "<where>: <what>", or nothing when the value fits.
std::optional<std::string> check(const platform::Json& value, const Shape& shape, const std::string& where = "body");

/// True for the 8-4-4-4-12 hexadecimal form (either letter case).
bool isUuid(std::string_view text);

}  // namespace kelvara::standin::shape
