#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvara::platform::files
