// What a whole run prints, as a person reads it with the log on stderr: its progress lines and the
// log's lines from the pipeline's threads, each whole; and a source file whose name is not UTF-8,
// kept by its bytes while the output shows it as text. Runs the real pipeline against the
// stand-in, with the session in the real keyring: run under scripts/with-test-session.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Library/FileBookmark.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/CloudToolTest.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace kelvara::tool {
namespace {

using platform::Json;
namespace fs = std::filesystem;

class RunOutput : public CloudToolTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kelvara::testing::fixturesDir() / "talking-head.mp4")) GTEST_SKIP() << "fixture missing: talking-head.mp4";
    startSignedInSession("runoutput");
  }
};

TEST_F(RunOutput, ARunOfAFileNamedInLatin1PrintsWholeLinesAndKeepsTheFileBytes) {
  const fs::path file = data / "Caf\xE9 talk.mp4";
  fs::copy_file(kelvara::testing::fixturesDir() / "talking-head.mp4", file);
  auto environment = dataEnvironment();
  environment["KELVARA_LOG_STDERR"] = "1";
  const auto r = testing::runProcess(toolArguments({"run", file.string(), "--clips", "3", "--language", "english"}),
                                     environment);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json summary = test::outputJson(r);
  EXPECT_EQ(summary.at("status"), "completed");
  ASSERT_FALSE(summary.at("clips").empty());

  // Every stderr line is one whole progress object or one whole log line: a line cut into
  // another leaves a fragment, an empty line or a log prefix without its message.
  const std::regex logLine(R"(\[com\.kelvaraworks:[A-Za-z]+\] (debug|info|error|fault): .*)");
  std::istringstream lines(r.err);
  int events = 0, logLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, logLine)) {
      ++logLines;
      continue;
    }
    Json event;
    try {
      event = platform::json::parse(line);
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(event.is_object() && event.contains("event")) << "not a whole line: '" << line << "'";
    ++events;
  }
  EXPECT_GT(events, 10);
  EXPECT_GT(logLines, 10);

  // The library keeps the file's real bytes (path and bookmark); the title and the source
  // identity, texts for people, show U+FFFD for the byte.
  auto db = platform::DatabaseQueue::open(data / "Kelvara" / "db" / "kelvara.sqlite");
  const auto row = db->read([&](platform::Database& d) {
    return LibraryVideoRecord::fetchOne(d, summary.at("videoId").get<std::string>());
  });
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->filePath, file.string());
  EXPECT_EQ(row->title, "Caf\uFFFD talk");
  const auto video = row->toLibraryVideo();
  ASSERT_TRUE(video && video->sourceIdentity) << "the source identity was not stored";
  EXPECT_EQ(video->sourceIdentity->originalPathDisplayName, "Caf\uFFFD talk.mp4");
  const auto resolved = resolveFileBookmark(row->bookmarkData);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->path, file);
}

}  // namespace
}  // namespace kelvara::tool
