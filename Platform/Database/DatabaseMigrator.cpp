/*
 * Brings a database up to a chosen prefix of the registered migrations. It first reads what is
 * recorded and returns if nothing is due; otherwise it creates the bookkeeping table and takes the
 * queue once for each migration not yet recorded. Body, foreign-key check and recording share one
 * transaction, so a migration and its record appear together or not at all. Queries about the
 * applied state read the same table and treat its absence as an empty history.
 */
#include "Platform/Database/DatabaseMigrator.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace kelvara::platform {
namespace {

const std::string kCreateBookkeeping =
    "CREATE TABLE IF NOT EXISTS kelvara_migrations (identifier TEXT NOT NULL PRIMARY KEY)";

// The table is looked up first because preparing a SELECT on a missing table is an error, not an
// empty result.
bool recorded(Database& db, const std::string& identifier) {
  if (!db.tableExists(DatabaseMigrator::bookkeepingTable)) return false;
  return db.fetchOne("SELECT 1 FROM kelvara_migrations WHERE identifier = ?", {identifier}).has_value();
}

// Throwing makes the caller roll the migration back. The text describes the first violation and
// counts them all, as in "table track row 7 refers to a missing row of album ... (3
// violation(s))". SQLite reports a NULL rowid for a WITHOUT ROWID table, and the row part is then
// left out.
void checkForeignKeys(Database& db, const std::string& identifier) {
  const auto violations = db.fetchAll("PRAGMA foreign_key_check");
  if (violations.empty()) return;
  const auto& first = violations.front();
  std::string detail = "table " + first.optional<std::string>("table").value_or("?");
  if (auto rowid = first.optional<std::int64_t>("rowid")) detail += " row " + std::to_string(*rowid);
  detail += " refers to a missing row of " + first.optional<std::string>("parent").value_or("?");
  throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                      "FOREIGN KEY constraint failed in migration " + identifier + ": " + detail + " (" +
                          std::to_string(violations.size()) + " violation(s))");
}

}  // namespace

// Registration order is execution order, so a new migration belongs after the existing ones. Both
// checks run before the list is touched, so a rejected call leaves it unchanged.
DatabaseMigrator& DatabaseMigrator::registerMigration(std::string identifier, Body body) {
  if (identifier.empty()) throw std::invalid_argument("a migration needs an identifier");
  const bool duplicate = std::any_of(migrations_.begin(), migrations_.end(),
                                     [&](const Migration& m) { return m.identifier == identifier; });
  if (duplicate) throw std::invalid_argument("migration registered twice: " + identifier);
  migrations_.push_back({std::move(identifier), std::move(body)});
  return *this;
}

std::vector<std::string> DatabaseMigrator::migrationIdentifiers() const {
  std::vector<std::string> out;
  for (const auto& m : migrations_) out.push_back(m.identifier);
  return out;
}

std::vector<std::string> DatabaseMigrator::migrate(DatabaseQueue& queue) const {
  return migrate(queue, migrations_.size());
}

std::vector<std::string> DatabaseMigrator::migrate(DatabaseQueue& queue, std::string_view target) const {
  for (std::size_t i = 0; i < migrations_.size(); ++i) {
    if (migrations_[i].identifier == target) return migrate(queue, i + 1);
  }
  throw std::invalid_argument("unknown migration: " + std::string(target));
}

