#pragma once
// Errors of the database layer.
//
// DatabaseError carries SQLite's extended result code, SQLite's message and the SQL text of the
// statement that failed (never its arguments: they may hold user data). The two failures this
// layer raises on its own derive from it: a row value that cannot be read as the requested type
// (RowDecodingError, code SQLITE_MISMATCH) and an update of a record whose key names no row
// (RecordNotFoundError, code SQLITE_NOTFOUND).
//
// what() is the developer's text: "SQLite error <code>: <message> - while executing `<sql>`".
// localizedDescription() is chosen by the primary result code alone (a full disk, a data folder
// that cannot be written, a busy or damaged library), never from SQLite's message.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara::platform {

class DatabaseError : public LocalizedError {
 public:
  DatabaseError(int extendedResultCode, std::string message, std::string sql = {});

  const char* what() const noexcept override { return what_.c_str(); }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "SQLite"; }
  long errorCode() const noexcept override { return extendedResultCode_; }

  /// Primary result code (SQLITE_CONSTRAINT, SQLITE_BUSY, …).
  int resultCode() const { return extendedResultCode_ & 0xff; }
  /// Extended result code (SQLITE_CONSTRAINT_FOREIGNKEY, …).
  int extendedResultCode() const { return extendedResultCode_; }
  /// SQLite's own message, without the SQL.
  const std::string& message() const { return message_; }
  /// The statement that failed, when there was one.
  const std::string& sql() const { return sql_; }

  bool isConstraintViolation() const;
  bool isForeignKeyViolation() const;

 private:
  int extendedResultCode_;
  std::string message_;
  std::string sql_;
  std::string what_;
};

/// A fetched value that is NULL where a value is required, a missing column, or a value of a kind
/// the requested type cannot be read from.
class RowDecodingError : public DatabaseError {
 public:
  RowDecodingError(std::string column, std::string problem);
  const std::string& column() const { return column_; }

 private:
  std::string column_;
};

/// An update by primary key found no row with that key.
class RecordNotFoundError : public DatabaseError {
 public:
  explicit RecordNotFoundError(std::string table);
  const std::string& table() const { return table_; }

 private:
  std::string table_;
};

}  // namespace kelvara::platform
