/*
 * Turns a SQLite result code into a developer text built once at construction and a reader's text
 * chosen on request. The extended code is stored unreduced, so a broad test can mask it while a
 * narrow one compares it whole. Failures raised by this layer itself borrow SQLite codes and pass
 * through the same base constructor.
 */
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

// The text is composed from the members, not the parameters, which have been moved from by then;
// what_ must therefore stay declared last in the class.
DatabaseError::DatabaseError(int extendedResultCode, std::string message, std::string sql)
    : extendedResultCode_(extendedResultCode),
      message_(std::move(message)),
      sql_(std::move(sql)),
      what_(describe(extendedResultCode_, message_, sql_)) {}

// Extended codes collapse onto their family here: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is
// 5, SQLITE_BUSY.
std::string DatabaseError::localizedDescription() const {
  switch (resultCode()) {
    case SQLITE_FULL: return diskFullDescription;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return dataFolderNotWritableDescription;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "Another Kelvara process is using the library. Wait for it to finish or close it, then try again.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "Kelvara’s library database is damaged and cannot be read. Restore it from a backup, or move it aside "
             "to start with an empty library.";
    case SQLITE_IOERR:
      return "The disk reported an error while Kelvara was using its library. Check the disk, then try again.";
    case SQLITE_NOMEM: return "Kelvara ran out of memory. Close other programs, then try again.";
    case SQLITE_NOTFOUND: return "An item Kelvara was changing is no longer in the library. Reload, then try again.";
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
      return "Kelvara’s library holds data this version cannot use. Try again; if it keeps happening, see the log.";
    default: return "Kelvara’s library reported an error. Try again; if it keeps happening, see the log.";
  }
}

bool DatabaseError::isConstraintViolation() const { return resultCode() == SQLITE_CONSTRAINT; }

// Needs the extended code: 787 matches, while the plain SQLITE_CONSTRAINT, 19, does not.
bool DatabaseError::isForeignKeyViolation() const { return extendedResultCode_ == SQLITE_CONSTRAINT_FOREIGNKEY; }

// The base is built first and copies the name into its message, so the move into column_ comes
// after the last use.
RowDecodingError::RowDecodingError(std::string column, std::string problem)
    : DatabaseError(SQLITE_MISMATCH, "column \"" + column + "\": " + problem), column_(std::move(column)) {}

RecordNotFoundError::RecordNotFoundError(std::string table)
    : DatabaseError(SQLITE_NOTFOUND, "no row of " + table + " has this primary key"), table_(std::move(table)) {}

}  // namespace kelvara::platform
