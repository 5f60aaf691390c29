// Importing files into the library over a real SQLite file and real media: which files become
// rows, which are skipped as duplicates and with which notice, that a failed file leaves
// nothing behind, that queued calls never insert a file twice, and the poster's size and place.

#include <gtest/gtest.h>

#include <QImageReader>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Log/Log.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Library/tests/LibraryServices.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/EventLoopWait.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;

class LibraryImport : public ::testing::Test {
 protected:
  void SetUp() override { model.setServices(libraryServices(lib)); }

  // One call, awaited.
  void import(const std::vector<fs::path>& files) {
    bool done = false;
    model.importVideos(files, [&] { done = true; });
    EXPECT_TRUE(model.isImporting());
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  // A fixture copied into the scratch folder under `name`.
  std::optional<fs::path> media(const std::string& fixture, const std::string& name) {
    const fs::path source = fixturesDir() / fixture;
    if (!fs::exists(source)) return std::nullopt;
    const fs::path copy = lib.folder / "in" / name;
    fs::create_directories(copy.parent_path());
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  std::vector<LibraryVideoRecord> rows() {
    return lib.database->read([](platform::Database& db) { return LibraryVideoRecord::fetchAll(db); });
  }

  // The video folders on disk.
  std::vector<std::string> folders() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(lib.artifacts->baseDirectory(), ec)) out.push_back(e.path().filename());
    return out;
  }

  ScratchLibrary lib;
  LibraryViewModel model;
};

#define REQUIRE_MEDIA(var, fixture, name)              \
  const auto var = media(fixture, name);               \
  if (!var) GTEST_SKIP() << "fixture missing: " << fixture

TEST_F(LibraryImport, EachKindOfFileEndsAsARowASkippedDuplicateOrALoggedFailureWithNothingLeft) {
  REQUIRE_MEDIA(talk, "codec-h264.mp4", "talk.mp4");
  REQUIRE_MEDIA(vp9, "codec-vp9.mp4", "codec-vp9.mp4");
  REQUIRE_MEDIA(garbage, "garbage.mp4", "garbage.mp4");
  const fs::path link = lib.folder / "in" / "link.mp4";
  fs::create_symlink(*talk, link);
  const fs::path folder = lib.folder / "in" / "folder.mp4";
  fs::create_directories(folder);

  import({*talk});
  ASSERT_EQ(rows().size(), 1u);
  const std::string talkId = rows().front().id;

  struct Case {
    const char* name;
    fs::path file;
    std::string logged;
    std::optional<std::string> notice;
  };
  const std::vector<Case> cases{
      {"a symbolic link to a listed file", link, "Skipping duplicate import: link.mp4",
       "\u201clink.mp4\u201d is already in your library."},
      {"an unsupported codec", *vp9, "Failed to import codec-vp9.mp4: Kelvara cannot read VP9 video.", std::nullopt},
      {"not media", *garbage, "Failed to import garbage.mp4: ", std::nullopt},
      {"a file that is gone", lib.folder / "in" / "gone.mp4", "Failed to import gone.mp4: ", std::nullopt},
      {"a folder", folder, "Failed to import folder.mp4: ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.setDuplicateImportNotice(std::nullopt);
    platform::LogCapture logs;
    import({c.file});
    EXPECT_TRUE(logs.contains(c.logged)) << c.logged;
    EXPECT_EQ(model.duplicateImportNotice(), c.notice);
    EXPECT_EQ(model.lastImportedVideoId(), std::nullopt) << "nothing was inserted";
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(folders(), std::vector<std::string>{talkId}) << "no folder without a row";
    EXPECT_FALSE(model.isImporting());
  }
}

TEST_F(LibraryImport, OneCallImportsInOrderAndNamesEverySkippedFile) {
  REQUIRE_MEDIA(a, "codec-h264.mp4", "a.take.2.mp4");
  REQUIRE_MEDIA(copy, "codec-h264.mp4", "copy.mp4");
  const fs::path link = lib.folder / "in" / "link-a.mp4";
  fs::create_symlink(*a, link);
  model.setDuplicateImportNotice("an older notice");

  platform::LogCapture logs;
  import({*a, *copy, *a, link});

  const auto first = lib.database->read([&](platform::Database& db) {
    return db.fetchValue<std::string>("SELECT id FROM library_videos WHERE title = 'a.take.2'");
  });
  ASSERT_TRUE(first) << "the title keeps all but the last extension";
  EXPECT_EQ(rows().size(), 2u) << "a copy at another path is another video";
  ASSERT_TRUE(model.lastImportedVideoId());
  EXPECT_EQ(model.lastImportedVideoId()->uuidString(), *first) << "the first inserted, not the last";
  EXPECT_EQ(model.duplicateImportNotice(),
            std::optional<std::string>("These files are already in your library: a.take.2.mp4, link-a.mp4."));
  EXPECT_EQ(model.projects().size(), 2u) << "the list is reloaded by the time the call ends";
  EXPECT_TRUE(logs.contains("Imported video: " + *first));

  for (const auto& r : rows()) {
    EXPECT_EQ(r.filePath, fs::weakly_canonical(r.title == "a.take.2" ? *a : *copy).string());
    EXPECT_EQ(r.contentLanguage, std::nullopt);
    EXPECT_EQ(r.thumbnailPath, std::optional<std::string>("video_thumb.jpg"));
    EXPECT_TRUE(fs::exists(lib.artifacts->baseDirectory() / r.id / "video_thumb.jpg"));
  }

  // A later call without duplicates leaves the notice; one without imports clears the id.
  import({});
  EXPECT_EQ(model.lastImportedVideoId(), std::nullopt);
  EXPECT_TRUE(model.duplicateImportNotice().has_value());
}

TEST_F(LibraryImport, DroppedUrlsImportTheirLocalFilesAndLogAWebLinkWithoutItsQuery) {
  REQUIRE_MEDIA(talk, "codec-h264.mp4", "talk.mp4");
  platform::LogCapture logs;
  model.importVideos(QList<QUrl>{QUrl("https://user:hunter2@example.com/v.mp4?token=secret#t=1"),
                                 QUrl::fromLocalFile(QString::fromStdString(talk->string()))});
  ASSERT_TRUE(waitUntil([&] { return !model.isImporting(); }));
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_TRUE(logs.contains("Failed to import https://example.com: "));
  EXPECT_FALSE(logs.contains("secret"));
  EXPECT_FALSE(logs.contains("hunter2"));
}

TEST_F(LibraryImport, TwoCallsUnderWayAtOnceInsertAFileOnceAndStayImportingUntilBothEnd) {
  REQUIRE_MEDIA(talk, "codec-h264.mp4", "talk.mp4");
  bool firstDone = false;
  bool secondDone = false;
  bool importingAfterFirst = false;
  model.importVideos({*talk}, [&] {
    firstDone = true;
    importingAfterFirst = model.isImporting();
  });
  model.importVideos({*talk}, [&] { secondDone = true; });
  ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));

  EXPECT_EQ(rows().size(), 1u);
  EXPECT_TRUE(importingAfterFirst) << "the second call was still under way";
  EXPECT_FALSE(model.isImporting());
  EXPECT_EQ(model.duplicateImportNotice(), std::optional<std::string>("\u201ctalk.mp4\u201d is already in your library."));
  EXPECT_EQ(model.lastImportedVideoId(), std::nullopt) << "the later call inserted nothing";
}

