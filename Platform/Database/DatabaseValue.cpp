/*
 * Turns stored SQLite values into C++ types. The decoders try the natural storage class first,
 * then any other class they accept, and return nullopt for the rest, NULL included. Reading a blob
 * as a string depends on isValidUtf8.
 */
#include "Platform/Database/DatabaseValue.h"

#include <cmath>
#include <limits>

namespace kelvara::platform {

// storageClass() casts the variant index, so the enumerators must keep the order of the Storage
// alternatives.
std::string_view DatabaseValue::storageClassName() const {
  switch (storageClass()) {
    case StorageClass::null: return "NULL";
    case StorageClass::integer: return "INTEGER";
    case StorageClass::real: return "REAL";
    case StorageClass::text: return "TEXT";
    case StorageClass::blob: return "BLOB";
  }
  return "NULL";
}

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t cp = 0;
    // C0 and C1 are left out because they could only start overlong forms, which is why the check
    // after the loop skips length 2.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Tested before the continuation bytes are read, so a truncated sequence never reads past the
    // end.
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xE9.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // E0 80 80 yields 0 and is rejected as overlong; F4 90 80 80 yields 0x110000, above the last
    // code point.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += length;
  }
  return true;
}

std::optional<std::int64_t> DatabaseValueConversion<std::int64_t>::decode(const DatabaseValue& v) {
  if (const auto* i = v.integer()) return *i;
  if (const auto* d = v.real()) {
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The range test must come before the cast, which is undefined for a double that does not fit.
    // 3.0 gives 3, while 3.5 gives nullopt.
    if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -limit && *d < limit) return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

std::optional<double> DatabaseValueConversion<double>::decode(const DatabaseValue& v) {
  if (const auto* d = v.real()) return *d;
  // Integers beyond 2^53 in magnitude may be rounded here.
  if (const auto* i = v.integer()) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<bool> DatabaseValueConversion<bool>::decode(const DatabaseValue& v) {
  if (const auto* i = v.integer()) return *i != 0;
  return std::nullopt;
}

std::optional<std::string> DatabaseValueConversion<std::string>::decode(const DatabaseValue& v) {
  if (const auto* t = v.text()) return *t;
  if (const auto* b = v.blob()) {
    std::string s(b->begin(), b->end());
    if (isValidUtf8(s)) return s;
  }
  return std::nullopt;
}

std::optional<DatabaseBlob> DatabaseValueConversion<DatabaseBlob>::decode(const DatabaseValue& v) {
  if (const auto* b = v.blob()) return *b;
  if (const auto* t = v.text()) return DatabaseBlob(t->begin(), t->end());
  return std::nullopt;
}

}  // namespace kelvara::platform
