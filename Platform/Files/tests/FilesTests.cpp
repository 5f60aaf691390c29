#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "Platform/Files/Files.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace kelvara::platform::files {
namespace {

void touch(const fs::path& p, std::string_view text = "x") {
  std::ofstream(p) << text;
}

TEST(Files, ApplicationSupportFollowsXdgThenHome) {
  {
    kelvara::testing::ScopedEnv xdg("XDG_DATA_HOME", "/somewhere/data");
    EXPECT_EQ(applicationSupportDirectory(), fs::path("/somewhere/data"));
  }
  {
    kelvara::testing::ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");  // the XDG spec ignores relative paths
    EXPECT_EQ(applicationSupportDirectory(), fs::path(std::getenv("HOME")) / ".local/share");
  }
  kelvara::testing::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(applicationSupportDirectory(), fs::path(std::getenv("HOME")) / ".local/share");
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary) {
  const auto dir = kelvara::testing::makeTempDir("atomic");
  const auto target = dir / "doc.json";
  writeFileAtomically(target, "first");
  writeFileAtomically(target, "second, longer");
  EXPECT_EQ(readFile(target), "second, longer");
  EXPECT_FALSE(fs::exists(dir / "doc.json.tmp"));
  EXPECT_THROW(writeFileAtomically(dir / "missing-folder" / "doc.json", "x"), std::system_error);
}

TEST(Files, FailedRenameKeepsTheOldContent) {
  const auto dir = kelvara::testing::makeTempDir("atomic-fail");
  const auto target = dir / "doc";
  fs::create_directories(target / "inner");  // a non-empty folder cannot be replaced by a file
  touch(target / "inner" / "keep");
  EXPECT_THROW(writeFileAtomically(target, "new"), std::system_error);
  EXPECT_TRUE(fs::exists(target / "inner" / "keep"));
  EXPECT_FALSE(fs::exists(dir / "doc.tmp"));

  const auto kept = dir / "kept";
  fs::create_directories(kept / "inner");
  touch(kept / "inner" / "x");
  EXPECT_THROW(writeFileAtomically(kept, "new", {.temporaryPath = std::nullopt, .removeTemporaryOnFailure = false}),
               std::system_error);
  EXPECT_EQ(readFile(dir / "kept.tmp"), "new");
}

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Everything the data folder gets is the user's alone, whatever the umask (0 here, the widest):
// atomic writes are 0600 (also over a stale temporary file that was wider), new folders 0700,
// and an existing wide folder or file can be closed.
TEST(Files, WritesAndFoldersArePrivateToTheUser) {
  const fs::path dir = kelvara::testing::makeTempDir("private");
  const mode_t previous = ::umask(0);
  const fs::path nested = dir / "a" / "b" / "c";
  createPrivateDirectories(nested);
  createPrivateDirectories(nested);  // existing: nothing to do
  touch(dir / "a" / "b" / "c" / "doc.json.tmp");
  ::chmod((nested / "doc.json.tmp").c_str(), 0666);
  writeFileAtomically(nested / "doc.json", "{}");
  fs::create_directory(dir / "wide");
  ::chmod((dir / "wide").c_str(), 0755);
  touch(dir / "wide" / "old");
  ::chmod((dir / "wide" / "old").c_str(), 0644);
  ::umask(previous);

  for (const auto& folder : {dir / "a", dir / "a" / "b", nested}) EXPECT_EQ(modeOf(folder), 0700u) << folder;
  EXPECT_EQ(modeOf(nested / "doc.json"), 0600u);
  restrictToOwner(dir / "wide");
  restrictToOwner(dir / "wide" / "old");
  EXPECT_EQ(modeOf(dir / "wide"), 0700u);
  EXPECT_EQ(modeOf(dir / "wide" / "old"), 0600u);
  // A link is never changed (nor what it points at); a file where a folder is due is refused.
  fs::create_directory_symlink(dir / "wide", dir / "link");
  ::chmod((dir / "wide").c_str(), 0755);
  restrictToOwner(dir / "link");
  EXPECT_EQ(modeOf(dir / "wide"), 0755u);
  EXPECT_THROW(createPrivateDirectories(nested / "doc.json" / "below"), std::system_error);
}

// A bounded read refuses a larger file before reading it (EFBIG) and reads one at the bound.
TEST(Files, ABoundedReadRefusesALargerFile) {
  const fs::path dir = kelvara::testing::makeTempDir("bounded");
  touch(dir / "ten", "0123456789");
  EXPECT_EQ(readFile(dir / "ten", 10), "0123456789");
  try {
    readFile(dir / "ten", 9);
    ADD_FAILURE() << "read";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_too_large);
  }
  touch(dir / "empty", "");
  EXPECT_EQ(readFile(dir / "empty", 0), "");
}

