#pragma once
// One SQLite value: NULL, a 64-bit integer, a double, UTF-8 text or a blob.
//
// DatabaseValue is what statements are bound with and what rows hold. It converts implicitly from
// the C++ kinds it stands for, from std::optional of them (nullopt is NULL) and from any type with
// a `DatabaseValue databaseValue() const` member (identifiers, for instance), so arguments read
// `db.execute("UPDATE t SET a = ? WHERE id = ?", {title, videoId})`.
//
// Reading a value as a C++ type goes through DatabaseValueConversion<T>::decode, which answers
// nullopt when the value is NULL or cannot be read as T. The built-in rules:
//   std::int64_t (and narrower integers)  INTEGER, or a REAL holding an exact integer in range
//   double                                 INTEGER or REAL
//   bool                                   INTEGER (0 is false)
//   std::string                            TEXT, or a BLOB holding valid UTF-8
//   DatabaseBlob                           BLOB or TEXT (its bytes)
//   T with static std::optional<T> fromDatabaseValue(const DatabaseValue&)   that function
//   T with static fromDatabaseText(std::string_view) (and optionally
//     fromDatabaseBlob(std::span<const std::byte>)), both returning std::optional<T>:
//     TEXT through the first, BLOB through the second, anything else nullopt
// A double NaN is bound as NULL (SQLite stores no NaN).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kelvara::platform {

using DatabaseBlob = std::vector<std::uint8_t>;

class DatabaseValue;

template <class T>
concept HasDatabaseValue = !std::is_same_v<T, DatabaseValue> && requires(const T& v) {
  { v.databaseValue() } -> std::convertible_to<DatabaseValue>;
};

class DatabaseValue {
 public:
  enum class StorageClass { null, integer, real, text, blob };
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, DatabaseBlob>;

  DatabaseValue() = default;
  DatabaseValue(std::nullptr_t) {}
  DatabaseValue(std::nullopt_t) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> &&
             (std::is_signed_v<I> || sizeof(I) < sizeof(std::int64_t)))
  DatabaseValue(I v) : storage_(static_cast<std::int64_t>(v)) {}
  DatabaseValue(bool v) : storage_(static_cast<std::int64_t>(v ? 1 : 0)) {}
  DatabaseValue(double v) : storage_(v) {}
  DatabaseValue(float v) : storage_(static_cast<double>(v)) {}
  DatabaseValue(std::string v) : storage_(std::move(v)) {}
  DatabaseValue(std::string_view v) : storage_(std::string(v)) {}
  DatabaseValue(const char* v) : storage_(std::string(v)) {}
  DatabaseValue(DatabaseBlob v) : storage_(std::move(v)) {}
  template <HasDatabaseValue T>
  DatabaseValue(const T& v) : DatabaseValue(v.databaseValue()) {}
  template <class T>
    requires std::is_constructible_v<DatabaseValue, const T&>
  DatabaseValue(const std::optional<T>& v) {
    if (v) *this = DatabaseValue(*v);
  }

  StorageClass storageClass() const { return static_cast<StorageClass>(storage_.index()); }
  bool isNull() const { return storage_.index() == 0; }
  const Storage& storage() const { return storage_; }

  /// The stored integer, double, text or blob, or nullptr when the value is of another class.
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
  const double* real() const { return std::get_if<double>(&storage_); }
  const std::string* text() const { return std::get_if<std::string>(&storage_); }
  const DatabaseBlob* blob() const { return std::get_if<DatabaseBlob>(&storage_); }

  /// Exact equality of storage class and content (1 and 1.0 differ).
  bool operator==(const DatabaseValue& other) const = default;

  /// "NULL", "INTEGER", "REAL", "TEXT" or "BLOB".
  std::string_view storageClassName() const;

 private:
  Storage storage_;
};

using StatementArguments = std::vector<DatabaseValue>;

/// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

template <class T>
struct DatabaseValueConversion;

template <>
struct DatabaseValueConversion<DatabaseValue> {
  static std::optional<DatabaseValue> decode(const DatabaseValue& v) { return v; }
};
template <>
struct DatabaseValueConversion<std::int64_t> {
  static std::optional<std::int64_t> decode(const DatabaseValue& v);
};
template <>
struct DatabaseValueConversion<double> {
  static std::optional<double> decode(const DatabaseValue& v);
};
template <>
struct DatabaseValueConversion<bool> {
  static std::optional<bool> decode(const DatabaseValue& v);
};
template <>
struct DatabaseValueConversion<std::string> {
  static std::optional<std::string> decode(const DatabaseValue& v);
};
template <>
struct DatabaseValueConversion<DatabaseBlob> {
  static std::optional<DatabaseBlob> decode(const DatabaseValue& v);
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, std::int64_t>)
struct DatabaseValueConversion<I> {
  static std::optional<I> decode(const DatabaseValue& v) {
    const auto wide = DatabaseValueConversion<std::int64_t>::decode(v);
    if (!wide) return std::nullopt;
    if (!std::in_range<I>(*wide)) return std::nullopt;
    return static_cast<I>(*wide);
  }
};

template <class T>
  requires requires(const DatabaseValue& v) {
    { T::fromDatabaseValue(v) } -> std::same_as<std::optional<T>>;
  }
struct DatabaseValueConversion<T> {
  static std::optional<T> decode(const DatabaseValue& v) { return T::fromDatabaseValue(v); }
};

template <class T>
  requires(!requires(const DatabaseValue& v) { T::fromDatabaseValue(v); }) && requires(std::string_view text) {
    { T::fromDatabaseText(text) } -> std::same_as<std::optional<T>>;
  }
struct DatabaseValueConversion<T> {
  static std::optional<T> decode(const DatabaseValue& v) {
    if (const auto* text = v.text()) return T::fromDatabaseText(*text);
    if constexpr (requires(std::span<const std::byte> bytes) {
                    { T::fromDatabaseBlob(bytes) } -> std::same_as<std::optional<T>>;
                  }) {
      if (const auto* blob = v.blob()) return T::fromDatabaseBlob(std::as_bytes(std::span(*blob)));
    }
    return std::nullopt;
  }
};

template <class T>
concept DatabaseValueDecodable = requires(const DatabaseValue& v) {
  { DatabaseValueConversion<T>::decode(v) } -> std::same_as<std::optional<T>>;
};

/// Reads a value as T: nullopt when it is NULL or cannot be read as T.
template <DatabaseValueDecodable T>
std::optional<T> decodeDatabaseValue(const DatabaseValue& v) {
  return DatabaseValueConversion<T>::decode(v);
}

}  // namespace kelvara::platform
