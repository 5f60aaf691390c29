// One database file used by two processes at once, as the application and the command-line tool
// use the library: the other process is this test binary run again as a lock holder, which
// opens the file through its own queue and holds a write transaction until told to let go.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Database/DatabaseMigrator.h"
#include "Platform/Database/DatabaseQueue.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::platform {
namespace {

namespace fs = std::filesystem;

bool waitFor(const fs::path& marker) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(marker)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

DatabaseMigrator schema() {
  DatabaseMigrator m;
  m.registerMigration("v1", [](Database& db) { db.execute("CREATE TABLE note (text TEXT NOT NULL)"); });
  m.registerMigration("v2", [](Database& db) { db.execute("CREATE INDEX note_text ON note (text)"); });
  return m;
}

// The other process: holds a write transaction (with one row written in it) on the file from
// the moment it creates `ready` until `release` exists.
class LockHolder {
 public:
  LockHolder(const fs::path& database, const fs::path& folder) : ready_(folder / "ready"), release_(folder / "release") {
    pid_ = kelvara::testing::spawnThisTestAgain("DatabaseLockHolder.*", {{"KELVARA_DB_HOLDER_FILE", database.string()},
                                                                         {"KELVARA_DB_HOLDER_READY", ready_.string()},
                                                                         {"KELVARA_DB_HOLDER_RELEASE", release_.string()}});
    EXPECT_GT(pid_, 0);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      release();
      finish();
    }
  }
  bool holding() const { return waitFor(ready_); }
  bool released() const { return fs::exists(release_); }
  void release() const {
    if (!fs::exists(release_)) touch(release_);
  }
  /// The holder's exit status (0: it committed its row).
  int finish() {
    int status = -1;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  fs::path ready_, release_;
  pid_t pid_ = 0;
};

TEST(DatabaseLockHolder, HoldsAWriteUntilReleased) {
  const char* file = std::getenv("KELVARA_DB_HOLDER_FILE");
  if (file == nullptr) GTEST_SKIP() << "runs as the other process of the shared-file tests";
  auto queue = DatabaseQueue::open(file);
  queue->write([](Database& db) {
    db.execute("INSERT INTO note (text) VALUES ('holder')");
    touch(std::getenv("KELVARA_DB_HOLDER_READY"));
    ASSERT_TRUE(waitFor(std::getenv("KELVARA_DB_HOLDER_RELEASE")));
  });
}

class SharedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = kelvara::testing::makeTempDir("shared-db");
    path = folder / "library.sqlite";
    schema().migrate(*DatabaseQueue::open(path));
  }
  fs::path folder, path;
};

// A write that meets the other process's write transaction waits for it and then succeeds
// (before: "database is locked" at once).
TEST_F(SharedFile, AWriteWaitsForTheOtherProcessAndSucceeds) {
  auto queue = DatabaseQueue::open(path);
  LockHolder holder(path, folder);
  ASSERT_TRUE(holder.holding());
  std::atomic<bool> sawRelease{false};
  std::string failure;
  std::thread writer([&] {
    try {
      queue->write([](Database& db) { db.execute("INSERT INTO note (text) VALUES ('mine')"); });
      sawRelease = holder.released();  // it could only commit once the holder had let go
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  holder.release();
  writer.join();
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(sawRelease);
  EXPECT_EQ(holder.finish(), 0);
  EXPECT_EQ(queue->read([](Database& db) { return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note"); }), 2);
}

// Opening a file whose migrations are all applied only reads: it succeeds while the other
// process holds its write, without waiting for it (before, every opening began a write).
TEST_F(SharedFile, OpeningAMigratedFileBesideAWriterOnlyReads) {
  LockHolder holder(path, folder);
  ASSERT_TRUE(holder.holding());
  auto queue = DatabaseQueue::open(path);
  EXPECT_TRUE(schema().migrate(*queue).empty());
  EXPECT_TRUE(schema().hasCompletedMigrations(*queue));
  EXPECT_EQ(queue->read([](Database& db) { return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note"); }), 0);
  EXPECT_FALSE(holder.released());  // all of it while the holder held its write
  holder.release();
  EXPECT_EQ(holder.finish(), 0);
  EXPECT_EQ(queue->read([](Database& db) { return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note"); }), 1);
}

// A new database file is the user's alone, whatever the umask; so is SQLite's journal beside it.
TEST_F(SharedFile, ANewFileIsPrivateToTheUser) {
  const mode_t previous = ::umask(0);
  const fs::path fresh = folder / "fresh.sqlite";
  auto queue = DatabaseQueue::open(fresh);
  queue->write([&](Database& db) {
    db.execute("CREATE TABLE t (x)");
    struct stat journal {};
    ASSERT_EQ(::stat((fresh.string() + "-journal").c_str(), &journal), 0);
    EXPECT_EQ(journal.st_mode & 0777, 0600u);
  });
  ::umask(previous);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace kelvara::platform
