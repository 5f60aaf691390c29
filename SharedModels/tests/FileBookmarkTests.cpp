/*
 * Checks that a bookmark made from a file finds that file again by path and by identity, and says
 * when the two no longer agree. makeFileBookmark turns an existing file into bytes;
 * resolveFileBookmark turns them back into a path plus a stale flag, or into nothing. Each test
 * works in its own temporary folder on real files, because the results depend on what the file
 * system does on rename, remove and link.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "SharedModels/Library/FileBookmark.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara;

namespace {
void writeText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(FileBookmark, ResolvesTheSameFileAndTellsWhenItWasReplaced) {
  const auto dir = kelvara::testing::makeTempDir("bm");
  const auto file = dir / "talk \xE2\x80\x94 take 2.mp4";
  writeText(file, "video");
  const auto bookmark = makeFileBookmark(file);

  auto r = resolveFileBookmark(bookmark);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, file);
  EXPECT_FALSE(r->isStale);

  // Opening the stream truncates the existing file instead of creating another, so its inode stays
  // the same.
  writeText(file, "edited in place");  // same file, new content: still the same identity
  r = resolveFileBookmark(bookmark);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->isStale);

  // A second link keeps the old inode alive, so the new file under the old name cannot reuse it
  // (file systems hand a freed inode number out again at once).
  const auto keep = kelvara::testing::makeTempDir("bm-keep") / "old";
  // The link sits in a different folder because a bookmark can follow its file to another name in
  // the same folder, and that could hide the replacement.
  std::filesystem::create_hard_link(file, keep);
  std::filesystem::remove(file);
  writeText(file, "a different file under the old name");
  r = resolveFileBookmark(bookmark);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, file);
  EXPECT_TRUE(r->isStale);
}

TEST(FileBookmark, FollowsARenameInsideTheFolderOnly) {
  const auto dir = kelvara::testing::makeTempDir("bm");
  const auto file = dir / "a.mp4";
  writeText(file, "video");
  const auto bookmark = makeFileBookmark(file);
  std::filesystem::rename(file, dir / "b.mp4");
  auto r = resolveFileBookmark(bookmark);
  ASSERT_TRUE(r);
  // A rename keeps the inode, so the file is found under its new name, but the recorded path is
  // out of date and the result is stale.
  EXPECT_EQ(r->path, dir / "b.mp4");
  EXPECT_TRUE(r->isStale);

  std::filesystem::create_directory(dir / "sub");
  std::filesystem::rename(dir / "b.mp4", dir / "sub" / "b.mp4");
  EXPECT_FALSE(resolveFileBookmark(bookmark));
}

TEST(FileBookmark, RelativePathsAreRecordedAbsolute) {
  const auto dir = kelvara::testing::makeTempDir("bm");
  writeText(dir / "v.mp4", "video");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const auto bookmark = makeFileBookmark("./v.mp4");
  // The working directory is put back before resolving, so a bookmark that had stored the relative
  // path would no longer lead to the file.
  std::filesystem::current_path(previous);
  auto r = resolveFileBookmark(bookmark);
  ASSERT_TRUE(r);
  // Path comparison is lexical, so a leftover "./" component would also fail here.
  EXPECT_EQ(r->path, dir / "v.mp4");
}

TEST(FileBookmark, GarbageAndMissingFilesGiveNothing) {
  const auto dir = kelvara::testing::makeTempDir("bm");
  // Making a bookmark needs the file to exist and throws otherwise; resolving reports failure
  // through an empty result.
  EXPECT_THROW(makeFileBookmark(dir / "missing.mp4"), std::system_error);
  const std::string bad[] = {"", "not json", "{}", R"({"v":2,"path":"L3RtcA==","dev":1,"ino":1})",
                             R"({"v":1,"path":"not base64!","dev":1,"ino":1})", R"({"v":1,"path":"cmVs","dev":1,"ino":1})",
                             R"({"v":1,"path":"L25vL3N1Y2gvZmlsZQ==","dev":1,"ino":1})"};
  for (const auto& text : bad) EXPECT_FALSE(resolveFileBookmark(bytesOf(text))) << text;
}
