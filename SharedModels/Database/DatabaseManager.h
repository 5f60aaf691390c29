#pragma once
// Opens the application's one SQLite database and brings it to the current schema.
//
// The database lives at <applicationSupportDirectory()>/Kelvara/db/kelvara.sqlite; the queue has
// foreign-key enforcement on and SQLite's defaults otherwise. Every function blocks the calling
// thread until all pending migrations have run, so call it before the queue is shared. Failures
// are only thrown, never swallowed: std::filesystem::filesystem_error for the folder,
// platform::DatabaseError for opening or a migration (the queue is then released).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Database/DatabaseMigrator.h"
#include "Platform/Database/DatabaseQueue.h"

namespace kelvara::DatabaseManager {

/// What one opening did (for diagnostics such as kelvara-tool).
struct OpeningReport {
  std::filesystem::path path;
  std::vector<std::string> appliedNow;  ///< migrations run by this opening, in order
};

/// <applicationSupportDirectory()>/Kelvara/db/kelvara.sqlite (nothing is created).
std::filesystem::path databasePath();

/// Creates the folder (with parents), opens the file (creating it) and applies every pending
/// migration. Called once, by the composition root.
std::shared_ptr<platform::DatabaseQueue> openDatabase(OpeningReport* report = nullptr);

/// A new private in-memory database with the same configuration, fully migrated; independent of
/// every other call's database and gone when the queue is released.
std::shared_ptr<platform::DatabaseQueue> inMemoryDatabase();

/// The eleven schema migrations, registered in order.
platform::DatabaseMigrator migrator();

}  // namespace kelvara::DatabaseManager
