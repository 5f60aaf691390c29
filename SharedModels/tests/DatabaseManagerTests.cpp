/*
 * Proves that the chain of schema migrations ends in one exact schema, wherever a database starts,
 * and that rows survive the way there. The tests migrate a file or in-memory database fully or up
 * to a named step, fill it with one row per table, go on migrating, and compare the result with
 * the expected tables below. Later tests cover a migration that fails midway, foreign keys, and
 * opening the real file under a data folder set through the environment. The order of the
 * migration list matters throughout, because tests slice it by position.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <set>

#include "Platform/Log/Log.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::Database;
using platform::DatabaseError;
using platform::DatabaseQueue;
using platform::DatabaseValue;
using Ids = std::vector<std::string>;

// In the order they run. There is no 004, so a position does not follow from the number: index 3
// is 005, and the first eight entries end with 009. A new migration goes at the end and needs its
// effect added to the schema, column and row tables below.
const Ids kMigrations = {"001_initial_schema",
                         "002_byok_estimated_cost",
                         "003_video_thumbnail",
                         "005_candidate_rubric_integrity_coldopen",
                         "006_drop_cloud_enhance_enabled",
                         "007_drop_byok_usage",
                         "008_candidate_quality_defects",
                         "009_drop_candidate_avg_score",
                         "010_content_language",
                         "011_candidate_rank",
                         "012_candidate_framing_issue"};

using SchemaEntry = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;

// sqlite_master of a fully migrated database: type, name, table, sql (NULL for SQLite's own
// primary-key indexes). The table texts are what SQLite keeps after the ALTER statements.
const std::vector<SchemaEntry> kFinalSchema = {
    {"table", "candidates", "candidates",
     "CREATE TABLE candidates (\n"
     "    id TEXT PRIMARY KEY,\n"
     "    video_id TEXT NOT NULL REFERENCES library_videos(id),\n"
     "    start_seconds REAL NOT NULL,\n"
     "    end_seconds REAL NOT NULL,\n"
     "    brief_summary TEXT,\n"
     "    stage TEXT NOT NULL,\n"
     "    source TEXT NOT NULL DEFAULT 'localBasic',\n"
     "    hooks_json TEXT,\n"
     "    render_path TEXT,\n"
     "    thumbnail_path TEXT,\n"
     "    created_at TEXT NOT NULL,\n"
     "    updated_at TEXT NOT NULL\n"
     ", rubric_scores TEXT, integrity_risk TEXT, cold_open TEXT, quality_score INTEGER, defects TEXT, rank INTEGER, "
     "framing_issue TEXT)"},
    {"table", "feedback", "feedback",
     "CREATE TABLE feedback (\n"
     "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "    video_id TEXT NOT NULL,\n"
     "    clip_id TEXT NOT NULL,\n"
     "    action TEXT NOT NULL,\n"
     "    comment TEXT,\n"
     "    created_at TEXT NOT NULL\n"
     ")"},
    {"index", "idx_candidates_quality_score", "candidates",
     "CREATE INDEX idx_candidates_quality_score ON candidates(quality_score)"},
    {"index", "idx_candidates_stage", "candidates", "CREATE INDEX idx_candidates_stage ON candidates(stage)"},
    {"index", "idx_candidates_video_id", "candidates", "CREATE INDEX idx_candidates_video_id ON candidates(video_id)"},
    {"index", "idx_feedback_video_id", "feedback", "CREATE INDEX idx_feedback_video_id ON feedback(video_id)"},
    {"index", "idx_library_videos_imported_at", "library_videos",
     "CREATE INDEX idx_library_videos_imported_at ON library_videos(imported_at)"},
    {"index", "idx_pipeline_jobs_status", "pipeline_jobs", "CREATE INDEX idx_pipeline_jobs_status ON pipeline_jobs(status)"},
    {"index", "idx_pipeline_jobs_video_id", "pipeline_jobs",
     "CREATE INDEX idx_pipeline_jobs_video_id ON pipeline_jobs(video_id)"},
    {"table", "kelvara_migrations", "kelvara_migrations",
     "CREATE TABLE kelvara_migrations (identifier TEXT NOT NULL PRIMARY KEY)"},
    {"table", "library_videos", "library_videos",
     "CREATE TABLE library_videos (\n"
     "    id TEXT PRIMARY KEY,\n"
     "    title TEXT NOT NULL,\n"
     "    file_path TEXT NOT NULL,\n"
     "    bookmark_data BLOB NOT NULL,\n"
     "    duration_seconds REAL,\n"
     "    width INTEGER,\n"
     "    height INTEGER,\n"
     "    content_language TEXT,\n"
     "    source_identity_json TEXT,\n"
     "    imported_at TEXT NOT NULL\n"
     ", thumbnail_path TEXT)"},
    {"table", "pipeline_jobs", "pipeline_jobs",
     "CREATE TABLE pipeline_jobs (\n"
     "    id TEXT PRIMARY KEY,\n"
     "    video_id TEXT NOT NULL REFERENCES library_videos(id),\n"
     "    current_pass TEXT NOT NULL,\n"
     "    status TEXT NOT NULL,\n"
     "    completed_clip_ids_json TEXT,\n"
     "    bookmark_data BLOB,\n"
     "    source_identity_json TEXT,\n"
     "    error_message TEXT,\n"
     "    started_at TEXT NOT NULL,\n"
     "    updated_at TEXT NOT NULL\n"
     ")"},
    {"index", "sqlite_autoindex_candidates_1", "candidates", std::nullopt},
    {"index", "sqlite_autoindex_kelvara_migrations_1", "kelvara_migrations", std::nullopt},
    {"index", "sqlite_autoindex_library_videos_1", "library_videos", std::nullopt},
    {"index", "sqlite_autoindex_pipeline_jobs_1", "pipeline_jobs", std::nullopt},
    {"table", "sqlite_sequence", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
};

using Column = Database::ColumnInfo;
// Shortens the common case of a nullable column without default. The default is SQL text, so a
// string default keeps its quotes, as in 'localBasic'. pk is the column's place in the primary
// key, with 0 for columns outside it.
Column col(std::string name, std::string type, bool notNull = false, std::optional<std::string> dflt = std::nullopt,
           int pk = 0) {
  return Column{std::move(name), std::move(type), notNull, std::move(dflt), pk};
}

// Column order is part of the comparison. SQLite appends added columns, which is why
// thumbnail_path stands last in library_videos, after imported_at. A TEXT primary key is listed as
// nullable because SQLite implies no NOT NULL for it.
const std::map<std::string, std::vector<Column>> kFinalColumns = {
    {"library_videos",
     {col("id", "TEXT", false, std::nullopt, 1), col("title", "TEXT", true), col("file_path", "TEXT", true),
      col("bookmark_data", "BLOB", true), col("duration_seconds", "REAL"), col("width", "INTEGER"),
      col("height", "INTEGER"), col("content_language", "TEXT"), col("source_identity_json", "TEXT"),
      col("imported_at", "TEXT", true), col("thumbnail_path", "TEXT")}},
    {"pipeline_jobs",
     {col("id", "TEXT", false, std::nullopt, 1), col("video_id", "TEXT", true), col("current_pass", "TEXT", true),
      col("status", "TEXT", true), col("completed_clip_ids_json", "TEXT"), col("bookmark_data", "BLOB"),
      col("source_identity_json", "TEXT"), col("error_message", "TEXT"), col("started_at", "TEXT", true),
      col("updated_at", "TEXT", true)}},
    {"candidates",
     {col("id", "TEXT", false, std::nullopt, 1), col("video_id", "TEXT", true), col("start_seconds", "REAL", true),
      col("end_seconds", "REAL", true), col("brief_summary", "TEXT"), col("stage", "TEXT", true),
      col("source", "TEXT", true, "'localBasic'"), col("hooks_json", "TEXT"), col("render_path", "TEXT"),
      col("thumbnail_path", "TEXT"), col("created_at", "TEXT", true), col("updated_at", "TEXT", true),
      col("rubric_scores", "TEXT"), col("integrity_risk", "TEXT"), col("cold_open", "TEXT"),
      col("quality_score", "INTEGER"), col("defects", "TEXT"), col("rank", "INTEGER"), col("framing_issue", "TEXT")}},
    {"feedback",
     {col("id", "INTEGER", false, std::nullopt, 1), col("video_id", "TEXT", true), col("clip_id", "TEXT", true),
      col("action", "TEXT", true), col("comment", "TEXT"), col("created_at", "TEXT", true)}},
};

// Sorting by name makes the result independent of creation order and lines it up with the expected
// list, which is sorted the same way. The sql column is read as optional because SQLite stores
// NULL there for its automatic indexes.
std::vector<SchemaEntry> schemaOf(DatabaseQueue& queue) {
  return queue.read([](Database& db) {
    std::vector<SchemaEntry> out;
    for (const auto& row : db.fetchAll("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name")) {
      out.emplace_back(row.get<std::string>("type"), row.get<std::string>("name"), row.get<std::string>("tbl_name"),
                       row.optional<std::string>("sql"));
    }
    return out;
  });
}

void expectFinalSchema(DatabaseQueue& queue) {
  const auto schema = schemaOf(queue);
  // Sizes first, as the loop indexes both lists. A failed assert leaves only this helper; the
  // calling test goes on.
  ASSERT_EQ(schema.size(), kFinalSchema.size());
  for (std::size_t i = 0; i < schema.size(); ++i) {
    // The SQL is compared as text, so a mere change of spacing in a CREATE statement of a
    // migration fails here.
    EXPECT_EQ(schema[i], kFinalSchema[i]) << std::get<1>(kFinalSchema[i]);
  }
  // Checks the same tables a second time through their parsed columns, where a mismatch is easier
  // to read than in the long SQL text.
  queue.read([](Database& db) {
    for (const auto& [table, columns] : kFinalColumns) EXPECT_EQ(db.columns(table), columns) << table;
    EXPECT_FALSE(db.tableExists("byok_usage"));
  });
}

// Puts the database in a directory of its own. Some tests open two databases under the same name
// and depend on their being separate files.
std::shared_ptr<DatabaseQueue> fileQueue(const std::string& name = "db") {
  return DatabaseQueue::open(testing::makeTempDir(name) / "kelvara.sqlite");
}

TEST(DatabaseManagerTest, AnEmptyFileGetsExactlyTheFinalSchema) {
  auto queue = fileQueue();
  EXPECT_EQ(DatabaseManager::migrator().migrationIdentifiers(), kMigrations);
  // migrate returns the identifiers it ran in this call, while appliedIdentifiers below reads what
  // the database has recorded.
  EXPECT_EQ(DatabaseManager::migrator().migrate(*queue), kMigrations);
  expectFinalSchema(*queue);
  EXPECT_EQ(DatabaseManager::migrator().appliedIdentifiers(*queue), kMigrations);
  // Running the migrator again changes nothing.
  EXPECT_EQ(DatabaseManager::migrator().migrate(*queue), Ids{});
  expectFinalSchema(*queue);
}

TEST(DatabaseManagerTest, InMemoryDatabasesAreMigratedAndIndependent) {
  // Two databases are made so that the row written to the first can be looked for in the second; a
  // shared memory database would show a count of 1.
  auto a = DatabaseManager::inMemoryDatabase();
  auto b = DatabaseManager::inMemoryDatabase();
  expectFinalSchema(*a);
  a->write([](Database& db) {
    db.execute("INSERT INTO feedback (video_id, clip_id, action, created_at) VALUES ('v', 'c', 'liked', 'now')");
  });
  EXPECT_EQ(b->read([](Database& db) { return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM feedback"); }), 0);
  // SQLite keeps this setting per connection, not in the file, so each way of opening a database
  // has to switch it on.
  EXPECT_EQ(a->read([](Database& db) { return db.fetchValue<std::int64_t>("PRAGMA foreign_keys"); }), 1);
}

// Values for every column any stage of the schema has; a row is inserted with those of its
// stage's columns.
const std::map<std::string, std::map<std::string, DatabaseValue>> kStageValues = {
    {"library_videos",
     {{"id", "0F8E2D1C-AAAA-4BBB-8CCC-000000000001"}, {"title", "Talk"}, {"file_path", "/videos/talk.mp4"},
      {"bookmark_data", platform::DatabaseBlob{1, 2, 3}}, {"duration_seconds", 3600.5}, {"width", 1920},
      {"height", 1080}, {"detected_language", "en"}, {"user_language_override", "japanese"},
      {"content_language", "korean"},
      {"source_identity_json", "{\"fileSize\":12}"}, {"imported_at", "2025-03-01T14:05:09Z"},
      {"thumbnail_path", "/thumbs/video_thumb.jpg"}}},
    {"pipeline_jobs",
     {{"id", "0F8E2D1C-AAAA-4BBB-8CCC-000000000002"}, {"video_id", "0F8E2D1C-AAAA-4BBB-8CCC-000000000001"},
      {"current_pass", "render"}, {"status", "paused"}, {"completed_clip_ids_json", "[]"},
      {"bookmark_data", platform::DatabaseBlob{9}}, {"detected_language", "en"},
      {"source_identity_json", "{\"fileSize\":12}"}, {"cloud_enhance_enabled", 1}, {"error_message", "boom"},
      {"started_at", "2025-03-01T14:06:00Z"}, {"updated_at", "2025-03-01T14:07:00Z"}}},
    {"candidates",
     {{"id", "0F8E2D1C-AAAA-4BBB-8CCC-000000000003"}, {"video_id", "0F8E2D1C-AAAA-4BBB-8CCC-000000000001"},
      {"start_seconds", 12.25}, {"end_seconds", 70.5}, {"brief_summary", "complete"}, {"avg_score", 4.5},
      {"stage", "rendered"}, {"source", "llmEnhanced"}, {"hooks_json", "[{\"text\":\"t\",\"integrityCheckPassed\":true}]"},
      {"render_path", "/r.mp4"}, {"thumbnail_path", "/t.jpg"}, {"created_at", "2025-03-01T14:08:00Z"},
      {"updated_at", "2025-03-01T14:09:00Z"}, {"rubric_scores", "{}"}, {"integrity_risk", "low"},
      {"cold_open", "{\"quoteText\":\"q\",\"startSeconds\":13,\"endSeconds\":15}"}, {"quality_score", 5},
      {"defects", "[\"dangling_reference\"]"}, {"rank", 2}, {"framing_issue", "multiPerson"}}},
    {"feedback",
     {{"id", 7}, {"video_id", "any text"}, {"clip_id", "also any text"}, {"action", "liked"}, {"comment", "great"},
      {"created_at", "2025-03-01T14:10:00Z"}}},
    {"byok_usage",
     {{"id", 3}, {"video_id", "v"}, {"pass", "discover"}, {"provider", "p"}, {"model", "m"}, {"input_tokens", 10},
      {"output_tokens", 20}, {"estimated_cost_usd", 0.5}, {"created_at", "2025-03-01T14:11:00Z"}}},
};

// Inserts one row into each table that exists at the current stage, using just the columns that
// stage has. library_videos comes first because jobs and candidates reference its row and foreign
// keys are enforced.
void insertStageRows(DatabaseQueue& queue) {
  queue.write([](Database& db) {
    for (const char* table : {"library_videos", "pipeline_jobs", "candidates", "feedback", "byok_usage"}) {
      // byok_usage is gone once migration 007 has run.
      if (!db.tableExists(table)) continue;
      std::string names;
      std::string marks;
      platform::StatementArguments values;
      for (const auto& column : db.columns(table)) {
        // For a table with columns id and title this builds "id", "title" and the marks ?, ? while
        // the values are collected in the same order.
        names += (names.empty() ? "\"" : ", \"") + column.name + "\"";
        marks += marks.empty() ? "?" : ", ?";
        // at throws for a column that has no entry, so a migration that adds a column cannot slip
        // past the sample rows unnoticed.
        values.push_back(kStageValues.at(table).at(column.name));
      }
      // Column names come from the database's own schema, never from outside.
      db.execute(std::string("INSERT INTO ") + table + " (" + names + ") VALUES (" + marks + ")", values);
    }
  });
}

TEST(DatabaseManagerTest, EveryEarlierStageUpgradesToTheSameSchemaKeepingItsRows) {
  // stage is the number of migrations already run, so the last of them is at stage - 1. It ends
  // one short of the full list because a complete database has nothing left to upgrade.
  for (std::size_t stage = 1; stage < kMigrations.size(); ++stage) {
    SCOPED_TRACE("stopped after " + kMigrations[stage - 1]);
    auto queue = fileQueue("stage");
    const auto migrator = DatabaseManager::migrator();
    // The second argument is the last migration to run: with stage 8 this stops after 009 and
    // returns eight names.
    ASSERT_EQ(migrator.migrate(*queue, kMigrations[stage - 1]).size(), stage);
    std::map<std::string, std::set<std::string>> stageColumns;
    // The columns must be noted before the upgrade, since the old ones cannot be looked up
    // afterwards.
    queue->read([&](Database& db) {
      for (const auto& [table, values] : kStageValues) {
        for (const auto& c : db.columns(table)) stageColumns[table].insert(c.name);
      }
    });
    insertStageRows(*queue);

    // The rest of the list, in order. From stage 8 that is 010, 011 and 012.
    EXPECT_EQ(migrator.migrate(*queue), Ids(kMigrations.begin() + static_cast<long>(stage), kMigrations.end()));
    expectFinalSchema(*queue);
    queue->read([&](Database& db) {
      for (const auto& [table, columns] : kFinalColumns) {
        const auto rows = db.fetchAll("SELECT * FROM " + table);
        // One row went in, so exactly one must remain; asserted because the loop below reads it.
        ASSERT_EQ(rows.size(), 1u) << table;
        for (const auto& column : columns) {
          // content_language is user_language_override renamed; other new columns start NULL.
          const std::string source = column.name == "content_language" ? "user_language_override" : column.name;
          // True if the column was there before the upgrade, under its old or its present name.
          const bool existed = stageColumns[table].count(source) != 0 || stageColumns[table].count(column.name) != 0;
          // Columns that did not exist yet must be NULL, which is what an empty DatabaseValue
          // stands for. For content_language, stage 8 still has user_language_override, so
          // "japanese" is expected; at stage 9 the column is already renamed and was filled with
          // its own "korean".
          const DatabaseValue expected =
              existed ? kStageValues.at(table).at(stageColumns[table].count(source) ? source : column.name) : DatabaseValue();
          EXPECT_EQ(*rows[0].find(column.name), expected) << table << "." << column.name;
        }
      }
      // The AUTOINCREMENT counter survives, so ids are never reused.
      EXPECT_EQ(db.fetchValue<std::int64_t>("SELECT seq FROM sqlite_sequence WHERE name = 'feedback'"), 7);
    });
  }
}

// The sample video carries "en" as detected language and "japanese" as the user's override, so the
// final value shows which of the two columns was kept.
TEST(DatabaseManagerTest, StageNineRunsTheLastThreeAndKeepsTheLanguageChoice) {
  auto queue = fileQueue();
  const auto migrator = DatabaseManager::migrator();
  migrator.migrate(*queue, "009_drop_candidate_avg_score");
  insertStageRows(*queue);
  EXPECT_EQ(migrator.migrate(*queue), (Ids{"010_content_language", "011_candidate_rank", "012_candidate_framing_issue"}));
  EXPECT_EQ(queue->read([](Database& db) { return db.fetchValue<std::string>("SELECT content_language FROM library_videos"); }),
            "japanese");
}

TEST(DatabaseManagerTest, ByokCostColumnIsAddedOnlyWhenMissing) {
  const auto migrator = DatabaseManager::migrator();
  // A byok_usage table made without the column gains it, 0 in every existing row.
  auto queue = fileQueue();
  // Stops after 001, because the table has to be replaced before 002 looks at it.
  migrator.migrate(*queue, "001_initial_schema");
  queue->write([](Database& db) {
    db.execute("DROP TABLE byok_usage");
    db.execute(
        "CREATE TABLE byok_usage (id INTEGER PRIMARY KEY AUTOINCREMENT, video_id TEXT NOT NULL, pass TEXT NOT NULL, "
        "provider TEXT NOT NULL, model TEXT NOT NULL, input_tokens INTEGER NOT NULL, output_tokens INTEGER NOT NULL, "
        "created_at TEXT NOT NULL)");
    // Two rows, so that filling in the new column is seen to reach more than one.
    db.execute(
        "INSERT INTO byok_usage (video_id, pass, provider, model, input_tokens, output_tokens, created_at) "
        "VALUES ('a', 'scan', 'p', 'm', 1, 2, 't'), ('b', 'rank', 'p', 'm', 3, 4, 't')");
  });
  // The target is named because a full run would go on to 007, which drops this table.
  EXPECT_EQ(migrator.migrate(*queue, "002_byok_estimated_cost"), Ids{"002_byok_estimated_cost"});
  queue->read([](Database& db) {
    const auto rows = db.fetchAll("SELECT estimated_cost_usd FROM byok_usage");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) EXPECT_EQ(row.get<double>("estimated_cost_usd"), 0.0);
  });

  // The table of the initial schema already has it and is left exactly as it was.
  auto fresh = fileQueue();
  migrator.migrate(*fresh, "001_initial_schema");
  // Taken after 001, so the comparison covers 002 alone. Recording that 002 ran adds a row to
  // kelvara_migrations, which leaves sqlite_master as it was.
  const auto before = schemaOf(*fresh);
  migrator.migrate(*fresh, "002_byok_estimated_cost");
  EXPECT_EQ(schemaOf(*fresh), before);
}

// Makes one migration fail and checks that its work is rolled back as a whole: neither the schema
// nor the list of applied migrations may move, and a later run picks up at the same place.
TEST(DatabaseManagerTest, AFailingMigrationLeavesTheRecordedStateAndSchemaUnchanged) {
  auto queue = fileQueue();
  const auto migrator = DatabaseManager::migrator();
  migrator.migrate(*queue, "009_drop_candidate_avg_score");
  insertStageRows(*queue);
  // An index on detected_language makes 010's DROP COLUMN fail after nothing else went wrong.
  queue->write([](Database& db) { db.execute("CREATE INDEX extra ON library_videos(detected_language)"); });
  // Read after the extra index was made, so that index belongs to the state that must be kept.
  const auto before = schemaOf(*queue);
  try {
    migrator.migrate(*queue);
    FAIL() << "migration 010 ran";
  } catch (const DatabaseError& e) {
    // The message has to name the column, which shows that the failure is the one provoked here
    // and not some other error.
    EXPECT_NE(e.message().find("detected_language"), std::string::npos) << e.what();
  }
  // The first eight entries, which end with 009; 010 must not be recorded.
  EXPECT_EQ(migrator.appliedIdentifiers(*queue), Ids(kMigrations.begin(), kMigrations.begin() + 8));
  EXPECT_EQ(schemaOf(*queue), before);
  // Enforcement must be on after a failed run too, not only after a successful one.
  EXPECT_EQ(queue->read([](Database& db) { return db.fetchValue<std::int64_t>("PRAGMA foreign_keys"); }), 1);
  // The next start retries from the failed migration.
  queue->write([](Database& db) { db.execute("DROP INDEX extra"); });
  // The failed 010 and the two migrations that had not been reached.
  EXPECT_EQ(migrator.migrate(*queue).size(), 3u);
  expectFinalSchema(*queue);
}

// Deleting a video neither removes nor clears the rows that refer to it; the statement fails
// instead. Callers therefore have to delete the dependent rows themselves, as the last write does.
TEST(DatabaseManagerTest, ReferencesHaveNoDeleteActions) {
  auto queue = DatabaseManager::inMemoryDatabase();
  insertStageRows(*queue);
  const std::string video = "0F8E2D1C-AAAA-4BBB-8CCC-000000000001";
  // Runs one statement and passes only if it fails for a foreign key; another database error or a
  // success counts as a failure of the test.
  const auto expectForeignKeyFailure = [&](const std::string& sql, const platform::StatementArguments& args) {
    try {
      queue->write([&](Database& db) { db.execute(sql, args); });
      ADD_FAILURE() << sql;
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.isForeignKeyViolation()) << e.what();
    }
  };
  // The sample job and candidate still refer to this video.
  expectForeignKeyFailure("DELETE FROM library_videos WHERE id = ?", {video});
  expectForeignKeyFailure(
      "INSERT INTO candidates (id, video_id, start_seconds, end_seconds, stage, created_at, updated_at) "
      "VALUES ('c2', 'no such video', 0, 1, 'discovered', 't', 't')",
      {});
  expectForeignKeyFailure(
      "INSERT INTO pipeline_jobs (id, video_id, current_pass, status, started_at, updated_at) "
      "VALUES ('j2', 'no such video', 'ingest', 'pending', 't', 't')",
      {});
  // feedback.video_id is declared without REFERENCES, so a row may name a video that does not
  // exist.
  queue->write([](Database& db) {
    db.execute("INSERT INTO feedback (video_id, clip_id, action, created_at) VALUES ('no such video', 'c', 'a', 't')");
  });
  // Dependent rows go first and the video last. With the video first, the write would fail just as
  // the lone delete above did.
  queue->write([&](Database& db) {
    db.execute("DELETE FROM candidates WHERE video_id = ?", {video});
    db.execute("DELETE FROM pipeline_jobs WHERE video_id = ?", {video});
    db.execute("DELETE FROM feedback WHERE video_id = ?", {video});
    db.execute("DELETE FROM library_videos WHERE id = ?", {video});
  });
  EXPECT_EQ(queue->read([](Database& db) { return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM library_videos"); }), 0);
}

TEST(DatabaseManagerTest, OpenDatabaseCreatesTheFoldersOnceAndReopensWithoutMigrating) {
  // None of these nested folders exists, so opening has to create the whole chain.
  const auto data = testing::makeTempDir("appsupport") / "no" / "such" / "folder";
  // Set before databasePath is called, as the path is derived from this variable.
  testing::ScopedEnv env("XDG_DATA_HOME", data.string());
  const auto expectedPath = data / "Kelvara" / "db" / "kelvara.sqlite";
  EXPECT_EQ(DatabaseManager::databasePath(), expectedPath);

  // Starts before the opening so that its log line is caught.
  platform::LogCapture capture;
  DatabaseManager::OpeningReport first;
  {
    // The inner block ends the queue's life before the second opening, so what that one sees comes
    // from the file.
    auto queue = DatabaseManager::openDatabase(&first);
    expectFinalSchema(*queue);
    queue->write([](Database& db) {
      // A marker row: finding it after the reopening shows that the file was reused and not made
      // anew.
      db.execute("INSERT INTO feedback (video_id, clip_id, action, created_at) VALUES ('v', 'c', 'a', 't')");
    });
  }
  EXPECT_EQ(first.path, expectedPath);
  EXPECT_EQ(first.appliedNow, kMigrations);
  EXPECT_TRUE(std::filesystem::is_regular_file(expectedPath));
  EXPECT_TRUE(capture.contains("Opening database at " + expectedPath.string()));
  for (const auto& entry : capture.entries()) {
    // rfind with position 0 matches only at the start of the message, so this is a prefix test.
    // The check above has already made sure that such an entry exists.
    if (entry.message.rfind("Opening database at", 0) == 0) {
      EXPECT_EQ(entry.category, "SharedModels");
      EXPECT_EQ(entry.level, platform::LogLevel::info);
    }
  }

  DatabaseManager::OpeningReport second;
  auto queue = DatabaseManager::openDatabase(&second);
  // All migrations were recorded by the first opening, so none runs now.
  EXPECT_EQ(second.appliedNow, Ids{});
  expectFinalSchema(*queue);
  EXPECT_EQ(queue->read([](Database& db) { return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM feedback"); }), 1);
}

TEST(DatabaseManagerTest, OpeningFailuresAreThrownBeforeAnythingIsOpened) {
  const auto data = testing::makeTempDir("blocked");
  // A plain file takes the folder's name, so creating the directories below it has to fail. The
  // temporary stream closes the file at the end of the statement.
  std::ofstream(data / "Kelvara") << "a file where the folder must be";
  testing::ScopedEnv env("XDG_DATA_HOME", data.string());
  platform::LogCapture capture;
  EXPECT_THROW(DatabaseManager::openDatabase(), std::filesystem::filesystem_error);
  // The log line must not appear when the folders could not be made, which places the folder step
  // before it.
  EXPECT_FALSE(capture.contains("Opening database"));

  const auto other = testing::makeTempDir("notadb");
  std::filesystem::create_directories(other / "Kelvara" / "db");
  // The content matters: SQLite would take an empty file as a new database, but these bytes lack
  // its header, which gives SQLITE_NOTADB.
  std::ofstream(other / "Kelvara" / "db" / "kelvara.sqlite") << std::string(2048, 'x');
  // Points the variable at the second folder while the first setting is still in scope; the two
  // objects end in reverse order, this one first.
  testing::ScopedEnv env2("XDG_DATA_HOME", other.string());
  try {
    DatabaseManager::openDatabase();
    FAIL() << "opened a file that is not a database";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.resultCode(), SQLITE_NOTADB);
  }
}

}  // namespace
}  // namespace kelvara
