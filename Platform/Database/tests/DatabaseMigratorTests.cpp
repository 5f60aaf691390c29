/*
 * Exercises a chain of migrations against database files in temporary folders, covering order,
 * rollback, foreign key handling and files that carry migrations this migrator does not know. The
 * tests start from the same two-step migrator and append further steps to it, then compare the
 * identifiers returned by migrate() with those recorded in the database. Schema and row counts are
 * read back through the queue, because a thrown error alone would not prove that a failed step
 * left nothing behind.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "Platform/Database/DatabaseMigrator.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::platform {
namespace {

using Ids = std::vector<std::string>;

std::shared_ptr<DatabaseQueue> fileQueue() { return DatabaseQueue::open(testing::makeTempDir("migrator") / "db.sqlite"); }

// Returned by value, so a test can register its own later steps without affecting other tests. The
// child table references parent, which gives the foreign key tests something to violate.
DatabaseMigrator twoTables() {
  DatabaseMigrator m;
  m.registerMigration("001_parent", [](Database& db) { db.execute("CREATE TABLE parent (id TEXT PRIMARY KEY)"); });
  m.registerMigration("002_child", [](Database& db) {
    db.execute("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id TEXT NOT NULL REFERENCES parent(id))");
  });
  return m;
}

// fetchValue yields an optional, so a missing result compares unequal to 1 and counts as off.
bool foreignKeysOn(DatabaseQueue& q) {
  return q.read([](Database& db) { return db.fetchValue<std::int64_t>("PRAGMA foreign_keys"); }) == 1;
}

TEST(DatabaseMigratorTest, AppliesPendingMigrationsOnceInOrder) {
  auto queue = fileQueue();
  const auto migrator = twoTables();
  // The target is inclusive: 001_parent runs and 002_child stays pending, which is why the next
  // call without a target returns just 002_child.
  EXPECT_EQ(migrator.migrate(*queue, "001_parent"), Ids{"001_parent"});
  EXPECT_FALSE(migrator.hasCompletedMigrations(*queue));
  EXPECT_EQ(migrator.migrate(*queue), Ids{"002_child"});
  EXPECT_EQ(migrator.migrate(*queue), Ids{});
  EXPECT_EQ(migrator.appliedIdentifiers(*queue), (Ids{"001_parent", "002_child"}));
  EXPECT_TRUE(migrator.hasCompletedMigrations(*queue));
  EXPECT_TRUE(foreignKeysOn(*queue));
  // An unknown target is an error even when nothing is left to apply.
  EXPECT_THROW(migrator.migrate(*queue, "003_unknown"), std::invalid_argument);
  DatabaseMigrator dup;
  dup.registerMigration("a", [](Database&) {});
  EXPECT_THROW(dup.registerMigration("a", [](Database&) {}), std::invalid_argument);
}

TEST(DatabaseMigratorTest, AFailingMigrationRollsBackAndStaysUnrecorded) {
  auto queue = fileQueue();
  auto migrator = twoTables();
  migrator.registerMigration("003_broken", [](Database& db) {
    db.execute("CREATE TABLE half_done (x)");
    // Writes a row as well as a table before the failure, so the test covers rollback of data and
    // of schema.
    db.execute("INSERT INTO parent (id) VALUES ('kept only if committed')");
    db.execute("ALTER TABLE no_such_table ADD COLUMN y TEXT");
  });
  migrator.registerMigration("004_after", [](Database& db) { db.execute("CREATE TABLE later (x)"); });
  EXPECT_THROW(migrator.migrate(*queue), DatabaseError);
  EXPECT_EQ(migrator.appliedIdentifiers(*queue), (Ids{"001_parent", "002_child"}));
  queue->read([](Database& db) {
    EXPECT_FALSE(db.tableExists("half_done"));
    EXPECT_FALSE(db.tableExists("later"));
    EXPECT_EQ(db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM parent"), 0);
  });
  EXPECT_TRUE(foreignKeysOn(*queue));
  // The next run retries from the failed migration.
  EXPECT_THROW(migrator.migrate(*queue), DatabaseError);
  EXPECT_EQ(migrator.appliedIdentifiers(*queue).size(), 2u);
}

TEST(DatabaseMigratorTest, ForeignKeysAreSuspendedDuringAMigrationAndCheckedBeforeCommit) {
  auto queue = fileQueue();
  auto migrator = twoTables();
  migrator.migrate(*queue);
  queue->write([](Database& db) {
    db.execute("INSERT INTO parent (id) VALUES ('p')");
    db.execute("INSERT INTO child (parent_id) VALUES ('p')");
  });
  // Rebuilding a referenced table passes through states that enforcement would refuse.
  migrator.registerMigration("003_rebuild_parent", [](Database& db) {
    EXPECT_EQ(db.fetchValue<std::int64_t>("PRAGMA foreign_keys"), 0);
    db.execute("CREATE TABLE parent_new (id TEXT PRIMARY KEY, extra TEXT)");
    db.execute("INSERT INTO parent_new (id) SELECT id FROM parent");
    // With enforcement on, dropping parent would first delete its rows and fail, since a child row
    // still refers to 'p'. The rename then gives that reference its table back.
    db.execute("DROP TABLE parent");
    db.execute("ALTER TABLE parent_new RENAME TO parent");
  });
  EXPECT_EQ(migrator.migrate(*queue), Ids{"003_rebuild_parent"});
  EXPECT_TRUE(foreignKeysOn(*queue));

  // A migration that leaves a dangling reference fails the check and is rolled back.
  migrator.registerMigration("004_orphan", [](Database& db) {
    db.execute("CREATE TABLE marker (x)");
    // Enforcement is off here, so the insert itself succeeds; the violation appears when the
    // references are checked before the commit.
    db.execute("INSERT INTO child (parent_id) VALUES ('nobody')");
  });
  try {
    migrator.migrate(*queue);
    FAIL() << "dangling reference committed";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.isForeignKeyViolation());
    EXPECT_NE(std::string(e.what()).find("004_orphan"), std::string::npos);
  }
  queue->read([](Database& db) {
    EXPECT_FALSE(db.tableExists("marker"));
    // The one row left is the child of 'p' written before the migration.
    EXPECT_EQ(db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM child"), 1);
  });
  EXPECT_EQ(migrator.appliedIdentifiers(*queue).size(), 3u);
  EXPECT_TRUE(foreignKeysOn(*queue));
}

TEST(DatabaseMigratorTest, IdentifiersFromANewerBuildAreLeftAlone) {
  auto queue = fileQueue();
  auto newer = twoTables();
  newer.registerMigration("003_future", [](Database& db) { db.execute("CREATE TABLE future (x)"); });
  newer.migrate(*queue);
  const auto older = twoTables();
  // The extra recorded identifier neither fails the run nor makes the older migrator incomplete;
  // it is merely reported as unknown.
  EXPECT_EQ(older.migrate(*queue), Ids{});
  EXPECT_EQ(older.unknownAppliedIdentifiers(*queue), Ids{"003_future"});
  EXPECT_TRUE(older.hasCompletedMigrations(*queue));
  EXPECT_TRUE(queue->read([](Database& db) { return db.tableExists("future"); }));
}

}  // namespace
}  // namespace kelvara::platform
