#include "Platform/Database/DatabaseError.h"

#include <sqlite3.h>

namespace kelvara::platform {
namespace {

std::string describe(int code, const std::string& message, const std::string& sql) {
  std::string text = "SQLite error " + std::to_string(code) + ": " + message;
  if (!sql.empty()) text += " - while executing `" + sql + "`";
  return text;
}

}  // namespace

DatabaseError::DatabaseError(int extendedResultCode, std::string message, std::string sql)
    : std::runtime_error(describe(extendedResultCode, message, sql)),
      extendedResultCode_(extendedResultCode),
      message_(std::move(message)),
      sql_(std::move(sql)) {}

bool DatabaseError::isConstraintViolation() const { return resultCode() == SQLITE_CONSTRAINT; }

bool DatabaseError::isForeignKeyViolation() const { return extendedResultCode_ == SQLITE_CONSTRAINT_FOREIGNKEY; }

RowDecodingError::RowDecodingError(std::string column, std::string problem)
    : DatabaseError(SQLITE_MISMATCH, "column \"" + column + "\": " + problem), column_(std::move(column)) {}

RecordNotFoundError::RecordNotFoundError(std::string table)
    : DatabaseError(SQLITE_NOTFOUND, "no row of " + table + " has this primary key"), table_(std::move(table)) {}

}  // namespace kelvara::platform
