// The schema's migrations. Their text is part of every database file written so far (SQLite
// keeps CREATE and ALTER text in sqlite_master): never edit a registered migration, add a new one.

#include "SharedModels/Database/DatabaseManager.h"

namespace kelvara::DatabaseManager {
namespace {

using platform::Database;

// Creates the starting tables, not the current ones: later migrations drop or rename avg_score,
// cloud_enhance_enabled and the language columns, and remove byok_usage. Those steps need the
// columns to exist, so they must stay here.
void initialSchema(Database& db) {
  db.execute(
      "CREATE TABLE library_videos (\n"
      "    id TEXT PRIMARY KEY,\n"
      "    title TEXT NOT NULL,\n"
      "    file_path TEXT NOT NULL,\n"
      "    bookmark_data BLOB NOT NULL,\n"
      "    duration_seconds REAL,\n"
      "    width INTEGER,\n"
      "    height INTEGER,\n"
      "    detected_language TEXT,\n"
      "    user_language_override TEXT,\n"
      "    source_identity_json TEXT,\n"
      "    imported_at TEXT NOT NULL\n"
      ")");
  db.execute("CREATE INDEX idx_library_videos_imported_at ON library_videos(imported_at)");
  // The reference to library_videos has no ON DELETE action. With foreign keys enforced, deleting
  // a video fails while a job or candidate still points to it, so those rows must be deleted
  // first.
  db.execute(
      "CREATE TABLE pipeline_jobs (\n"
      "    id TEXT PRIMARY KEY,\n"
      "    video_id TEXT NOT NULL REFERENCES library_videos(id),\n"
      "    current_pass TEXT NOT NULL,\n"
      "    status TEXT NOT NULL,\n"
      "    completed_clip_ids_json TEXT,\n"
      "    bookmark_data BLOB,\n"
      "    detected_language TEXT,\n"
      "    source_identity_json TEXT,\n"
      "    cloud_enhance_enabled INTEGER NOT NULL DEFAULT 0,\n"
      "    error_message TEXT,\n"
      "    started_at TEXT NOT NULL,\n"
      "    updated_at TEXT NOT NULL\n"
      ")");
  db.execute("CREATE INDEX idx_pipeline_jobs_video_id ON pipeline_jobs(video_id)");
  db.execute("CREATE INDEX idx_pipeline_jobs_status ON pipeline_jobs(status)");
  // The default for source is the same case that CandidateRecord::toCandidate falls back to for an
  // unknown text.
  db.execute(
      "CREATE TABLE candidates (\n"
      "    id TEXT PRIMARY KEY,\n"
      "    video_id TEXT NOT NULL REFERENCES library_videos(id),\n"
      "    start_seconds REAL NOT NULL,\n"
      "    end_seconds REAL NOT NULL,\n"
      "    brief_summary TEXT,\n"
      "    avg_score REAL,\n"
      "    stage TEXT NOT NULL,\n"
      "    source TEXT NOT NULL DEFAULT 'localBasic',\n"
      "    hooks_json TEXT,\n"
      "    render_path TEXT,\n"
      "    thumbnail_path TEXT,\n"
      "    created_at TEXT NOT NULL,\n"
      "    updated_at TEXT NOT NULL\n"
      ")");
  db.execute("CREATE INDEX idx_candidates_video_id ON candidates(video_id)");
  db.execute("CREATE INDEX idx_candidates_stage ON candidates(stage)");
  db.execute("CREATE INDEX idx_candidates_avg_score ON candidates(avg_score)");
  // With no reference to library_videos, feedback neither blocks the deletion of a video nor
  // disappears with it.
  db.execute(
      "CREATE TABLE feedback (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    video_id TEXT NOT NULL,\n"
      "    clip_id TEXT NOT NULL,\n"
      "    action TEXT NOT NULL,\n"
      "    comment TEXT,\n"
      "    created_at TEXT NOT NULL\n"
      ")");
  db.execute("CREATE INDEX idx_feedback_video_id ON feedback(video_id)");
  db.execute(
      "CREATE TABLE byok_usage (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    video_id TEXT NOT NULL,\n"
      "    pass TEXT NOT NULL,\n"
      "    provider TEXT NOT NULL,\n"
      "    model TEXT NOT NULL,\n"
      "    input_tokens INTEGER NOT NULL,\n"
      "    output_tokens INTEGER NOT NULL,\n"
      "    estimated_cost_usd REAL NOT NULL DEFAULT 0,\n"
      "    created_at TEXT NOT NULL\n"
      ")");
  db.execute("CREATE INDEX idx_byok_usage_video_id ON byok_usage(video_id)");
}

void byokEstimatedCost(Database& db) {
  // Column names compare as exact, case-sensitive text.
  for (const auto& column : db.columns("byok_usage")) {
    // A table made by initialSchema already has this column, and adding it again would fail with a
    // duplicate column error. Only a byok_usage table without it goes on to the ALTER.
    if (column.name == "estimated_cost_usd") return;
  }
  // SQLite accepts a new NOT NULL column only with a non-NULL default; existing rows then read 0.
  db.execute(
      "ALTER TABLE byok_usage\n"
      "ADD COLUMN estimated_cost_usd REAL NOT NULL DEFAULT 0");
}

// Existing videos read NULL here, which LibraryVideoRecord takes as an absent thumbnail path. The
// column lands at the end of the table, which does no harm because records read by name.
void videoThumbnail(Database& db) {
  db.execute(
      "ALTER TABLE library_videos\n"
      "ADD COLUMN thumbnail_path TEXT");
}

// SQLite adds one column per ALTER TABLE, hence three statements. All three are nullable, so
// existing candidates need no backfill.
void candidateRubricIntegrityColdOpen(Database& db) {
  db.execute(
      "ALTER TABLE candidates\n"
      "ADD COLUMN rubric_scores TEXT");
  db.execute(
      "ALTER TABLE candidates\n"
      "ADD COLUMN integrity_risk TEXT");
  db.execute(
      "ALTER TABLE candidates\n"
      "ADD COLUMN cold_open TEXT");
}

// This works without preparation because no index covers the column, unlike avg_score below.
void dropCloudEnhanceEnabled(Database& db) { db.execute("ALTER TABLE pipeline_jobs DROP COLUMN cloud_enhance_enabled"); }

// Dropping the table also removes its index. byokEstimatedCost must run earlier, since its ALTER
// would fail once the table is gone.
void dropByokUsage(Database& db) { db.execute("DROP TABLE IF EXISTS byok_usage"); }

// Candidates already stored get NULL in both columns; nothing is computed from their avg_score.
void candidateQualityDefects(Database& db) {
  db.execute(
      "ALTER TABLE candidates\n"
      "ADD COLUMN quality_score INTEGER");
  db.execute(
      "ALTER TABLE candidates\n"
      "ADD COLUMN defects TEXT");
}

void dropCandidateAvgScore(Database& db) {
  // SQLite refuses to drop an indexed column: the index goes first.
  db.execute("DROP INDEX IF EXISTS idx_candidates_avg_score");
  // The old averages are discarded here, not converted into quality_score.
  db.execute("ALTER TABLE candidates DROP COLUMN avg_score");
  // Needs the quality_score column, so candidateQualityDefects must have run before.
  db.execute("CREATE INDEX idx_candidates_quality_score ON candidates(quality_score)");
}

void contentLanguage(Database& db) {
  // Detected languages are dropped without being merged: a video with detected_language 'en' and a
  // NULL override ends with a NULL content_language.
  db.execute("ALTER TABLE library_videos DROP COLUMN detected_language");
  // Renaming keeps the stored values, so existing overrides carry over as the content language.
  db.execute("ALTER TABLE library_videos RENAME COLUMN user_language_override TO content_language");
  db.execute("ALTER TABLE pipeline_jobs DROP COLUMN detected_language");
}

// Nullable, so existing candidates read as having no rank.
void candidateRank(Database& db) {
  db.execute(
      "ALTER TABLE candidates\n"
      "ADD COLUMN rank INTEGER");
}

void candidateFramingIssue(Database& db) {
  db.execute(
      "ALTER TABLE candidates\n"
      "ADD COLUMN framing_issue TEXT");
}

}  // namespace

// Registration order is the order of execution, and later steps build on earlier ones. The
// identifiers record what a database has already applied: renaming one would make its migration
// look pending, and running videoThumbnail twice, for example, would fail on the existing column.
// New migrations go at the end.
platform::DatabaseMigrator migrator() {
  platform::DatabaseMigrator m;
  m.registerMigration("001_initial_schema", initialSchema);
  m.registerMigration("002_byok_estimated_cost", byokEstimatedCost);
  m.registerMigration("003_video_thumbnail", videoThumbnail);
  // The numbering skips 004; identifiers are plain texts, so the gap has no effect.
  m.registerMigration("005_candidate_rubric_integrity_coldopen", candidateRubricIntegrityColdOpen);
  m.registerMigration("006_drop_cloud_enhance_enabled", dropCloudEnhanceEnabled);
  m.registerMigration("007_drop_byok_usage", dropByokUsage);
  m.registerMigration("008_candidate_quality_defects", candidateQualityDefects);
  m.registerMigration("009_drop_candidate_avg_score", dropCandidateAvgScore);
  m.registerMigration("010_content_language", contentLanguage);
  m.registerMigration("011_candidate_rank", candidateRank);
  m.registerMigration("012_candidate_framing_issue", candidateFramingIssue);
  return m;
}

}  // namespace kelvara::DatabaseManager
