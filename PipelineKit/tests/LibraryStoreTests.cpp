// The library store over a real SQLite file: what an import writes and keeps, and the reads the
// screens make.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PipelineKit/Storage/LibraryStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::Database;

// Each call gives a fresh random id. The duration goes into both the metadata and the source
// identity, so imports made with different durations or codecs carry identities that can be told
// apart after a round trip through the database.
ImportedVideo imported(double duration, std::string codec = "avc1") {
  ImportedVideo v;
  v.id = VideoID::random();
  v.metadata.duration = duration;
  v.metadata.resolution = VideoResolution{1920, 1080};
  v.bookmarkData = {1, 2, 3};
  v.sourceIdentity = SourceMediaIdentity{"talk.mp4", 1000, std::nullopt, std::nullopt, duration, std::move(codec)};
  return v;
}

std::string lowercase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, and a plain char may be signed,
  // hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// GoogleTest builds a new fixture object for each test. The store and the helpers share one queue,
// so a test can write through the store and inspect the raw row, or plant a row directly and read
// it through the store.
class LibraryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue = platform::DatabaseQueue::open(kelvara::testing::makeTempDir("librarystore") / "kelvara.sqlite");
    // Migration runs before any test body, because the helpers and the store both need the
    // library_videos table to exist.
    DatabaseManager::migrator().migrate(*queue);
    store.emplace(queue);
  }
  // The row must exist: the fetched result is dereferenced without a check, so call this only for
  // an id that was just stored.
  LibraryVideoRecord row(const VideoID& id) {
    return *queue->read([&](Database& db) { return LibraryVideoRecord::fetchOne(db, id.uuidString()); });
  }
  std::int64_t rowCount() {
    // The fallback of -1 can't equal a real count, so a query that gives no value fails the
    // comparison instead of passing as an empty table.
    return queue->read([](Database& db) { return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM library_videos"); })
        .value_or(-1);
  }
  // A row as the library holds it, imported at `importedAt` seconds since the reference date.
  void insert(std::string id, std::string title, double importedAt) {
    LibraryVideo v;
    v.id = VideoID::random();
    v.title = std::move(title);
    v.filePath = "/videos/" + v.title + ".mp4";
    auto record = LibraryVideoRecord::make(v, *Date::fromTimeIntervalSinceReferenceDate(importedAt));
    // An empty id keeps the random UUID made above. Any other text replaces it on the finished
    // record, which lets a test store an id that is not a UUID at all.
    if (!id.empty()) record.id = std::move(id);
    queue->write([&](Database& db) { record.insert(db); });
  }

  std::shared_ptr<platform::DatabaseQueue> queue;
  std::optional<LibraryStore> store;
};

TEST_F(LibraryStoreTest, AFileImportedAgainKeepsItsRowIdTitleAndImportTime) {
  const ImportedVideo first = imported(60);
  const LibraryVideo added = store->addImportedVideo("/videos/My Talk.mp4", first, ContentLanguage::english);
  EXPECT_EQ(added.id, first.id);
  EXPECT_EQ(added.title, "My Talk");
  // Without this update the title check would prove little, since importing the same path derives
  // "My Talk" again. The new values could only survive from the row itself. No WHERE is needed
  // while the table holds one row.
  queue->write([&](Database& db) {
    db.execute("UPDATE library_videos SET title = 'Renamed', imported_at = '2020-01-01T00:00:00Z'");
  });

  // Duration, codec and language all differ from the first import, so the refreshed columns can be
  // told from the kept ones.
  const ImportedVideo second = imported(75, "hvc1");
  const LibraryVideo again = store->addImportedVideo("/videos/My Talk.mp4", second, ContentLanguage::japanese);
  EXPECT_EQ(again.id, first.id) << "the new import's id is not used";
  const LibraryVideoRecord stored = row(first.id);
  EXPECT_EQ(stored.title, "Renamed");
  EXPECT_EQ(stored.importedAt, "2020-01-01T00:00:00Z");
  EXPECT_EQ(stored.durationSeconds, 75);
  EXPECT_EQ(stored.contentLanguage, std::optional<std::string>("japanese"));
  EXPECT_EQ(store->video(first.id)->sourceIdentity, second.sourceIdentity);
  EXPECT_EQ(rowCount(), 1);

  // The file name is the same and only the directory differs, which shows that rows are matched on
  // the whole path and not on the title.
  const LibraryVideo elsewhere = store->addImportedVideo("/other/My Talk.mp4", imported(5), ContentLanguage::english);
  EXPECT_NE(elsewhere.id, first.id) << "another path is another video";
  EXPECT_EQ(rowCount(), 2);
}

TEST_F(LibraryStoreTest, VideosComeNewestImportFirstWithoutRowsThatGiveNoVideo) {
  insert("", "old", 600000000);
  insert("", "new", 800000000);
  // This row has the latest import time, so it would head the list if it were not dropped. The
  // others are inserted out of order, so insertion order can't pass for sorting.
  insert("not-a-uuid", "broken", 900000000);
  insert("", "middle", 700000000);
  std::vector<std::string> titles;
  for (const auto& v : store->videos()) titles.push_back(v.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"new", "middle", "old"}));
  EXPECT_EQ(store->video(VideoID::random()), std::nullopt);
}