// The count is a prefix length, not an index: a target found at index 2 arrives as 3 and covers
// indexes 0 to 2.
std::vector<std::string> DatabaseMigrator::migrate(DatabaseQueue& queue, std::size_t count) const {
  // Every process opening the file migrates it: when nothing is due, only read, so opening
  // beside a process that is writing neither waits for its lock nor takes one.
  const auto recordedNow = queue.read([](Database& db) { return appliedIdentifiers(db); });
  const std::set<std::string> already(recordedNow.begin(), recordedNow.end());
  const bool due = std::any_of(migrations_.begin(), migrations_.begin() + static_cast<std::ptrdiff_t>(count),
                               [&](const Migration& m) { return already.count(m.identifier) == 0; });
  if (!due) return {};
  // Read again under the write lock, since another process may have migrated after the first read.
  const auto before = queue.write([](Database& db) {
    db.execute(kCreateBookkeeping);
    return appliedIdentifiers(db);
  });
  const std::set<std::string> done(before.begin(), before.end());
  std::vector<std::string> applied;
  for (std::size_t i = 0; i < count; ++i) {
    const Migration& migration = migrations_[i];
    if (done.count(migration.identifier) != 0) continue;
    const bool ran = queue.writeWithoutTransaction([&](Database& db) {
      // The previous setting is remembered so that a connection running without enforcement is not
      // switched to it afterwards.
      const bool enforcing = db.fetchValue<std::int64_t>("PRAGMA foreign_keys").value_or(0) != 0;
      // Outside a transaction, where SQLite honours the switch.
      if (enforcing) db.execute("PRAGMA foreign_keys = OFF");
      bool didRun = false;
      try {
        // IMMEDIATE takes SQLite's write lock before the record is looked up. Of two processes
        // arriving together, the second waits here, then finds the identifier recorded and commits
        // without running the body.
        db.execute("BEGIN IMMEDIATE TRANSACTION");
        if (!recorded(db, migration.identifier)) {
          migration.body(db);
          checkForeignKeys(db, migration.identifier);
          db.execute("INSERT INTO kelvara_migrations (identifier) VALUES (?)", {migration.identifier});
          didRun = true;
        }
        db.execute("COMMIT TRANSACTION");
      } catch (...) {
        // SQLite ends the transaction by itself after some errors, such as a full disk, and a
        // ROLLBACK would then fail. A failure of the rollback is swallowed so that the original
        // exception is the one rethrown.
        if (db.isInsideTransaction()) {
          try {
            db.execute("ROLLBACK TRANSACTION");
          } catch (...) {
          }
        }
        if (enforcing) db.execute("PRAGMA foreign_keys = ON");
        throw;
      }
      // Comes after the commit, because SQLite ignores this switch while a transaction is open.
      if (enforcing) db.execute("PRAGMA foreign_keys = ON");
      return didRun;
    });
    if (ran) applied.push_back(migration.identifier);
  }
  return applied;
}

std::vector<std::string> DatabaseMigrator::appliedIdentifiers(Database& db) {
  std::vector<std::string> out;
  if (!db.tableExists(bookkeepingTable)) return out;
  // Rows are inserted as migrations finish, so rowid order is the order of application.
  for (const auto& row : db.fetchAll("SELECT identifier FROM kelvara_migrations ORDER BY rowid")) {
    out.push_back(row.get<std::string>("identifier"));
  }
  return out;
}

std::vector<std::string> DatabaseMigrator::appliedIdentifiers(DatabaseQueue& queue) const {
  return queue.read([](Database& db) { return appliedIdentifiers(db); });
}

std::vector<std::string> DatabaseMigrator::unknownAppliedIdentifiers(DatabaseQueue& queue) const {
  std::set<std::string> known;
  for (const auto& m : migrations_) known.insert(m.identifier);
  std::vector<std::string> out;
  for (auto& id : appliedIdentifiers(queue)) {
    if (known.count(id) == 0) out.push_back(std::move(id));
  }
  return out;
}

// Recorded identifiers unknown to this migrator make no difference, and with nothing registered
// the answer is true.
bool DatabaseMigrator::hasCompletedMigrations(DatabaseQueue& queue) const {
  const auto applied = appliedIdentifiers(queue);
  const std::set<std::string> done(applied.begin(), applied.end());
  return std::all_of(migrations_.begin(), migrations_.end(),
                     [&](const Migration& m) { return done.count(m.identifier) != 0; });
}

}  // namespace kelvara::platform
