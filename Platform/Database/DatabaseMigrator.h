#pragma once
// Numbered schema migrations, applied once each per database, in registration order.
//
// Applied identifiers are recorded in the bookkeeping table "kelvara_migrations" of the same
// database (one row per identifier, in the order applied). Each pending migration runs in its own
// immediate transaction together with the recording of its identifier. Foreign-key enforcement is
// suspended while its statements run (PRAGMA foreign_keys is switched off before the transaction,
// where SQLite honours it) and the whole database is checked with PRAGMA foreign_key_check before
// the commit: a violation fails the migration. Enforcement is restored afterwards, on every path.
// A failing migration is rolled back and left unrecorded; the migrations before it stay applied.
// Identifiers recorded by another build that this migrator does not know are left alone.
//
// Blocking; call it on the queue's owner before the queue is shared (it takes the queue once per
// migration, so it is safe anyway).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Database/Database.h"
#include "Platform/Database/DatabaseQueue.h"

namespace kelvara::platform {

class DatabaseMigrator {
 public:
  using Body = std::function<void(Database&)>;

  static constexpr std::string_view bookkeepingTable = "kelvara_migrations";

  /// Adds a migration after the ones registered so far. Throws std::invalid_argument for an empty
  /// or already registered identifier.
  DatabaseMigrator& registerMigration(std::string identifier, Body body);

  /// Registered identifiers, in order.
  std::vector<std::string> migrationIdentifiers() const;

  /// Applies every pending migration; returns the identifiers applied by this call, in order.
  /// With none pending (all recorded) it only reads: no write transaction, no bookkeeping table
  /// created.
  /// Throws the failing statement's error (DatabaseError for a foreign-key violation found by
  /// the check, extended code SQLITE_CONSTRAINT_FOREIGNKEY).
  std::vector<std::string> migrate(DatabaseQueue& queue) const;
  /// Applies the pending migrations up to and including `target` (std::invalid_argument when not
  /// registered).
  std::vector<std::string> migrate(DatabaseQueue& queue, std::string_view target) const;

  /// Every identifier recorded in the database, in the order applied (known or not).
  std::vector<std::string> appliedIdentifiers(DatabaseQueue& queue) const;
  static std::vector<std::string> appliedIdentifiers(Database& db);
  /// Recorded identifiers this migrator does not know (a file written by a newer build).
  std::vector<std::string> unknownAppliedIdentifiers(DatabaseQueue& queue) const;
  /// True when every registered migration is recorded.
  bool hasCompletedMigrations(DatabaseQueue& queue) const;

 private:
  struct Migration {
    std::string identifier;
    Body body;
  };
  std::vector<std::string> migrate(DatabaseQueue& queue, std::size_t count) const;

  std::vector<Migration> migrations_;
};

}  // namespace kelvara::platform