TEST_F(LibraryStoreTest, TitlesAreReadForTheGivenIdsOnly) {
  const VideoID a = VideoID::random();
  const VideoID b = VideoID::random();
  insert(a.uuidString(), "first", 700000000);
  insert(b.uuidString(), "second", 700000000);
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    std::map<std::string, std::string> expected;
  };
  // The lowercase case relies on uuidString() using capital letters. The last case holds quotes
  // that would close a string literal if ids were pasted into the query, and its OR would then
  // match both rows; the expected empty map requires them to be compared as plain values.
  const std::vector<Case> cases{
      {"none asked", {}, {}},
      {"one", {a.uuidString()}, {{a.uuidString(), "first"}}},
      {"unknown ids are left out", {b.uuidString(), VideoID::random().uuidString()}, {{b.uuidString(), "second"}}},
      {"ids compare exactly", {lowercase(a.uuidString())}, {}},
      {"text that looks like SQL is only text", {a.uuidString() + "' OR '1'='1", "\") OR 1=1 --"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(store->titles(c.ids), c.expected) << c.name;
}

TEST_F(LibraryStoreTest, AScreenImportIsANewRowWithoutLanguageWithThePosterOnlyWhenMade) {
  const ImportedVideo withPoster = imported(60);
  // The first path is the one the import came in by, the second the resolved one; the last
  // argument says whether a poster was made.
  store->insertImportedVideo("/in/link/a.b.mp4", "/videos/a.b.mp4", withPoster, true);
  const LibraryVideoRecord r = row(withPoster.id);
  EXPECT_EQ(r.title, "a.b") << "only the last extension goes";
  EXPECT_EQ(r.filePath, "/videos/a.b.mp4") << "the resolved path is stored";
  EXPECT_EQ(r.contentLanguage, std::nullopt);
  EXPECT_EQ(r.thumbnailPath, std::optional<std::string>("video_thumb.jpg"));
  EXPECT_EQ(r.durationSeconds, 60);
  EXPECT_EQ(r.width, 1920);
  EXPECT_EQ(r.bookmarkData, withPoster.bookmarkData);
  EXPECT_TRUE(Date::fromDatabaseText(r.importedAt)) << r.importedAt << " is UTC in whole seconds";
  EXPECT_EQ(store->video(withPoster.id)->sourceIdentity, withPoster.sourceIdentity);

  const ImportedVideo without = imported(5);
  store->insertImportedVideo("/videos/b.mp4", "/videos/b.mp4", without, false);
  EXPECT_EQ(row(without.id).thumbnailPath, std::nullopt);
  // The path is new and only the id repeats, so the exception must come from the id.
  EXPECT_THROW(store->insertImportedVideo("/videos/c.mp4", "/videos/c.mp4", without, false), std::exception)
      << "an id already in the library is never overwritten";

  EXPECT_TRUE(store->containsFile("/videos/a.b.mp4"));
  EXPECT_FALSE(store->containsFile("/in/link/a.b.mp4")) << "paths compare as stored, unresolved";
  EXPECT_FALSE(store->containsFile("/videos/A.B.mp4"));

  // A name that is not UTF-8: the title is text for people, the path keeps the bytes.
  const ImportedVideo latin1 = imported(5);
  // The dot ends the hex escape; a hex digit straight after \xe9 would be read as part of it. In
  // UTF-8 that byte opens a longer sequence which the dot can't continue, so the title gets one
  // replacement character.
  store->insertImportedVideo("/videos/caf\xe9.mp4", "/videos/caf\xe9.mp4", latin1, false);
  EXPECT_EQ(row(latin1.id).title, "caf\uFFFD");
  EXPECT_TRUE(store->containsFile("/videos/caf\xe9.mp4"));

  store->deleteVideo(withPoster.id);
  store->deleteVideo(withPoster.id);
  // Three rows went in, the rejected insert added none, and one was deleted, which leaves two.
  EXPECT_EQ(rowCount(), 2) << "a second delete finds nothing and is no error";
}

}  // namespace
}  // namespace kelvara