TEST(Files, KilledWriterLeavesOldOrNewNeverTorn) {
  const auto dir = kelvara::testing::makeTempDir("atomic-kill");
  const auto target = dir / "big";
  const std::string oldContent(1 << 20, 'o');
  const std::string newContent(8 << 20, 'n');
  writeFileAtomically(target, oldContent);
  for (int round = 0; round < 5; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) writeFileAtomically(target, newContent);
    }
    ::usleep(2000 + round * 3000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string now = readFile(target);
    EXPECT_TRUE(now == oldContent || now == newContent) << "torn file of " << now.size() << " bytes";
  }
}

TEST(Files, EntryNamesListHiddenEntriesAndLinksWithoutFollowingThem) {
  const fs::path dir = kelvara::testing::makeTempDir("entries");
  const fs::path outside = kelvara::testing::makeTempDir("outside");
  touch(outside / "secret");
  touch(dir / ".hidden");
  touch(dir / "plain");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(outside, dir / "link");
  auto names = directoryEntryNames(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "folder", "link", "plain"}));
  EXPECT_TRUE(directoryEntryNames(dir / "folder").empty());
  EXPECT_THROW(directoryEntryNames(dir / "missing"), std::system_error);
  EXPECT_THROW(directoryEntryNames(dir / "plain"), std::system_error);
}

TEST(Files, RemoveAllNeverFollowsSymbolicLinks) {
  const auto dir = kelvara::testing::makeTempDir("remove");
  const auto outside = dir / "outside";
  fs::create_directories(outside);
  touch(outside / "precious");
  const auto tree = dir / "tree";
  fs::create_directories(tree / "a" / "b");
  touch(tree / "a" / "b" / "f");
  fs::create_directory_symlink(outside, tree / "a" / "link-to-dir");
  fs::create_symlink(outside / "precious", tree / "link-to-file");

  EXPECT_EQ(removeAllNoFollow(tree), 6u);
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(outside / "precious"));

  // A link given directly is removed as a link.
  fs::create_directory_symlink(outside, dir / "direct");
  EXPECT_EQ(removeAllNoFollow(dir / "direct"), 1u);
  EXPECT_TRUE(fs::exists(outside / "precious"));
  EXPECT_EQ(removeAllNoFollow(dir / "not-there"), 0u);
}

TEST(Files, AllocatedSizeCountsBlocksWithoutFollowingLinks) {
  const auto dir = kelvara::testing::makeTempDir("size");
  const auto big = dir / "big";
  const auto outside = dir / "outside";
  fs::create_directories(big);
  fs::create_directories(outside);
  touch(big / "a", std::string(100000, 'a'));
  touch(outside / "huge", std::string(1000000, 'h'));
  fs::create_directory_symlink(outside, big / "link");
  const auto fileSize = allocatedSize(big / "a");
  EXPECT_GE(fileSize, 100000u);
  const auto treeSize = allocatedSize(big);
  EXPECT_GE(treeSize, fileSize);
  EXPECT_LT(treeSize, 1000000u);
  EXPECT_EQ(allocatedSize(dir / "nothing"), 0u);
  EXPECT_TRUE(availableCapacity(dir).has_value());
}

// Well-formed text passes byte for byte; each ill-formed sequence becomes one U+FFFD (a cut
// sequence as a whole, a stray byte alone), so the result is always valid UTF-8.
TEST(Files, DisplayPathReplacesIllFormedSequences) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"/videos/caf\xC3\xA9 talk.mp4", "/videos/caf\xC3\xA9 talk.mp4"},       // é as UTF-8
      {"/videos/\xE4\xB8\xAD\xF0\x9F\x98\x80.mp4", "/videos/\xE4\xB8\xAD\xF0\x9F\x98\x80.mp4"},  // 中 😀
      {"/videos/caf\xE9.mp4", "/videos/caf" + r + ".mp4"},                     // Latin-1 é
      {"caf\xE9", "caf" + r},                                                  // at the very end
      {"\xE4\xB8.mp4", r + ".mp4"},                                            // cut 3-byte sequence: one
      {"\xF0\x9F\x98", r},                                                     // cut 4-byte sequence at the end
      {"\xC0\xAF", r + r},                                                     // overlong "/": two strays
      {"\xED\xA0\x80", r + r + r},                                             // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},                                     // above U+10FFFF
      {"\xFF\xFE", r + r},
      {"\x80" "a", r + "a"},                                                   // lone continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(displayPath(fs::path(c.bytes)), c.shown);
  }
}

}  // namespace
}  // namespace kelvara::platform::files
