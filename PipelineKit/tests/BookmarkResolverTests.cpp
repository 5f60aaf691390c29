/*
 * Checks how BookmarkResolver picks a readable file from a video's two references, its bookmark
 * and its stored path. Each test creates real files, builds a video from a chosen pair of
 * references and checks the resolved path or the error. The captured log is part of the contract:
 * a good bookmark logs nothing, while a moved target, a fallback and a total failure each leave
 * their own message.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/BookmarkResolver.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Library/FileBookmark.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace kelvara {
namespace {

class BookmarkResolverTest : public ::testing::Test {
 protected:
  fs::path dir = kelvara::testing::makeTempDir("bookmarks");
  platform::LogCapture log;

  fs::path makeFile(const std::string& name, const std::string& content = "video") {
    std::ofstream(dir / name) << content;
    return dir / name;
  }
  // Path and bookmark are passed separately so that they can point at different files, which shows
  // which of the two won.
  LibraryVideo video(const fs::path& filePath, std::vector<std::uint8_t> bookmark) {
    LibraryVideo v;
    v.id = VideoID::random();
    v.title = "talk";
    v.filePath = filePath.string();
    v.bookmarkData = std::move(bookmark);
    return v;
  }
  // Text and level must match in the same entry, so the right message at the wrong level does not
  // count.
  bool logged(std::string_view text, platform::LogLevel level) const {
    for (const auto& e : log.entries()) {
      if (e.message.find(text) != std::string::npos && e.level == level) return true;
    }
    return false;
  }
};

TEST_F(BookmarkResolverTest, AGoodBookmarkWinsSilently) {
  const auto file = makeFile("a.mp4");
  const auto other = makeFile("b.mp4");
  // Both files are readable, so getting a.mp4 back proves that the bookmark takes precedence over
  // the stored path.
  EXPECT_EQ(BookmarkResolver::resolve(video(other, makeFileBookmark(file))), file);
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(BookmarkResolverTest, RenamedFileIsFoundAndLoggedStale) {
  const auto file = makeFile("before.mp4");
  // The bookmark must be made before the rename. The stored path then points at nothing, so
  // after.mp4 can only be found through the bookmark.
  const auto bookmark = makeFileBookmark(file);
  fs::rename(file, dir / "after.mp4");
  EXPECT_EQ(BookmarkResolver::resolve(video(file, bookmark)), dir / "after.mp4");
  EXPECT_TRUE(logged("BookmarkResolver: bookmark is stale path=" + (dir / "after.mp4").string(), platform::LogLevel::error));
  EXPECT_FALSE(log.contains("filePath fallback"));
}

TEST_F(BookmarkResolverTest, FallsBackToTheStoredPath) {
  const auto stored = makeFile("stored.mp4");
  const auto gone = makeFile("gone.mp4");
  // Made while the file still exists and then orphaned by the removal, giving a well-formed
  // bookmark without a target.
  const auto bookmarkOfGone = makeFileBookmark(gone);
  fs::remove(gone);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bookmark;
  } cases[] = {{"empty", {}}, {"damaged", {'{', 'x', 0xff}}, {"target gone", bookmarkOfGone}};
  for (const auto& c : cases) {
    // Clears earlier entries so that a fallback line from one case cannot satisfy the next.
    log.clear();
    const LibraryVideo v = video(stored, c.bookmark);
    EXPECT_EQ(BookmarkResolver::resolve(v), stored) << c.name;
    EXPECT_TRUE(logged("BookmarkResolver: video=" + v.id.uuidString() + " used filePath fallback path=" + stored.string(),
                       platform::LogLevel::info))
        << c.name;
  }
}

TEST_F(BookmarkResolverTest, ABookmarkLeadingToNoReadableFileLosesToTheStoredPath) {
  const auto replaced = makeFile("replaced.mp4");
  const auto stored = makeFile("stored.mp4");
  const auto bookmark = makeFileBookmark(replaced);
  fs::remove(replaced);
  fs::create_directories(replaced);  // the bookmark's path now holds a folder
  EXPECT_EQ(BookmarkResolver::resolve(video(stored, bookmark)), stored);
  EXPECT_TRUE(log.contains("used filePath fallback"));
}

TEST_F(BookmarkResolverTest, NeitherReadableThrowsAfterOneErrorLine) {
  const auto folderAsPath = dir / "a-folder";
  fs::create_directories(folderAsPath);
  // A missing file and an existing folder are treated alike, because a path that exists but is not
  // a readable file is no use as a video.
  for (const fs::path& path : {dir / "missing.mp4", folderAsPath}) {
    log.clear();
    const LibraryVideo v = video(path, {});
    try {
      (void)BookmarkResolver::resolve(v);
      ADD_FAILURE() << "resolved " << path;
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.kind(), PipelineError::Kind::videoFileInaccessible);
      EXPECT_EQ(e.videoId(), v.id);
    }
    // Exactly one entry is allowed, so a failed resolve must not also log a fallback. The
    // assertion ends the test before the next path if the count differs.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(logged("unresolvable — bookmark and filePath both unreadable (filePath=" + path.string() + ")",
                       platform::LogLevel::error));
  }
}

}  // namespace
}  // namespace kelvara
