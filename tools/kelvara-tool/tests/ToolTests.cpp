#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Json/Json.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::tool {
namespace {

using kelvara::testing::runProcess;
using platform::Json;

kelvara::testing::ProcessResult tool(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), KELVARA_TOOL_PATH);
  return runProcess(args, env);
}

TEST(KelvaraTool, UsageMistakesExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{}}, {{"no-such-command"}}, {{"credits"}}, {{"credits", "abc"}}, {{"credits", "-5"}}, {{"credits", "1", "2"}}};
  for (const auto& c : cases) {
    const auto r = tool(c.args);
    EXPECT_EQ(r.exitCode, 2) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
  const auto help = tool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("credits"), std::string::npos);
}

TEST(KelvaraTool, CreditsPrintsThePriceAsJson) {
  struct Case {
    const char* seconds;
    std::int64_t credits;
  } cases[] = {{"0", 1}, {"600", 1}, {"1799", 1}, {"1800", 2}, {"3600", 3}, {"5400", 5}};
  for (const auto& c : cases) {
    const auto r = tool({"credits", c.seconds});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json out = platform::json::parse(r.out);
    EXPECT_EQ(out.at("credits").get<std::int64_t>(), c.credits) << c.seconds;
  }
}

TEST(KelvaraTool, DbMigrateCreatesTheApplicationDatabaseOnce) {
  const auto data = kelvara::testing::makeTempDir("tool-data");
  const std::map<std::string, std::string> env = {{"XDG_DATA_HOME", data.string()}};
  const auto first = tool({"db", "migrate"}, env);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const Json a = platform::json::parse(first.out);
  EXPECT_EQ(a.at("path").get<std::string>(), (data / "Kelvara" / "db" / "kelvara.sqlite").string());
  EXPECT_FALSE(a.at("applied").empty());
  EXPECT_TRUE(std::filesystem::exists(data / "Kelvara" / "db" / "kelvara.sqlite"));

  const auto second = tool({"db", "migrate"}, env);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const Json b = platform::json::parse(second.out);
  EXPECT_TRUE(b.at("applied").empty());
  EXPECT_EQ(b.at("migrations"), a.at("migrations"));

  // An unusable data folder is an error on stderr with a non-zero status, not a crash.
  std::ofstream(data / "blocker") << "a file where a folder must be";
  const auto bad = tool({"db", "migrate"}, {{"XDG_DATA_HOME", (data / "blocker").string()}});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_FALSE(bad.err.empty());
  EXPECT_TRUE(bad.out.empty());
}

}  // namespace
}  // namespace kelvara::tool
