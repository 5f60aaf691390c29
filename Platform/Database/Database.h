#pragma once
// The connection as seen inside one DatabaseQueue access.
//
// A Database& is handed to the closure given to DatabaseQueue::read/write and is valid only for
// the duration of that call, on that thread: never keep it, never hand it to another thread.
// Statements are prepared, run and finalised inside each call below, so no statement outlives
// the call that made it; results come back as Row values that own their data.
//
// Every value reaches SQLite as a bound parameter ("?"). SQL text is always the caller's own
// constant text; never build it from data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Database/DatabaseError.h"
#include "Platform/Database/DatabaseValue.h"
#include "Platform/Database/Row.h"

namespace kelvara::platform {

namespace detail {
struct ConnectionState;
}

class Database {
 public:
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// Runs one or more ";"-separated statements, consuming the arguments in order across them.
  /// Throws DatabaseError (SQLITE_RANGE when the argument count does not match the "?" count).
  void execute(std::string_view sql, const StatementArguments& arguments = {});

  /// Runs one statement and returns every row it produces.
  std::vector<Row> fetchAll(std::string_view sql, const StatementArguments& arguments = {});
  /// Runs one statement and returns its first row, if any.
  std::optional<Row> fetchOne(std::string_view sql, const StatementArguments& arguments = {});
  /// The first column of the first row read as T; nullopt when there is no row or the value is
  /// NULL. Throws RowDecodingError when the value cannot be read as T.
  template <DatabaseValueDecodable T>
  std::optional<T> fetchValue(std::string_view sql, const StatementArguments& arguments = {}) {
    auto row = fetchOne(sql, arguments);
    if (!row || row->size() == 0 || (*row)[0].isNull()) return std::nullopt;
    return row->template get<T>(std::size_t{0});
  }

  /// Row id of the most recent successful INSERT on this connection.
  std::int64_t lastInsertedRowID() const;
  /// Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changesCount() const;
  bool isInsideTransaction() const;

  struct ColumnInfo {
    std::string name;
    std::string type;
    bool notNull = false;
    std::optional<std::string> defaultValue;  ///< the default's SQL text, as SQLite reports it
    int primaryKeyIndex = 0;                  ///< 1-based position in the primary key, 0 if none
    bool operator==(const ColumnInfo&) const = default;
  };
  bool tableExists(std::string_view table);
  /// Columns of a table in declaration order (empty when there is no such table).
  std::vector<ColumnInfo> columns(std::string_view table);

 private:
  friend class DatabaseQueue;
  explicit Database(detail::ConnectionState& state) : state_(state) {}

  struct RowSink;
  void run(std::string_view sql, const StatementArguments& arguments, RowSink* sink);
  void afterStatement();

  detail::ConnectionState& state_;
};

}  // namespace kelvara::platform