TEST_F(LibraryImport, AFailedInsertCountsForNothingAndRemovesItsFolder) {
  REQUIRE_MEDIA(talk, "codec-h264.mp4", "talk.mp4");
  lib.database->write([](platform::Database& db) {
    db.execute("CREATE TRIGGER no_rows BEFORE INSERT ON library_videos BEGIN SELECT RAISE(ABORT, 'full'); END");
  });
  platform::LogCapture logs;
  import({*talk});
  EXPECT_TRUE(logs.contains("Failed to import talk.mp4: "));
  EXPECT_EQ(model.lastImportedVideoId(), std::nullopt);
  EXPECT_TRUE(folders().empty());
}

TEST_F(LibraryImport, ThePosterIsTheFrameFittedInto480By270) {
  REQUIRE_MEDIA(wide, "crop-pattern.mp4", "wide.mp4");
  REQUIRE_MEDIA(phone, "rotated-phone.mp4", "phone.mp4");
  import({*wide, *phone});
  ASSERT_EQ(rows().size(), 2u);
  for (const auto& r : rows()) {
    const QImageReader reader(QString::fromStdString((lib.artifacts->baseDirectory() / r.id / "video_thumb.jpg").string()));
    const QSize size = reader.size();
    if (r.title == "wide") {
      EXPECT_EQ(size, QSize(480, 270));
    } else {
      EXPECT_EQ(size.height(), 270) << "upright portrait, fitted by its height";
      EXPECT_NEAR(size.width(), 152, 1);
    }
  }
}

TEST(PosterURL, IsTheDefaultFolderPosterWheneverTheRowRecordsOneWhateverItsText) {
  LibraryVideo v;
  v.id = VideoID::random();
  EXPECT_EQ(posterURL(v), std::nullopt);
  const fs::path expected = ArtifactStore::defaultBaseDirectory() / v.id.uuidString() / "video_thumb.jpg";
  for (const char* text : {"video_thumb.jpg", "../../etc/passwd", ""}) {
    v.thumbnailPath = text;
    EXPECT_EQ(posterURL(v), expected) << text;
  }
}

}  // namespace
}  // namespace kelvara::testing
