/*
 * Checks the database queue from the caller's side: transactions, read-only access, argument
 * binding, opening, error texts, threads and the record helpers. Most tests build a small parent
 * and child schema in a temporary file, change it through write() and look at the outcome in a
 * separate read(), so they see committed state. Failures are checked by SQLite result code rather
 * than by message text. Several tests use the queue again after a failure, since an access that
 * throws must not leave a transaction, a read-only mode or a held queue behind.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <thread>

#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Database/DatabaseRecord.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::platform {
namespace {

// The foreign key from child to parent lets the tests provoke violations, and the NOT NULL columns
// next to the nullable note let them check optional decoding.
std::shared_ptr<DatabaseQueue> makeQueue(const std::string& name = "q") {
  auto queue = DatabaseQueue::open(testing::makeTempDir(name) / "db.sqlite");
  queue->write([](Database& db) {
    db.execute(
        "CREATE TABLE parent (id TEXT PRIMARY KEY);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id TEXT NOT NULL REFERENCES parent(id), note TEXT)");
  });
  return queue;
}

// The table name is concatenated because SQLite cannot bind identifiers, so pass fixed names only.
// COUNT(*) returns one row even for an empty table, which is what makes dereferencing the optional
// valid.
std::int64_t count(DatabaseQueue& queue, const std::string& table) {
  return queue.read([&](Database& db) { return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM " + table); });
}

TEST(DatabaseQueueTest, WriteCommitsOnReturnAndRollsBackOnException) {
  auto queue = makeQueue();
  queue->write([](Database& db) { db.execute("INSERT INTO parent (id) VALUES (?)", {"a"}); });
  // The caller's own exception must come out with its type intact, not wrapped in a DatabaseError,
  // and 'b' must be gone afterwards.
  EXPECT_THROW(queue->write([](Database& db) {
    db.execute("INSERT INTO parent (id) VALUES (?)", {"b"});
    throw std::runtime_error("caller gave up");
  }),
               std::runtime_error);
  // A failing statement rolls back the statements before it in the same write.
  try {
    queue->write([](Database& db) {
      db.execute("INSERT INTO parent (id) VALUES (?)", {"c"});
      // Collides with the 'a' committed by the first write. The insert of 'c' just before it
      // succeeded, so its absence from the final list proves the rollback covers the whole block.
      db.execute("INSERT INTO parent (id) VALUES (?)", {"a"});
    });
    FAIL() << "duplicate key accepted";
  } catch (const DatabaseError& e) {
    // The extended code tells a primary key clash from other constraint failures, which share the
    // primary code SQLITE_CONSTRAINT.
    EXPECT_EQ(e.extendedResultCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_NE(e.sql().find("INSERT INTO parent"), std::string::npos);
  }
  const auto ids = queue->read([](Database& db) {
    std::vector<std::string> out;
    for (const auto& row : db.fetchAll("SELECT id FROM parent ORDER BY id")) out.push_back(row.get<std::string>("id"));
    return out;
  });
  EXPECT_EQ(ids, std::vector<std::string>{"a"});
  // The queue is usable after a failed write: no transaction was left open.
  EXPECT_NO_THROW(queue->write([](Database& db) { EXPECT_TRUE(db.isInsideTransaction()); }));
}

TEST(DatabaseQueueTest, ReadRefusesWritesAndLeavesWritesWorking) {
  auto queue = makeQueue();
  try {
    queue->read([](Database& db) { db.execute("INSERT INTO parent (id) VALUES ('x')"); });
    FAIL() << "read wrote";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.resultCode(), SQLITE_READONLY);
  }
  // Uses the same connection straight after the refused read, so it would fail if the read-only
  // restriction outlived that access.
  queue->write([](Database& db) { db.execute("INSERT INTO parent (id) VALUES ('y')"); });
  EXPECT_EQ(count(*queue, "parent"), 1);
}

TEST(DatabaseQueueTest, ForeignKeysAreEnforcedAndLocksAreWaitedFor) {
  auto queue = makeQueue();
  try {
    queue->write([](Database& db) { db.execute("INSERT INTO child (parent_id) VALUES (?)", {"nobody"}); });
    FAIL() << "orphan accepted";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.isForeignKeyViolation());
  }
  queue->write([](Database& db) {
    db.execute("INSERT INTO parent (id) VALUES ('p')");
    db.execute("INSERT INTO child (parent_id) VALUES ('p')");
  });
  // The reference declares no ON DELETE action, so SQLite refuses to remove a parent that still
  // has a child.
  EXPECT_THROW(queue->write([](Database& db) { db.execute("DELETE FROM parent WHERE id = 'p'"); }), DatabaseError);
  queue->read([](Database& db) {
    EXPECT_EQ(db.fetchValue<std::string>("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(db.fetchValue<std::int64_t>("PRAGMA busy_timeout"), 10000);  // another process's lock is waited for
  });
  // Zero means a lock held elsewhere is reported at once instead of being waited for.
  auto impatient = DatabaseQueue::openInMemory({.busyTimeout = std::chrono::milliseconds(0)});
  impatient->read([](Database& db) { EXPECT_EQ(db.fetchValue<std::int64_t>("PRAGMA busy_timeout"), 0); });

  auto unchecked = DatabaseQueue::openInMemory({.foreignKeysEnabled = false});
  unchecked->read([](Database& db) { EXPECT_EQ(db.fetchValue<std::int64_t>("PRAGMA foreign_keys"), 0); });
}

TEST(DatabaseQueueTest, ArgumentsMustMatchThePlaceholders) {
  auto queue = makeQueue();
  // One placeholder is given no argument, then two. Both must fail: SQLite would bind NULL for a
  // missing argument on its own, and a surplus one would otherwise go unnoticed.
  for (const auto& args : {StatementArguments{}, StatementArguments{"a", "b"}}) {
    try {
      queue->write([&](Database& db) { db.execute("INSERT INTO parent (id) VALUES (?)", args); });
      ADD_FAILURE() << "ran with " << args.size() << " arguments";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.resultCode(), SQLITE_RANGE);
    }
  }
  // The surplus case must not leave its row behind either, even if the insert had already run when
  // the mismatch was found.
  EXPECT_EQ(count(*queue, "parent"), 0);
  // Several statements consume the arguments in order.
  queue->write([](Database& db) {
    // The first statement has one placeholder and takes the first "p"; the second has two and
    // takes "p" and "n". The parent row must exist by then, or the foreign key would refuse the
    // child.
    db.execute("INSERT INTO parent (id) VALUES (?); INSERT INTO child (parent_id, note) VALUES (?, ?);", {"p", "p", "n"});
  });
  EXPECT_EQ(count(*queue, "child"), 1);
  // A value that looks like SQL is only ever data.
  const std::string hostile = "x'); DROP TABLE parent; --";
  queue->write([&](Database& db) { db.execute("INSERT INTO parent (id) VALUES (?)", {hostile}); });
  EXPECT_EQ(queue->read([&](Database& db) { return db.fetchValue<std::string>("SELECT id FROM parent WHERE id = ?", {hostile}); }),
            hostile);
  // A fetch returns the rows of one statement, so a second statement in the text is an error
  // rather than being silently ignored.
  EXPECT_THROW(queue->read([](Database& db) { db.fetchAll("SELECT 1; SELECT 2"); }), DatabaseError);
}

TEST(DatabaseQueueTest, SchemaStatementsTakeEffect) {
  auto queue = makeQueue();
  queue->write([](Database& db) {
    // CREATE INDEX and CREATE VIEW need t to exist when they are compiled, so the statements of
    // one text have to be prepared one after another, each after the previous one has run.
    db.execute("CREATE TABLE t (a, b); CREATE INDEX t_a ON t(a); CREATE VIEW v AS SELECT a FROM t");
    db.execute("INSERT INTO t VALUES (1, 2), (3, 4)");
    db.execute("DROP VIEW v");
    db.execute("DROP INDEX t_a");
    db.execute("ALTER TABLE t DROP COLUMN b");
    db.execute("DELETE FROM t");
  });
  queue->read([](Database& db) {
    // Reads the schema back instead of relying on the absence of errors: of columns a and b only a
    // remains, the two rows are gone, and neither the view nor the index is still listed.
    EXPECT_EQ(db.columns("t").size(), 1u);
    EXPECT_EQ(db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM t"), 0);
    EXPECT_EQ(db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('v', 't_a')"), 0);
  });
  // The second drop meets a table that the first has just removed and must pass as a no-op.
  queue->write([](Database& db) { db.execute("DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS t"); });
  EXPECT_FALSE(queue->read([](Database& db) { return db.tableExists("t"); }));
}

TEST(DatabaseQueueTest, NestedAccessOnOneThreadIsRefused) {
  auto queue = makeQueue();
  // The thread already holds the queue, so waiting for it again could never end. The inner call
  // throws logic_error instead, and the read that follows shows the queue was released.
  EXPECT_THROW(queue->write([&](Database&) { queue->read([](Database&) {}); }), std::logic_error);
  EXPECT_NO_THROW(queue->read([](Database&) {}));
}

TEST(DatabaseQueueTest, OpeningFailuresAreErrors) {
  const auto dir = testing::makeTempDir("open");
  {
    // The inner scope closes the stream, so the junk bytes are in the file before SQLite opens it.
    std::ofstream junk(dir / "junk.sqlite");
    junk << std::string(4096, 'j');
  }
  try {
    // SQLite reads the file header lazily, so a bare open would succeed on junk. The test requires
    // the failure to surface from open() and not from the first query.
    DatabaseQueue::open(dir / "junk.sqlite");
    FAIL() << "opened a file that is not a database";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.resultCode(), SQLITE_NOTADB);
  }
  try {
    // SQLite creates a missing database file but not a missing folder.
    DatabaseQueue::open(dir / "missing-folder" / "db.sqlite");
    FAIL() << "opened a file in a missing folder";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.resultCode(), SQLITE_CANTOPEN);
  }
}

// What a person reads is chosen by SQLite's result code, never by its message; the SQL, the
// message and the path stay in what() for the log.
TEST(DatabaseErrorTest, PeopleReadTheResultCodesMeaning) {
  const std::string damaged =
      "Kelvara’s library database is damaged and cannot be read. Restore it from a backup, or move it aside to start "
      "with an empty library.";
  // Pairs codes with the text a person should see. Extended codes keep the primary code in their
  // low byte: SQLITE_IOERR | (13 << 8) is 10 + 3328 = 3338, and 3338 & 0xff is 10 again, so it
  // must read as an I/O error.
  const struct {
    int code;
    const char* message;  ///< deliberately misleading where the code says otherwise
    std::string expected;
  } cases[] = {
      {SQLITE_FULL, "attempt to write a readonly database", diskFullDescription},
      {SQLITE_IOERR | (13 << 8), "disk I/O error", "The disk reported an error while Kelvara was using its library. Check the disk, then try again."},
      {SQLITE_READONLY, "database or disk is full", dataFolderNotWritableDescription},
      {SQLITE_READONLY | (6 << 8), "attempt to write a readonly database", dataFolderNotWritableDescription},
      {SQLITE_CANTOPEN, "unable to open database file", dataFolderNotWritableDescription},
      {SQLITE_BUSY, "database is locked",
       "Another Kelvara process is using the library. Wait for it to finish or close it, then try again."},
      {SQLITE_CORRUPT, "database disk image is malformed", damaged},
      {SQLITE_NOTADB, "file is not a database", damaged},
      {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed",
       "Kelvara’s library holds data this version cannot use. Try again; if it keeps happening, see the log."},
      {SQLITE_ERROR, "no such table: item",
       "Kelvara’s library reported an error. Try again; if it keeps happening, see the log."},
  };
  for (const auto& c : cases) {
    const DatabaseError e(c.code, c.message, "INSERT INTO item (kind) VALUES (?)");
    EXPECT_EQ(e.localizedDescription(), c.expected) << c.code;
    // The log text keeps the full extended code, so the I/O case starts with "SQLite error 3338",
    // together with the misleading message and the SQL.
    EXPECT_EQ(std::string(e.what()),
              "SQLite error " + std::to_string(c.code) + ": " + c.message + " - while executing `INSERT INTO item (kind) VALUES (?)`");
  }

  // A real refused write, and a real open of something that is not a database.
  auto queue = makeQueue("readonly");
  try {
    queue->write([](Database& db) {
      // Makes SQLite refuse the insert with SQLITE_READONLY without touching file permissions.
      db.execute("PRAGMA query_only = ON");
      db.execute("INSERT INTO parent (id) VALUES (?)", {"a"});
    });
    FAIL() << "wrote with query_only on";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.resultCode(), SQLITE_READONLY);
    // Goes through the free function that takes an exception_ptr, which must find the same
    // description as the member function does.
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(e)), dataFolderNotWritableDescription);
  }
  const auto dir = testing::makeTempDir("notadb");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened below.
  std::ofstream(dir / "junk.sqlite") << std::string(4096, 'j');
  try {
    DatabaseQueue::open(dir / "junk.sqlite");
    FAIL() << "opened a file that is not a database";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.localizedDescription(), damaged);
    EXPECT_NE(std::string(e.what()).find("SQLite error 26: file is not a database"), std::string::npos) << e.what();
  }
}

TEST(DatabaseQueueTest, DataSurvivesReopeningAndInMemoryDatabasesAreSeparate) {
  const auto path = testing::makeTempDir("reopen") / "db.sqlite";
  // The returned pointer is a temporary released at the end of the statement, so the count below
  // comes from a second open of the same path.
  DatabaseQueue::open(path)->write([](Database& db) { db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)"); });
  EXPECT_EQ(count(*DatabaseQueue::open(path), "t"), 1);

  auto a = DatabaseQueue::openInMemory();
  auto b = DatabaseQueue::openInMemory();
  a->write([](Database& db) { db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)"); });
  // The table created through a must be invisible to b; a shared in-memory database would show it
  // here.
  EXPECT_FALSE(b->read([](Database& db) { return db.tableExists("t"); }));
  EXPECT_TRUE(a->path().empty());
}

TEST(DatabaseQueueTest, ConcurrentWritersNeverLoseAnUpdate) {
  auto queue = makeQueue("concurrent");
  queue->write([](Database& db) { db.execute("CREATE TABLE counter (n INTEGER NOT NULL); INSERT INTO counter VALUES (0)"); });
  constexpr int kThreads = 8;
  constexpr int kWrites = 50;
  // Holds the threads back until all eight have arrived, so that their writes really compete.
  std::latch start(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; a reference would
    // mix up the ids built from it.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kWrites; ++i) {
        // An exception leaving a thread function would terminate the process, so failures are
        // counted here and checked after the joins.
        try {
          queue->write([&](Database& db) {
            // Read-modify-write: only correct when writes never interleave.
            const auto n = *db.fetchValue<std::int64_t>("SELECT n FROM counter");
            db.execute("UPDATE counter SET n = ?", {n + 1});
            db.execute("INSERT INTO parent (id) VALUES (?)", {std::to_string(t) + "-" + std::to_string(i)});
          });
          // Mixes reads in at i = 0, 10, 20, 30 and 40, so that switching between read and write
          // access is contended too.
          if (i % 10 == 0) queue->read([](Database& db) { db.fetchAll("SELECT * FROM parent"); });
        } catch (...) {
          failures.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // The ids are distinct, such as "3-17", so no insert can collide and 8 * 50 = 400 rows must
  // exist. The counter must reach the same 400; a lower value would mean two writes read the same
  // n.
  EXPECT_EQ(count(*queue, "parent"), kThreads * kWrites);
  EXPECT_EQ(queue->read([](Database& db) { return db.fetchValue<std::int64_t>("SELECT n FROM counter"); }),
            kThreads * kWrites);
}

struct Note {
  std::int64_t id = 0;
  std::string parentId;
  std::optional<std::string> note;

  static constexpr std::string_view databaseTableName = "child";
  static constexpr std::array<std::string_view, 3> databaseColumns{"id", "parent_id", "note"};
  // Listed in the order of databaseColumns; a new field has to go at the same position in both.
  StatementArguments databaseValues() const { return {id, parentId, note}; }
  static Note fromRow(const Row& row) {
    // Only note may be NULL in the table, so it alone is read with optional(); the others throw on
    // NULL.
    return {row.get<std::int64_t>("id"), row.get<std::string>("parent_id"), row.optional<std::string>("note")};
  }
  bool operator==(const Note&) const = default;
};

TEST(DatabaseRecordTest, InsertUpdateFetchDelete) {
  auto queue = makeQueue("records");
  queue->write([](Database& db) {
    db.execute("INSERT INTO parent (id) VALUES ('p'), ('q')");
    record::insert(db, Note{1, "p", std::nullopt});
    record::insert(db, Note{2, "q", "hello"});
  });
  EXPECT_THROW(queue->write([](Database& db) { record::insert(db, Note{1, "q", "again"}); }), DatabaseError);
  // Updating a key that does not exist throws, whereas fetching one gives nullopt and deleting one
  // returns false.
  EXPECT_THROW(queue->write([](Database& db) { record::update(db, Note{9, "p", std::nullopt}); }), RecordNotFoundError);
  queue->write([](Database& db) { record::update(db, Note{1, "q", "changed"}); });
  queue->read([](Database& db) {
    EXPECT_EQ(record::fetchByKey<Note>(db, 1), (Note{1, "q", "changed"}));
    EXPECT_EQ(record::fetchByKey<Note>(db, 3), std::nullopt);
    EXPECT_EQ(record::fetchCount<Note>(db), 2);
    EXPECT_EQ(record::fetchAll<Note>(db, "SELECT * FROM child WHERE note = ?", {"hello"}),
              std::vector<Note>{(Note{2, "q", "hello"})});
  });
  EXPECT_TRUE(queue->write([](Database& db) { return record::deleteByKey<Note>(db, 2); }));
  EXPECT_FALSE(queue->write([](Database& db) { return record::deleteByKey<Note>(db, 2); }));
  // A row that does not decode fails the whole fetch.
  queue->write([](Database& db) { db.execute("INSERT INTO child (id, parent_id, note) VALUES (5, 'p', x'FF')"); });
  // The note is the single byte FF, which TEXT affinity leaves a blob and which is not valid
  // UTF-8. It is present but unreadable as a string, so optional() throws instead of giving
  // nullopt, and the good row is not returned either.
  EXPECT_THROW(queue->read([](Database& db) { return record::fetchAll<Note>(db); }), RowDecodingError);
}

}  // namespace
}  // namespace kelvara::platform
