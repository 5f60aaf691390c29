#pragma once
// Errors of the database layer.
//
// DatabaseError carries SQLite's extended result code, SQLite's message and the SQL text of the
// statement that failed (never its arguments: they may hold user data). The two failures this
// layer raises on its own derive from it: a row value that cannot be read as the requested type
// (RowDecodingError, code SQLITE_MISMATCH) and an update of a record whose key names no row
// (RecordNotFoundError, code SQLITE_NOTFOUND).

#include <stdexcept>
#include <string>

namespace kelvara::platform {

class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int extendedResultCode, std::string message, std::string sql = {});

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
