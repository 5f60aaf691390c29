// The data folder as the tool shares it with the application: the library database used by both
// at once, the folder's privacy, and the run options the tool keeps beside a run's artifacts.
// The test process plays the application: it opens the same database through the same code.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Files/Files.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Database/PipelineJobRecord.h"
#include "SharedModels/Date.h"
#include "SharedModels/Identifiers.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace kelvara::tool {
namespace {

namespace fs = std::filesystem;
using platform::Json;

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    data = kelvara::testing::makeTempDir("tool-data");
    database = platform::DatabaseQueue::open(databasePath());
    DatabaseManager::migrator().migrate(*database);
  }

  fs::path databasePath() const {
    fs::create_directories(data / "Kelvara" / "db");
    return data / "Kelvara" / "db" / "kelvara.sqlite";
  }

  kelvara::testing::ProcessResult tool(std::vector<std::string> args) const {
    return test::runTool(std::move(args), {{"XDG_DATA_HOME", data.string()}, {"KELVARA_CLOUD_BASE_URL", ""}});
  }

  // A library video with one job in the given status, as a run of the application leaves them.
  std::pair<std::string, std::string> videoWithJob(const std::string& status) const {
    LibraryVideo video;
    video.id = VideoID(Uuid::random());
    video.title = "talk";
    video.filePath = (data / "talk.mp4").string();
    const std::string jobId = Uuid::random().uuidString();
    const std::string now = Date::now().databaseText();
    database->write([&](platform::Database& db) {
      LibraryVideoRecord::make(video, Date::now()).insert(db);
      PipelineJobRecord{jobId, video.id.uuidString(), "discover", status, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, now, now}
          .insert(db);
    });
    return {video.id.uuidString(), jobId};
  }

  std::string jobStatus(const std::string& jobId) const {
    return database->read([&](platform::Database& db) { return PipelineJobRecord::fetchOne(db, jobId)->status; });
  }

  fs::path data;
  std::shared_ptr<platform::DatabaseQueue> database;
};

// While the application holds a write transaction for as long as the tool runs, a reading
// command opens the library and answers (before, every opening began a write and died with
// "database is locked").
TEST_F(DataFolder, AReadingCommandAnswersWhileTheApplicationWrites) {
  const auto [videoId, jobId] = videoWithJob("paused");
  std::atomic<bool> holding{false}, done{false};
  std::thread application([&] {
    database->write([&](platform::Database& db) {
      db.execute("UPDATE pipeline_jobs SET error_message = 'held' WHERE id = ?", {jobId});
      holding = true;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto jobs = tool({"jobs", "--video", videoId});
  done = true;
  application.join();
  ASSERT_EQ(jobs.exitCode, 0) << jobs.err;
  ASSERT_EQ(test::outputJson(jobs).at("jobs").size(), 1u);
  EXPECT_EQ(test::outputJson(jobs).at("jobs")[0].at("status"), "paused");
}

// A writing command that meets the application's write waits for it and then does its work.
TEST_F(DataFolder, AWritingCommandWaitsForTheApplicationsWrite) {
  const auto [videoId, jobId] = videoWithJob("running");
  std::atomic<bool> holding{false};
  std::thread application([&] {
    database->write([&](platform::Database& db) {
      db.execute("UPDATE pipeline_jobs SET error_message = NULL WHERE id = ?", {jobId});
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto recovered = tool({"recover"});
  application.join();
  ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
  EXPECT_EQ(test::outputJson(recovered).at("recovered"), Json::array({jobId}));
  EXPECT_EQ(jobStatus(jobId), "paused");
}

// The tool's data folder is the user's alone, even under the widest umask, and one left wide by
// an earlier build is closed when the library is opened.
TEST_F(DataFolder, TheDataFolderIsPrivateToTheUser) {
  fs::permissions(data / "Kelvara", fs::perms(0755));
  const fs::path fresh = kelvara::testing::makeTempDir("tool-fresh");
  const mode_t previous = ::umask(0);
  const auto first = test::runTool({"jobs"}, {{"XDG_DATA_HOME", fresh.string()}, {"KELVARA_CLOUD_BASE_URL", ""}});
  const auto existing = tool({"jobs"});
  ::umask(previous);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(existing.exitCode, 0) << existing.err;
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(fresh / "Kelvara"), 0700u);
  EXPECT_EQ(mode(fresh / "Kelvara" / "db"), 0700u);
  EXPECT_EQ(mode(fresh / "Kelvara" / "db" / "kelvara.sqlite"), 0600u);
  EXPECT_EQ(mode(data / "Kelvara"), 0700u);
}

// The options stored with a run are read as strictly as any stored document: a damaged file
// refuses the resume, naming the file, and the job is left as it was. Before, a float count
// was cut to an integer (3.7 became 3), 1e300 was undefined behaviour, and a wrong type or an
// unknown value silently gave the defaults.
TEST_F(DataFolder, DamagedRunOptionsRefuseTheResume) {
  const auto [videoId, jobId] = videoWithJob("paused");
  const fs::path folder = data / "Kelvara" / "artifacts" / videoId;
  fs::create_directories(folder);
  const Json valid{{"language", "english"}, {"languageConfirmed", true}, {"maxClipDuration", 90}, {"clips", 3},
                   {"style", "boldWord"}};
  const struct {
    const char* name;
    const char* key;
    Json value;
  } cases[] = {
      {"a huge count", "clips", 1e300},
      {"a fractional count", "clips", 3.7},
      {"a count as text", "clips", "3"},
      {"a boolean as a number", "languageConfirmed", 1},
      {"an unknown language", "language", "klingon"},
      {"an unknown style", "style", "sparkles"},
      {"a missing key", "maxClipDuration", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json options = valid;
    if (c.value.is_null()) options.erase(c.key);
    else options[c.key] = c.value;
    platform::files::writeFileAtomically(folder / "tool_run_options.json", platform::json::write(options, true));
    const auto resumed = tool({"resume", videoId});
    EXPECT_EQ(resumed.exitCode, 1) << resumed.err;
    EXPECT_NE(resumed.err.find("tool_run_options.json"), std::string::npos) << resumed.err;
    EXPECT_EQ(jobStatus(jobId), "paused");
  }
  // Not JSON at all, and a file far larger than any options: refused the same way.
  for (const std::string& text : {std::string("{\"clips\":"), std::string(1 << 20, ' ') + platform::json::write(valid)}) {
    platform::files::writeFileAtomically(folder / "tool_run_options.json", text);
    const auto resumed = tool({"resume", videoId});
    EXPECT_EQ(resumed.exitCode, 1) << resumed.err;
    EXPECT_NE(resumed.err.find("tool_run_options.json"), std::string::npos) << resumed.err;
  }
}

// A data folder whose name is not UTF-8 (a home folder named in Latin-1) is used as it is; the
// path the tool prints shows U+FFFD for the byte that does not decode.
TEST_F(DataFolder, ADataFolderNamedInLatin1IsUsedAndPrinted) {
  const fs::path home = data / "Jos\xE9";
  fs::create_directories(home);
  const auto r = test::runTool({"db", "migrate"}, {{"XDG_DATA_HOME", home.string()}, {"KELVARA_CLOUD_BASE_URL", ""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::outputJson(r).at("path"), data.string() + "/Jos\uFFFD/Kelvara/db/kelvara.sqlite");
  EXPECT_TRUE(fs::is_regular_file(home / "Kelvara" / "db" / "kelvara.sqlite"));
}

}  // namespace
}  // namespace kelvara::tool
