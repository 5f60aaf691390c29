/*
 * Gives the test process a private folder tree and hands out scratch folders from it. A global
 * gtest environment builds the tree before the first test, redirects the home, XDG and temporary
 * folder variables into it, and removes it after the last test. Folders meant for other users are
 * made beside the tree instead, and are remembered in a mutex-guarded list so that the same
 * teardown removes them.
 */
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kelvara::testing {
namespace {

// A function-local static is built on first use, so it is ready whichever source file's static
// initialisation comes first.
std::filesystem::path& rootStorage() {
  static std::filesystem::path root;
  return root;
}

// The temporary folder the process started with, and the shared folders made in it.
std::filesystem::path& systemTmpStorage() {
  static std::filesystem::path tmp;
  return tmp;
}
std::mutex sharedMutex;
std::vector<std::filesystem::path>& sharedDirs() {
  static std::vector<std::filesystem::path> dirs;
  return dirs;
}

class ScratchEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::filesystem::path tmp = base && *base ? base : "/tmp";
    // Kept before TMPDIR is redirected below, because sharedTempDir still needs the folder outside
    // the private tree.
    systemTmpStorage() = tmp;
    // mkdtemp replaces the six X's in place, so the string must be writable, and it then holds the
    // name of the new folder.
    std::string templ = (tmp / "kelvara-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    rootStorage() = templ;
    const auto root = rootStorage();
    for (const char* sub : {"home", "data", "config", "cache", "tmp"}) {
      std::filesystem::create_directories(root / sub);
    }
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
  }

  void TearDown() override {
    // The variable's presence is enough to keep the files, even with an empty value.
    if (std::getenv("KELVARA_KEEP_TEST_FILES") != nullptr) return;
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(rootStorage(), ec);
    std::lock_guard lock(sharedMutex);
    for (const auto& dir : sharedDirs()) std::filesystem::remove_all(dir, ec);
  }
};

// Registration happens during static initialisation, before RUN_ALL_TESTS. gtest takes ownership
// of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

std::filesystem::path scratchRoot() { return rootStorage(); }

// Call this after SetUp has set the root. One counter serves all prefixes: "library" and then "t"
// as the first two calls give library-0 and t-1. Being atomic, it also gives threads different
// names.
std::filesystem::path makeTempDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  auto dir = rootStorage() / "tmp" / (prefix + "-" + std::to_string(counter.fetch_add(1)));
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path sharedTempDir(const std::string& prefix) {
  // Before SetUp has run, the stored folder is empty and the standard library's choice is used.
  const auto base = systemTmpStorage().empty() ? std::filesystem::temp_directory_path() : systemTmpStorage();
  std::string templ = (base / ("kelvara-" + prefix + "-XXXXXX")).string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + base.string());
  // mkdtemp creates the folder with mode 0700, which would shut other users out, so the
  // permissions are widened afterwards.
  std::filesystem::permissions(templ, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
  std::lock_guard lock(sharedMutex);
  sharedDirs().push_back(templ);
  return templ;
}

std::filesystem::path fixturesDir() {
  if (const char* env = std::getenv("KELVARA_FIXTURES_DIR"); env && *env) return env;
  return KELVARA_DEFAULT_FIXTURES_DIR;
}

std::filesystem::path sourceDir() { return KELVARA_SOURCE_DIR; }

}  // namespace kelvara::testing
