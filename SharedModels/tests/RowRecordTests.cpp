/*
 * Checks the path between database rows, record structs and domain types. Records are inserted
 * into a migrated database, fetched again and then converted, so a mistake in a column name or a
 * binding shows up as a changed value. Two levels of strictness meet here: fetching fails with
 * RowDecodingError when a column holds the wrong type, while conversion replaces or drops text it
 * does not understand and gives up on a malformed id. The builders near the top supply full and
 * bare rows, and a candidate needs its video inserted first because of a foreign key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/FeedbackRecord.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Database/PipelineJobRecord.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::Database;
using platform::DatabaseError;
using platform::DatabaseQueue;

// Upper case matters: ids are written out in upper case, and several checks compare uuidString()
// or a bound id with these texts directly.
const std::string kVideo = "0F8E2D1C-AAAA-4BBB-8CCC-00000000000A";
const std::string kClip = "0F8E2D1C-AAAA-4BBB-8CCC-00000000000C";

// Opens a database file and runs the migrations on it, which must happen before any insert, since
// they create the tables.
std::shared_ptr<DatabaseQueue> migratedFile() {
  auto queue = DatabaseQueue::open(testing::makeTempDir("records") / "kelvara.sqlite");
  DatabaseManager::migrator().migrate(*queue);
  return queue;
}

// A row with every optional filled. The accented letters show that text beyond ASCII is kept, and
// the bookmark's 0 and 0xff that it is stored as bytes: a zero would cut a C string short, and
// 0xff is never valid in UTF-8.
LibraryVideoRecord fullVideo() {
  return {kVideo, "Caf\u00e9 talk", "/videos/caf\u00e9.mp4", {0, 1, 2, 0xff}, 3600.25, 1920, 1080, "english",
          "{\"durationSeconds\":3600.25,\"fileSize\":12,\"originalPathDisplayName\":\"caf\u00e9.mp4\"}",
          "/a/video_thumb.jpg", "2025-03-01T14:05:09Z"};
}

// Six optionals are absent, but the bookmark is merely empty, which has to be stored as an empty
// blob and not as NULL.
LibraryVideoRecord bareVideo(const std::string& id = kVideo) {
  return {id, "t", "/p", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          "2025-03-01T14:05:09Z"};
}

// Sets just the fields a candidate needs, so the rest stay absent. It points at kVideo, so that
// video must already be in the database when this is inserted.
CandidateRecord bareCandidate(const std::string& id = kClip) {
  CandidateRecord r;
  r.id = id;
  r.videoId = kVideo;
  r.startSeconds = 10;
  r.endSeconds = 40.5;
  r.stage = "evaluated";
  r.source = "localBasic";
  r.createdAt = r.updatedAt = "2025-03-01T14:05:09Z";
  return r;
}

TEST(RowRecordTest, EveryRecordRoundTripsThroughAFile) {
  auto queue = migratedFile();
  const auto video = fullVideo();
  // Neighbouring fields of the same type hold different values, such as 12.5 and 70.25 or 5 and 1,
  // so two swapped columns would be noticed.
  CandidateRecord candidate{kClip,
                            kVideo,
                            12.5,
                            70.25,
                            "complete thought",
                            "rendered",
                            "llmEnhanced",
                            "[{\"integrityCheckPassed\":true,\"text\":\"Hook\"}]",
                            5,
                            1,
                            "medium",
                            "[\"opens_on_connector\"]",
                            "{\"endSeconds\":15,\"quoteText\":\"q\",\"startSeconds\":13}",
                            "/a/render.mp4",
                            "/a/thumb.jpg",
                            "letterboxed",
                            "2025-03-01T14:05:09Z",
                            "2025-03-01T14:06:10Z"};
  const PipelineJobRecord job{"0F8E2D1C-AAAA-4BBB-8CCC-00000000000B", kVideo, "render", "degraded", "[\"" + kClip + "\"]",
                              std::vector<std::uint8_t>{7, 8}, "{}", "All clips failed to render",
                              "2025-03-01T14:05:09Z", "2025-03-01T14:07:00Z"};
  // Not const and without an id: insert fills in the row id the database picked, which the fetch
  // below relies on.
  FeedbackRecord feedback{std::nullopt, kVideo, kClip, "liked", "\u00e9", "2025-03-01T14:05:09Z"};
  queue->write([&](Database& db) {
    video.insert(db);
    bareVideo("0F8E2D1C-AAAA-4BBB-8CCC-0000000000FF").insert(db);
    candidate.insert(db);
    bareCandidate("0F8E2D1C-AAAA-4BBB-8CCC-0000000000CC").insert(db);
    job.insert(db);
    feedback.insert(db);
  });
  queue->read([&](Database& db) {
    EXPECT_EQ(LibraryVideoRecord::fetchOne(db, kVideo), video);
    EXPECT_EQ(LibraryVideoRecord::fetchOne(db, "0F8E2D1C-AAAA-4BBB-8CCC-0000000000FF"),
              bareVideo("0F8E2D1C-AAAA-4BBB-8CCC-0000000000FF"));
    EXPECT_EQ(CandidateRecord::fetchOne(db, kClip), candidate);
    EXPECT_EQ(CandidateRecord::fetchOne(db, "0F8E2D1C-AAAA-4BBB-8CCC-0000000000CC"),
              bareCandidate("0F8E2D1C-AAAA-4BBB-8CCC-0000000000CC"));
    EXPECT_EQ(PipelineJobRecord::fetchOne(db, job.id), job);
    EXPECT_EQ(FeedbackRecord::fetchOne(db, *feedback.id), feedback);
    // Absent optionals are NULL; an empty bookmark stays an (empty) blob; rubric_scores untouched.
    const auto raw = db.fetchOne(
        "SELECT typeof(bookmark_data) AS b, duration_seconds, width, content_language, source_identity_json, "
        "thumbnail_path FROM library_videos WHERE id = '0F8E2D1C-AAAA-4BBB-8CCC-0000000000FF'");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->get<std::string>("b"), "blob");
    // Column 0 is the blob type just checked, so the loop starts at 1 and covers the five columns
    // that must be NULL.
    for (std::size_t i = 1; i < raw->size(); ++i) EXPECT_TRUE((*raw)[i].isNull()) << raw->columnNames()[i];
    EXPECT_TRUE(db.fetchOne("SELECT rubric_scores FROM candidates WHERE id = ?", {kClip})->values()[0].isNull());
  });
}

TEST(RowRecordTest, UpdateRewritesEveryMappedColumnAndConflictsChangeNothing) {
  auto queue = migratedFile();
  queue->write([&](Database& db) {
    bareVideo().insert(db);
    bareCandidate().insert(db);
    // rubric_scores has no field in the record, so it is set by SQL. It must survive the update,
    // which shows that only mapped columns are written.
    db.execute("UPDATE candidates SET rubric_scores = 'kept' WHERE id = ?", {kClip});
  });
  auto changed = bareCandidate();
  changed.renderPath = "/a/render.mp4";
  changed.stage = "rendered";
  changed.startSeconds = 11;
  queue->write([&](Database& db) { changed.update(db); });
  queue->read([&](Database& db) {
    EXPECT_EQ(CandidateRecord::fetchOne(db, kClip), changed);
    EXPECT_EQ(db.fetchValue<std::string>("SELECT rubric_scores FROM candidates WHERE id = ?", {kClip}), "kept");
  });

  // An update that matches no row throws instead of passing quietly or inserting one.
  auto missing = bareCandidate("0F8E2D1C-AAAA-4BBB-8CCC-0000000000EE");
  EXPECT_THROW(queue->write([&](Database& db) { missing.update(db); }), platform::RecordNotFoundError);
  EXPECT_THROW(queue->write([&](Database& db) { bareCandidate().insert(db); }), DatabaseError);
  auto orphan = bareCandidate("0F8E2D1C-AAAA-4BBB-8CCC-0000000000DD");
  orphan.videoId = "0F8E2D1C-AAAA-4BBB-8CCC-000000000000";
  // A plain EXPECT_THROW would accept any DatabaseError; catching it allows the check that the
  // foreign key was the cause. FAIL marks the case where nothing was thrown.
  try {
    queue->write([&](Database& db) { orphan.insert(db); });
    FAIL() << "candidate of a missing video inserted";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.isForeignKeyViolation());
  }
  queue->read([&](Database& db) {
    // None of the three failed writes left a trace: the single row is still the updated one.
    EXPECT_EQ(CandidateRecord::fetchAll(db), std::vector<CandidateRecord>{changed});
  });
}

TEST(RowRecordTest, FeedbackInsertTakesTheNewRowIdAndNeverReusesOne) {
  auto queue = migratedFile();
  std::vector<std::int64_t> ids;
  // Ids run 1, 2, then row 2 is deleted before the third insert. SQLite's plain choice of row id
  // is the largest in use plus one, which would hand out 2 again; the expected 3 needs a table
  // that remembers used ids. The rows name no existing video or clip, so feedback has no enforced
  // link to them.
  for (int i = 0; i < 3; ++i) {
    if (i == 2) queue->write([&](Database& db) { EXPECT_TRUE(FeedbackRecord::deleteOne(db, ids.back())); });
    FeedbackRecord f{std::nullopt, "video", "clip", "liked", std::nullopt, "2025-03-01T14:05:09Z"};
    queue->write([&](Database& db) { f.insert(db); });
    ASSERT_TRUE(f.id);
    ids.push_back(*f.id);
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(RowRecordTest, RowsThatDoNotDecodeFailTheFetch) {
  auto queue = migratedFile();
  queue->write([&](Database& db) {
    bareVideo().insert(db);
    bareCandidate().insert(db);
  });
  struct Case {
    const char* what;
    const char* sql;
  };
  // SQLite lets a column hold a value of another type when it cannot convert it: soon stays text
  // in a REAL column, 1.5 stays fractional in an INTEGER one and x'FF00' stays a blob. The updates
  // therefore succeed, and the fetch is what has to fail.
  const Case cases[] = {
      {"text in a REAL column", "UPDATE candidates SET start_seconds = 'soon'"},
      {"text in an INTEGER column", "UPDATE candidates SET quality_score = 'high'"},
      {"fractional rank", "UPDATE candidates SET rank = 1.5"},
      {"bytes that are not UTF-8 in a text column", "UPDATE candidates SET stage = x'FF00'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    queue->write([&](Database& db) {
      // A fresh valid row for every case, so the damage from the previous one cannot be what makes
      // the fetch throw.
      db.execute("DELETE FROM candidates");
      bareCandidate().insert(db);
      db.execute(c.sql);
    });
    EXPECT_THROW(queue->read([](Database& db) { return CandidateRecord::fetchAll(db); }), platform::RowDecodingError);
  }
  // A query without a required column fails; one without an optional column reads it as absent.
  queue->write([&](Database& db) {
    db.execute("DELETE FROM candidates");
    bareCandidate().insert(db);
  });
  EXPECT_THROW(queue->read([](Database& db) { return CandidateRecord::fetchAll(db, "SELECT id FROM candidates"); }),
               platform::RowDecodingError);
  // The eight required columns are selected, and the bare candidate has nothing in the others, so
  // the result equals it exactly.
  const auto partial = queue->read([](Database& db) {
    return CandidateRecord::fetchAll(db,
                                     "SELECT id, video_id, start_seconds, end_seconds, stage, source, created_at, "
                                     "updated_at FROM candidates");
  });
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0], bareCandidate());
}

TEST(RowRecordTest, CandidateConversionIsTolerant) {
  const auto videoA = *VideoID::parse(kVideo);
  // Never inserted. It is handed to toCandidate to tell the argument apart from the row's own
  // videoId, which is kVideo.
  const auto videoB = *VideoID::parse("0F8E2D1C-AAAA-4BBB-8CCC-0000000000BB");
  struct Case {
    const char* what;
    std::function<void(CandidateRecord&)> change;
    std::function<void(const Candidate&)> check;
  };
  // An unknown stage becomes discovered and an empty source localBasic, while optional fields
  // become absent. JSON columns are taken whole or not at all, so one tagline without
  // integrityCheckPassed or one number among the defects drops the entire list. An empty array is
  // a present, empty list, not an absent one. Matching is exact, so the risk text Low is dropped
  // while high is read.
  const std::vector<Case> cases = {
      {"plain row", [](CandidateRecord&) {},
       [](const Candidate& c) {
         EXPECT_EQ(c.startSeconds, 10);
         EXPECT_EQ(c.endSeconds, 40.5);
         EXPECT_EQ(c.stage, CandidateStage::evaluated);
         EXPECT_EQ(c.source, CandidateSource::localBasic);
         // The optionals convert to bool by presence, so a rank of 0 would count as set and fail
         // here.
         EXPECT_FALSE(c.taglines || c.defects || c.coldOpen || c.integrityRisk || c.framingIssue || c.rank);
       }},
      {"empty taglines array", [](CandidateRecord& r) { r.taglinesJson = "[]"; },
       [](const Candidate& c) {
         ASSERT_TRUE(c.taglines);
         EXPECT_TRUE(c.taglines->empty());
       }},
      {"taglines not JSON", [](CandidateRecord& r) { r.taglinesJson = "[{"; },
       [](const Candidate& c) { EXPECT_FALSE(c.taglines); }},
      {"tagline without integrityCheckPassed", [](CandidateRecord& r) {
         r.taglinesJson = "[{\"text\":\"a\",\"integrityCheckPassed\":true},{\"text\":\"b\"}]";
       },
       [](const Candidate& c) { EXPECT_FALSE(c.taglines); }},
      {"taglines of the wrong shape", [](CandidateRecord& r) { r.taglinesJson = "{\"text\":\"a\"}"; },
       [](const Candidate& c) { EXPECT_FALSE(c.taglines); }},
      {"good taglines", [](CandidateRecord& r) { r.taglinesJson = "[{\"text\":\"Hook\",\"integrityCheckPassed\":false}]"; },
       [](const Candidate& c) { EXPECT_EQ(c.taglines, (std::vector<Tagline>{{"Hook", false}})); }},
      {"defects", [](CandidateRecord& r) { r.defectsJson = "[\"severed_payoff\",\"x\"]"; },
       [](const Candidate& c) { EXPECT_EQ(c.defects, (std::vector<std::string>{"severed_payoff", "x"})); }},
      {"defects holding a number", [](CandidateRecord& r) { r.defectsJson = "[\"a\",1]"; },
       [](const Candidate& c) { EXPECT_FALSE(c.defects); }},
      {"cold open", [](CandidateRecord& r) { r.coldOpenJson = "{\"quoteText\":\"q\",\"startSeconds\":11,\"endSeconds\":14.5}"; },
       [](const Candidate& c) { EXPECT_EQ(c.coldOpen, (ColdOpen{"q", 11, 14.5})); }},
      {"cold open missing a key", [](CandidateRecord& r) { r.coldOpenJson = "{\"quoteText\":\"q\",\"startSeconds\":11}"; },
       [](const Candidate& c) { EXPECT_FALSE(c.coldOpen); }},
      {"unknown stage", [](CandidateRecord& r) { r.stage = "archived"; },
       [](const Candidate& c) { EXPECT_EQ(c.stage, CandidateStage::discovered); }},
      {"rendered stage", [](CandidateRecord& r) { r.stage = "rendered"; },
       [](const Candidate& c) { EXPECT_EQ(c.stage, CandidateStage::rendered); }},
      {"empty source", [](CandidateRecord& r) { r.source = ""; },
       [](const Candidate& c) { EXPECT_EQ(c.source, CandidateSource::localBasic); }},
      {"user-edited source", [](CandidateRecord& r) { r.source = "userEdited"; },
       [](const Candidate& c) { EXPECT_EQ(c.source, CandidateSource::userEdited); }},
      {"integrity risk Low", [](CandidateRecord& r) { r.integrityRisk = "Low"; },
       [](const Candidate& c) { EXPECT_FALSE(c.integrityRisk); }},
      {"integrity risk high", [](CandidateRecord& r) { r.integrityRisk = "high"; },
       [](const Candidate& c) { EXPECT_EQ(c.integrityRisk, IntegrityRisk::high); }},
      {"framing issue", [](CandidateRecord& r) { r.framingIssue = "onScreenText"; },
       [](const Candidate& c) { EXPECT_EQ(c.framingIssue, FramingIssue::onScreenText); }},
      {"unknown framing issue", [](CandidateRecord& r) { r.framingIssue = "blurry"; },
       [](const Candidate& c) { EXPECT_FALSE(c.framingIssue); }},
      {"scores and paths copied", [](CandidateRecord& r) {
         r.qualityScore = 4;
         r.rank = 3;
         r.renderPath = "/r.mp4";
         r.thumbnailPath = "/t.jpg";
       },
       [](const Candidate& c) {
         EXPECT_EQ(c.qualityScore, 4);
         EXPECT_EQ(c.rank, 3);
         EXPECT_EQ(c.renderPath, "/r.mp4");
         EXPECT_EQ(c.thumbnailPath, "/t.jpg");
       }},
  };
  // Each case goes through a real row, so the column mapping is part of what is checked.
  auto queue = migratedFile();
  queue->write([&](Database& db) { bareVideo().insert(db); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto record = bareCandidate();
    c.change(record);
    const auto fetched = queue->write([&](Database& db) {
      // Each case uses the id kClip, so the previous row has to go first or the insert would
      // conflict. The video stays, as the new candidate needs it.
      db.execute("DELETE FROM candidates");
      record.insert(db);
      return *CandidateRecord::fetchOne(db, kClip);
    });
    const auto candidate = fetched.toCandidate(videoB);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->id.uuidString(), kClip);
    EXPECT_EQ(candidate->videoId, videoB);  // the argument, not the row's video
    c.check(*candidate);
  }

  // Ids: upper and lower case name the same clip; anything else gives no candidate.
  auto lower = bareCandidate("0f8e2d1c-aaaa-4bbb-8ccc-00000000000c");
  EXPECT_EQ(lower.toCandidate(videoA)->id, *ClipID::parse(kClip));
  EXPECT_FALSE(bareCandidate("clip-7").toCandidate(videoA));
  EXPECT_FALSE(bareCandidate("{0F8E2D1C-AAAA-4BBB-8CCC-00000000000C}").toCandidate(videoA));

  // rubric_scores is never read.
  const auto withRubric = queue->write([&](Database& db) {
    db.execute("DELETE FROM candidates");
    bareCandidate().insert(db);
    db.execute("UPDATE candidates SET rubric_scores = 'anything at all'");
    return *CandidateRecord::fetchOne(db, kClip);
  });
  // The rubric text is not even JSON, yet the candidate equals one made from a record that never
  // had it.
  EXPECT_EQ(withRubric.toCandidate(videoA), bareCandidate().toCandidate(videoA));
}

TEST(RowRecordTest, LibraryVideoConversions) {
  struct Case {
    const char* what;
    std::function<void(LibraryVideoRecord&)> change;
    std::function<void(const LibraryVideo&)> check;
  };
  // Width without height gives no resolution at all. Languages match by raw value, so
  // traditionalChinese is read but the code en is dropped. A source identity that fails to parse,
  // or lacks a required key, leaves that field absent and the rest of the video intact.
  const std::vector<Case> cases = {
      {"width without height", [](LibraryVideoRecord& r) { r.height = std::nullopt; },
       [](const LibraryVideo& v) { EXPECT_FALSE(v.resolution); }},
      {"both sizes", [](LibraryVideoRecord&) {},
       [](const LibraryVideo& v) { EXPECT_EQ(v.resolution, (VideoResolution{1920, 1080})); }},
      {"language code instead of raw value", [](LibraryVideoRecord& r) { r.contentLanguage = "en"; },
       [](const LibraryVideo& v) { EXPECT_FALSE(v.contentLanguage); }},
      {"language raw value", [](LibraryVideoRecord& r) { r.contentLanguage = "traditionalChinese"; },
       [](const LibraryVideo& v) { EXPECT_EQ(v.contentLanguage, ContentLanguage::traditionalChinese); }},
      {"source identity decodes", [](LibraryVideoRecord&) {},
       [](const LibraryVideo& v) {
         ASSERT_TRUE(v.sourceIdentity);
         EXPECT_EQ(v.sourceIdentity->fileSize, 12);
         EXPECT_EQ(v.sourceIdentity->originalPathDisplayName, "caf\u00e9.mp4");
       }},
      {"source identity missing a required key", [](LibraryVideoRecord& r) { r.sourceIdentityJson = "{\"fileSize\":1}"; },
       [](const LibraryVideo& v) { EXPECT_FALSE(v.sourceIdentity); }},
      {"source identity not JSON", [](LibraryVideoRecord& r) { r.sourceIdentityJson = "\xff"; },
       [](const LibraryVideo& v) { EXPECT_FALSE(v.sourceIdentity); }},
      {"copied fields", [](LibraryVideoRecord&) {},
       [](const LibraryVideo& v) {
         EXPECT_EQ(v.title, "Caf\u00e9 talk");
         EXPECT_EQ(v.filePath, "/videos/caf\u00e9.mp4");
         EXPECT_EQ(v.bookmarkData, (std::vector<std::uint8_t>{0, 1, 2, 0xff}));
         EXPECT_EQ(v.durationSeconds, 3600.25);
         EXPECT_EQ(v.thumbnailPath, "/a/video_thumb.jpg");
       }},
  };
  auto queue = migratedFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto record = fullVideo();
    c.change(record);
    const auto fetched = queue->write([&](Database& db) {
      db.execute("DELETE FROM library_videos");
      record.insert(db);
      return *LibraryVideoRecord::fetchOne(db, kVideo);
    });
    const auto video = fetched.toLibraryVideo();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->id.uuidString(), kVideo);
    c.check(*video);
  }
  // An id that is not a UUID gives no video at all, as there is nothing to fall back on; a
  // lower-case one names the same video.
  EXPECT_FALSE(bareVideo("not a uuid").toLibraryVideo());
  EXPECT_EQ(bareVideo("0f8e2d1c-aaaa-4bbb-8ccc-00000000000a").toLibraryVideo()->id, *VideoID::parse(kVideo));

  // And back: the import's row.
  const auto identity = SourceMediaIdentity{"talk.mp4", 99, std::nullopt, std::nullopt, 61.5, "H.264"};
  const LibraryVideo video{*VideoID::parse(kVideo), "talk", "/v/talk.mp4", {5}, 61.5, VideoResolution{640, 360},
                           std::nullopt, identity, std::nullopt};
  const auto importedAt = *Date::fromDatabaseText("2025-03-01T14:05:09Z");
  // The video has no import date of its own, so make takes it as an argument and writes it in the
  // same text form it was parsed from.
  const auto row = LibraryVideoRecord::make(video, importedAt);
  EXPECT_EQ(row.id, kVideo);
  EXPECT_EQ(row.width, 640);
  EXPECT_EQ(row.height, 360);
  EXPECT_FALSE(row.contentLanguage);
  EXPECT_EQ(row.importedAt, "2025-03-01T14:05:09Z");
  EXPECT_EQ(row.toLibraryVideo(), video);
  auto broken = video;
  // Changes the duration inside the identity, not the video's own, so the bad value stays within
  // the one JSON column and the row is still made.
  broken.sourceIdentity->durationSeconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(LibraryVideoRecord::make(broken, importedAt).sourceIdentityJson);  // cannot be encoded: NULL
}

TEST(RowRecordTest, IdentifiersReadThroughTheQueueAreChecked) {
  auto queue = DatabaseManager::inMemoryDatabase();
  const auto row = queue->read([](Database& db) {
    // Builds one row without a table: the id as upper-case text, as lower-case text and as a blob
    // holding that text, then three values that are not ids. raw_bytes is 16 bytes long, the size
    // of a UUID, which shows that ids are read as text and not as packed bytes.
    return *db.fetchOne(
        "SELECT ? AS upper, lower(?) AS lower, CAST(? AS BLOB) AS text_blob, ? AS raw_bytes, 'clip-7' AS junk, 7 AS number",
        {kClip, kClip, kClip, platform::DatabaseBlob(16, 0xAB)});
  });
  const auto clip = *ClipID::parse(kClip);
  EXPECT_EQ(row.get<ClipID>("upper"), clip);
  EXPECT_EQ(row.get<ClipID>("lower"), clip);
  EXPECT_EQ(row.get<ClipID>("text_blob"), clip);
  // The query has no column called missing; asking for it fails with the same error as a value of
  // the wrong kind.
  for (const char* column : {"raw_bytes", "junk", "number", "missing"}) {
    EXPECT_THROW(row.get<ClipID>(column), platform::RowDecodingError) << column;
  }
  // Identifiers bind as their upper-case text.
  const auto bound = queue->read([&](Database& db) { return db.fetchValue<std::string>("SELECT ?", {clip}); });
  EXPECT_EQ(bound, kClip);
}

TEST(RowRecordTest, EqualityUsesCanonicalEquivalenceAndHashesAlike) {
  auto precomposed = fullVideo();
  auto decomposed = fullVideo();
  // Here e is followed by the combining accent U+0301, which is canonically equivalent to the
  // single letter U+00E9. The UTF-8 bytes differ, 65 CC 81 against C3 A9, so neither comparing nor
  // hashing the raw bytes would do.
  decomposed.title = "Cafe\u0301 talk";
  EXPECT_EQ(precomposed, decomposed);
  EXPECT_EQ(std::hash<LibraryVideoRecord>{}(precomposed), std::hash<LibraryVideoRecord>{}(decomposed));
  auto otherBytes = fullVideo();
  // One extra zero byte must count: bookmarks compare by length and content, with no equivalence
  // as for text.
  otherBytes.bookmarkData.push_back(0);
  EXPECT_NE(precomposed, otherBytes);
  auto absentDuration = fullVideo();
  absentDuration.durationSeconds = std::nullopt;
  EXPECT_NE(precomposed, absentDuration);

  auto nan = bareCandidate();
  // Doubles compare by the usual floating-point rules: NaN differs even from itself, so a record
  // holding one is not equal to its own copy.
  nan.startSeconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(nan, nan);
  auto zero = bareCandidate();
  zero.startSeconds = 0.0;
  auto negativeZero = bareCandidate();
  negativeZero.startSeconds = -0.0;
  EXPECT_EQ(zero, negativeZero);
  // 0.0 and -0.0 are equal but have different sign bits, so a hash over the raw bits would break
  // the rule that equal records hash alike.
  EXPECT_EQ(std::hash<CandidateRecord>{}(zero), std::hash<CandidateRecord>{}(negativeZero));
}

}  // namespace
}  // namespace kelvara
