#pragma once
// Record mapping: a plain struct that maps one table through a fixed column table.
//
// A record type R provides
//   static constexpr std::string_view databaseTableName;
//   static constexpr std::array<std::string_view, N> databaseColumns;  // [0] is the primary key
//   StatementArguments databaseValues() const;                         // in databaseColumns order
//   static R fromRow(const Row& row);                                  // throws RowDecodingError
// and gets insert / update / fetch / delete below. Insert and update write every mapped column
// and nothing else; the conflict policy is SQLite's plain ABORT (no REPLACE, no IGNORE). The SQL
// is built only from the type's own table and column names (compile-time constants).

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Database/Database.h"

namespace kelvara::platform {

template <class R>
concept DatabaseRecord = requires(const R& r, const Row& row) {
  { R::databaseTableName } -> std::convertible_to<std::string_view>;
  { std::span<const std::string_view>(R::databaseColumns) };
  { r.databaseValues() } -> std::same_as<StatementArguments>;
  { R::fromRow(row) } -> std::same_as<R>;
};

namespace record {

/// "name" with embedded quotes doubled.
std::string quotedIdentifier(std::string_view identifier);
std::string insertStatement(std::string_view table, std::span<const std::string_view> columns);
/// UPDATE every column but the first, WHERE the first equals the last argument.
std::string updateStatement(std::string_view table, std::span<const std::string_view> columns);
std::string selectAllStatement(std::string_view table);
std::string selectByKeyStatement(std::string_view table, std::string_view key);
std::string deleteByKeyStatement(std::string_view table, std::string_view key);
std::string countStatement(std::string_view table);

template <DatabaseRecord R>
void insert(Database& db, const R& r) {
  db.execute(insertStatement(R::databaseTableName, R::databaseColumns), r.databaseValues());
}

/// Rewrites every mapped column of the row whose primary key equals the record's. Throws
/// RecordNotFoundError when no row has that key.
template <DatabaseRecord R>
void update(Database& db, const R& r) {
  StatementArguments values = r.databaseValues();
  DatabaseValue key = values.front();
  values.erase(values.begin());
  values.push_back(std::move(key));
  db.execute(updateStatement(R::databaseTableName, R::databaseColumns), values);
  if (db.changesCount() == 0) throw RecordNotFoundError(std::string(R::databaseTableName));
}

template <DatabaseRecord R>
std::vector<R> fetchAll(Database& db, std::string_view sql, const StatementArguments& arguments = {}) {
  std::vector<R> out;
  for (const auto& row : db.fetchAll(sql, arguments)) out.push_back(R::fromRow(row));
  return out;
}

/// Every row of the table (in SQLite's scan order).
template <DatabaseRecord R>
std::vector<R> fetchAll(Database& db) {
  return fetchAll<R>(db, selectAllStatement(R::databaseTableName));
}

template <DatabaseRecord R>
std::optional<R> fetchOne(Database& db, std::string_view sql, const StatementArguments& arguments = {}) {
  auto row = db.fetchOne(sql, arguments);
  if (!row) return std::nullopt;
  return R::fromRow(*row);
}

/// The row whose primary key equals key.
template <DatabaseRecord R>
std::optional<R> fetchByKey(Database& db, const DatabaseValue& key) {
  return fetchOne<R>(db, selectByKeyStatement(R::databaseTableName, R::databaseColumns[0]), {key});
}

/// Deletes the row whose primary key equals key; false when there was none.
template <DatabaseRecord R>
bool deleteByKey(Database& db, const DatabaseValue& key) {
  db.execute(deleteByKeyStatement(R::databaseTableName, R::databaseColumns[0]), {key});
  return db.changesCount() > 0;
}

template <DatabaseRecord R>
bool exists(Database& db, const DatabaseValue& key) {
  return db.fetchOne(selectByKeyStatement(R::databaseTableName, R::databaseColumns[0]), {key}).has_value();
}

template <DatabaseRecord R>
std::int64_t fetchCount(Database& db) {
  return db.fetchValue<std::int64_t>(countStatement(R::databaseTableName)).value_or(0);
}

}  // namespace record
}  // namespace kelvara::platform
