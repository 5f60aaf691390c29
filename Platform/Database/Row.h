#pragma once
// One fetched row: column names and values, copied out of the statement, so a Row stays valid
// after the access that fetched it has ended and may be passed between threads.
//
// Columns are looked up by name, exactly first and then ignoring ASCII case (as SQLite compares
// column names); with several columns of the same name the leftmost wins.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Database/DatabaseError.h"
#include "Platform/Database/DatabaseValue.h"

namespace kelvara::platform {

class Row {
 public:
  Row() : names_(std::make_shared<const std::vector<std::string>>()) {}
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<DatabaseValue> values);

  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& columnNames() const { return *names_; }
  const std::vector<DatabaseValue>& values() const { return values_; }
  const DatabaseValue& operator[](std::size_t index) const { return values_.at(index); }

  bool hasColumn(std::string_view column) const { return find(column) != nullptr; }
  /// The value of a column, or nullptr when the row has no such column.
  const DatabaseValue* find(std::string_view column) const;

  /// A required value: throws RowDecodingError when the column is missing, NULL, or holds a
  /// value that cannot be read as T.
  template <DatabaseValueDecodable T>
  T get(std::string_view column) const {
    const DatabaseValue* v = find(column);
    if (v == nullptr) throw RowDecodingError(std::string(column), "no such column in the row");
    return decodeRequired<T>(*v, column);
  }

  /// An optional value: nullopt for a missing column or NULL; throws RowDecodingError when a
  /// present value cannot be read as T.
  template <DatabaseValueDecodable T>
  std::optional<T> optional(std::string_view column) const {
    const DatabaseValue* v = find(column);
    if (v == nullptr || v->isNull()) return std::nullopt;
    return decodePresent<T>(*v, column);
  }

  /// The value at a column index, read as T (throws like get(column)).
  template <DatabaseValueDecodable T>
  T get(std::size_t index) const {
    if (index >= values_.size()) throw RowDecodingError("#" + std::to_string(index), "no such column in the row");
    return decodeRequired<T>(values_[index], (*names_)[index]);
  }

  bool operator==(const Row& other) const { return *names_ == *other.names_ && values_ == other.values_; }

 private:
  static std::string mismatch(const DatabaseValue& v);
  /// A non-NULL value read as T; throws RowDecodingError naming the column when it cannot be.
  template <DatabaseValueDecodable T>
  static T decodePresent(const DatabaseValue& v, std::string_view column) {
    auto decoded = decodeDatabaseValue<T>(v);
    if (!decoded) throw RowDecodingError(std::string(column), mismatch(v));
    return std::move(*decoded);
  }
  template <DatabaseValueDecodable T>
  static T decodeRequired(const DatabaseValue& v, std::string_view column) {
    if (v.isNull()) throw RowDecodingError(std::string(column), "NULL where a value is required");
    return decodePresent<T>(v, column);
  }

  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<DatabaseValue> values_;
};

}  // namespace kelvara::platform
