// The rules every kelvara-tool command follows: how a mistake in the call is told, --help, the
// output form. Run as a separate process, as people run it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/Json/Json.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace kelvara::tool {
namespace {

using platform::Json;
using test::outputJson;
using test::runTool;

// The command names listed by "kelvara-tool --help".
std::vector<std::string> listedCommands() {
  // Reads the list out of the help text itself, so a command counts as listed only if a person
  // would see it there. The result is empty if no line is exactly "commands:".
  const auto r = runTool({"--help"});
  std::vector<std::string> names;
  std::istringstream in(r.out);
  bool inList = false;
  // The search for two blanks starts at column 2 because the indent is itself two blanks and would
  // match at 0. For "  cloud sign-in   Sign in" it finds column 15, and 15 - 2 = 13 characters
  // give "cloud sign-in".
  for (std::string line; std::getline(in, line);) {
    if (line == "commands:") {
      inList = true;
    } else if (inList && line.empty()) {
      // A blank line closes the list; text after it would otherwise be cut up as command names.
      break;
    } else if (inList) {
      // "  cloud sign-in   Sign in: …": the name ends at the first run of two blanks.
      names.push_back(line.substr(2, line.find("  ", 2) - 2));
    }
  }
  return names;
}

// Every mistake is told on stderr in one line naming what is wrong, followed by the usage;
// the status is 2, stdout stays empty, and nothing is done: no database, no device identity,
// no request to the (unreachable) cloud service.
TEST(KelvaraTool, BadInvocationsSayWhatIsWrongAndDoNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  ///< the first line of stderr after "kelvara-tool: "
  };
  // Some rows differ only in how a word is taken. "-x" is an unknown option, but "-5" reaches the
  // number check as an argument. "--start --end" leaves --start without a value, while
  // "--start=-1" hands over "-1", which is then refused as negative. After "--", even "--help" is
  // an argument. The "--strat" row also lacks --start, and the unknown option is what gets told.
  const std::vector<Case> cases{
      {{"no-such-command"}, "unknown command 'no-such-command'"},
      {{"cloud"}, "'cloud' needs a command"},
      {{"cloud", "bogus"}, "unknown command 'cloud bogus'"},
      {{"import", "f.mp4", "--json"}, "unknown option '--json' for 'import'"},
      {{"import", "-x", "f.mp4"}, "unknown option '-x' for 'import'"},
      {{"import"}, "missing argument <file> for 'import'"},
      {{"import", "a.mp4", "b.mp4"}, "unexpected argument 'b.mp4' for 'import'"},
      {{"db", "migrate", "now"}, "unexpected argument 'now' for 'db migrate'"},
      {{"db", "migrate", "--force"}, "unknown option '--force' for 'db migrate'"},
      {{"faces", "f.mp4", "--strat", "0", "--end", "1"}, "unknown option '--strat' for 'faces'"},
      {{"faces", "f.mp4", "--start", "1"}, "missing option --end SECONDS for 'faces'"},
      {{"faces", "--start", "0", "--end", "1"}, "missing argument <video> for 'faces'"},
      {{"faces", "f.mp4", "--end", "1", "--start"}, "option '--start' for 'faces' needs a value: SECONDS, a non-negative number of seconds"},
      {{"faces", "f.mp4", "--start", "--end", "1"}, "option '--start' for 'faces' needs a value: SECONDS, a non-negative number of seconds"},
      {{"faces", "f.mp4", "--start", "x", "--end", "1"}, "option '--start' for 'faces' expects a non-negative number of seconds, got 'x'"},
      {{"faces", "f.mp4", "--start=-1", "--end=1"}, "option '--start' for 'faces' expects a non-negative number of seconds, got '-1'"},
      {{"faces", "f.mp4", "--start", "0", "--end", "1", "--interval", "0"},
       "option '--interval' for 'faces' expects a positive number of seconds, got '0'"},
      {{"faces", "f.mp4", "--start", "0", "--start", "1", "--end", "2"}, "option '--start' is given twice for 'faces'"},
      {{"faces", "f.mp4", "--start", "2", "--end", "1"}, "--end must not be before --start"},
      {{"credits"}, "missing argument <seconds> for 'credits'"},
      {{"credits", "abc"}, "argument <seconds> for 'credits' expects a non-negative number of seconds, got 'abc'"},
      {{"credits", "-5"}, "argument <seconds> for 'credits' expects a non-negative number of seconds, got '-5'"},
      {{"credits", "nan"}, "argument <seconds> for 'credits' expects a non-negative number of seconds, got 'nan'"},
      {{"credits", "+5"}, "argument <seconds> for 'credits' expects a non-negative number of seconds, got '+5'"},
      {{"credits", "5 "}, "argument <seconds> for 'credits' expects a non-negative number of seconds, got '5 '"},
      {{"credits", "1", "2"}, "unexpected argument '2' for 'credits'"},
      {{"credits", "--", "--help"}, "argument <seconds> for 'credits' expects a non-negative number of seconds, got '--help'"},
      {{"transcribe", "a.wav", "--language", "English"},
       "option '--language' for 'transcribe' expects one of english, chinese, traditionalChinese, japanese or korean, got 'English'"},
      {{"transcribe", "a.wav", "--progress=yes"}, "option '--progress' for 'transcribe' takes no value"},
      {{"extract-audio", "a.mp4"}, "missing argument <out.m4a> for 'extract-audio'"},
      {{"cloud", "scan", "r.json"}, "missing option --run ID for 'cloud scan'"},
      {{"cloud", "rank", "r.json", "--run", "run-1"},
       "option '--run' for 'cloud rank' expects a UUID of 8-4-4-4-12 hexadecimal digits, got 'run-1'"},
      {{"cloud", "release-job"}, "missing argument <run-id> for 'cloud release-job'"},
      {{"cloud", "quote", "600", "--run", "0C6F4E2A-52B1-4F0B-9B7E-3D2C1A0F9E8D"}, "unknown option '--run' for 'cloud quote'"},
      {{"cloud", "transactions", "--limit", "0"}, "option '--limit' for 'cloud transactions' expects a whole number ≥ 1, got '0'"},
      {{"cloud", "checkout", "CREDIT_PACK_7"},
       "argument <product> for 'cloud checkout' expects one of CREDIT_PACK_100, CREDIT_PACK_400 or CREDIT_PACK_1500, got 'CREDIT_PACK_7'"},
      {{"cloud", "delete-account"}, "this deletes the account and every credit on it; run again with --yes to confirm"},
      {{"cloud", "account", "--keychain-service="}, "option '--keychain-service' for 'cloud account' expects a non-empty text, got ''"},
      {{"run", "f.mp4", "--max-clip-duration", "10"},
       "option '--max-clip-duration' for 'run' expects a number of seconds from 30 to 600, got '10'"},
      {{"run", "f.mp4", "--max-clip-duration=600.5"},
       "option '--max-clip-duration' for 'run' expects a number of seconds from 30 to 600, got '600.5'"},
      {{"resume", "0C6F4E2A-52B1-4F0B-9B7E-3D2C1A0F9E8D", "--max-clip-duration", "29.9"},
       "option '--max-clip-duration' for 'resume' expects a number of seconds from 30 to 600, got '29.9'"},
      {{"analyze", "f.mp4", "--max-clip-duration", "0"},
       "option '--max-clip-duration' for 'analyze' expects a number of seconds from 30 to 600, got '0'"},
  };
  // One data folder serves all the cases, so the single check for emptiness after the loop covers
  // every call. The port is one nobody listens on: a command that went to the cloud service before
  // checking its words would fail there with some other message.
  const auto data = kelvara::testing::makeTempDir("tool-data");
  const std::map<std::string, std::string> env{
      {"XDG_DATA_HOME", data.string()},
      {"KELVARA_CLOUD_BASE_URL", "http://127.0.0.1:" + std::to_string(kelvara::testing::unusedLoopbackPort()) + "/"}};
  for (const auto& c : cases) {
    std::string call;
    for (const auto& a : c.args) call += a + " ";
    SCOPED_TRACE(call);
    const auto r = runTool(c.args, env);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    // Only the first line is compared, and in full, so a change in the wording of a message has to
    // be made in the table too.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "kelvara-tool: " + c.message);
    // A mistake within a command ends with that command's usage line.
    if (c.message.find("for '") != std::string::npos && c.message.find("command") == std::string::npos) {
      // The newline in front requires the usage to start a line of its own after the message. Just
      // the first word is looked for, so "cloud rank" needs a usage line that begins with "cloud".
      // Messages about an unknown or absent command, and those without "for '" such as "--end must
      // not be before --start", skip this check.
      EXPECT_NE(r.err.find("\nusage: kelvara-tool " + c.args[0]), std::string::npos) << r.err;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(data));

  // Without any words, the overview goes to stderr.
  const auto bare = runTool({});
  // No words at all is a mistake like the others: status 2 and nothing on stdout, whereas the same
  // overview asked for with --help goes to stdout with status 0.
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err.rfind("usage: kelvara-tool <command>", 0), 0u) << bare.err;
}

// --help describes a command and does nothing else, wherever it stands before "--".
TEST(KelvaraTool, EveryCommandHasHelpThatDoesNothing) {
  const auto overview = runTool({"--help"});
  ASSERT_EQ(overview.exitCode, 0);
  // Phrases from the general rules in the overview. They are matched literally, so rewording the
  // help text means changing them here.
  for (const char* rule : {"sorted keys", "ISO 8601 UTC", "lower-left corner", "exit status 1", "2 for a"}) {
    EXPECT_NE(overview.out.find(rule), std::string::npos) << rule;
  }
  const auto commands = listedCommands();
  // The loop below runs over whatever was listed and would pass without checking anything if the
  // list came out empty. These names make sure it was really read, with one-word and two-word
  // commands among them.
  for (const char* expected : {"credits", "db migrate", "import", "extract-audio", "faces", "frame-quality", "transcribe",
                               "detect-language", "cloud sign-in", "cloud scan", "cloud quote", "cloud release-job"}) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), expected), commands.end()) << expected;
  }

  const auto data = kelvara::testing::makeTempDir("tool-data");
  const std::map<std::string, std::string> env{{"XDG_DATA_HOME", data.string()}};
  for (const auto& name : commands) {
    SCOPED_TRACE(name);
    std::vector<std::string> args;
    // A listed name may be two words, and the tool expects each as its own argument: "cloud
    // sign-in" becomes "cloud", "sign-in", "--help".
    std::istringstream words(name);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back("--help");
    const auto r = runTool(args, env);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("usage: kelvara-tool " + name, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nprints: "), std::string::npos) << r.out;
  }
  // Among other words, as -h, and as "help <command>": the same text, and still nothing done.
  const auto faces = runTool({"faces", "--help"}).out;
  // This call has a bad value for --start and no --end, each a mistake with status 2 on its own.
  // Help has to win over both, so it must be noticed before the options are checked.
  EXPECT_EQ(runTool({"faces", "video.mp4", "--start", "x", "-h"}, env).out, faces);
  EXPECT_EQ(runTool({"help", "faces"}, env).out, faces);
  EXPECT_EQ(runTool({"db", "migrate", "--help"}, env).exitCode, 0);
  // Covers every --help call made with this environment, "db migrate --help" included, which would
  // have left a database here had it run.
  EXPECT_TRUE(std::filesystem::is_empty(data));

  // "cloud" alone is a mistake, as it needs a command; with --help it lists the commands of its
  // group and succeeds.
  const auto group = runTool({"cloud", "--help"});
  EXPECT_EQ(group.exitCode, 0);
  EXPECT_NE(group.out.find("cloud sign-in"), std::string::npos) << group.out;
}

TEST(KelvaraTool, CreditsPrintsThePriceAsJson) {
  // The rows fit one credit per 1200 seconds, rounded to the nearest whole with halves going up,
  // and never less than 1. So 1799 / 1200 is just under 1.5 and gives 1, 1800 gives 2, 5400 / 1200
  // = 4.5 gives 5, and 1e4 / 1200 = 8.33 gives 8. "-0" is accepted because it is not below zero.
  struct Case {
    const char* seconds;
    std::int64_t credits;
  } cases[] = {{"0", 1}, {"-0", 1}, {"600", 1}, {"1799", 1}, {"1800", 2}, {"3600", 3}, {"5400", 5}, {"1e4", 8}};
  for (const auto& c : cases) {
    const auto r = runTool({"credits", c.seconds});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(outputJson(r).at("credits").get<std::int64_t>(), c.credits) << c.seconds;
  }
  // The whole object is compared, so a further key in the output fails too. "--" before an
  // ordinary number changes nothing.
  EXPECT_EQ(outputJson(runTool({"credits", "--", "90"})), (Json{{"credits", 1}, {"seconds", 90.0}}));
}

TEST(KelvaraTool, DbMigrateCreatesTheApplicationDatabaseOnce) {
  const auto data = kelvara::testing::makeTempDir("tool-data");
  const std::map<std::string, std::string> env = {{"XDG_DATA_HOME", data.string()}};
  const auto first = runTool({"db", "migrate"}, env);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const Json a = outputJson(first);
  EXPECT_EQ(a.at("path").get<std::string>(), (data / "Kelvara" / "db" / "kelvara.sqlite").string());
  EXPECT_FALSE(a.at("applied").empty());
  EXPECT_TRUE(std::filesystem::exists(data / "Kelvara" / "db" / "kelvara.sqlite"));

  // The same folder again: the second run finds the database of the first and has nothing left to
  // apply, yet still reports the same migrations.
  const auto second = runTool({"db", "migrate"}, env);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const Json b = outputJson(second);
  EXPECT_TRUE(b.at("applied").empty());
  EXPECT_EQ(b.at("migrations"), a.at("migrations"));

  // An unusable data folder is an error on stderr with status 1, not a crash.
  std::ofstream(data / "blocker") << "a file where a folder must be";
  // The data folder is now a regular file, so no folder can be made beneath it, whoever runs the
  // test.
  const auto bad = runTool({"db", "migrate"}, {{"XDG_DATA_HOME", (data / "blocker").string()}});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_FALSE(bad.err.empty());
  EXPECT_TRUE(bad.out.empty());
}

// A data folder Kelvara may not write to is told as such, whether nothing is there yet or a
// library made by someone else is: never SQLite's or the file system's own text. Root writes
// anywhere, so the tool runs as an ordinary user.
TEST(KelvaraTool, ADataFolderItCannotWriteToIsToldInPlainWords) {
  KELVARA_REQUIRE_FIXTURE(fixture, "talking-head.mp4");
  const auto shared = kelvara::testing::sharedTempDir("readonly-data");
  const auto fresh = shared / "fresh";
  const auto made = shared / "made";
  std::filesystem::create_directories(fresh);
  const std::map<std::string, std::string> mine{{"XDG_DATA_HOME", made.string()}};
  // Run before the change of user, so this library belongs to whoever runs the tests and is
  // already complete when the ordinary user meets it.
  ASSERT_EQ(runTool({"db", "migrate"}, mine).exitCode, 0);
  const auto video = shared / "interview.mp4";
  std::filesystem::copy_file(fixture, video);
  const std::string expected =
      "Kelvara cannot write to its data folder. Check that your account may write to it and that its disk is not "
      "read-only, then try again.";
  // Held in a lambda because the last line of the test hands it over to be run as the ordinary
  // user. The folders, the library and the video must all be in place by then.
  const auto check = [&] {
    const struct {
      std::filesystem::path data;
      std::vector<std::string> args;
    } cases[] = {
        {fresh, {"db", "migrate"}},
        {fresh, {"analyze", video.string(), "--until", "ingest"}},
        {made, {"analyze", video.string(), "--until", "ingest"}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.data.filename().string() + " " + c.args[0]);
      const auto r = runTool(c.args, {{"XDG_DATA_HOME", c.data.string()},
                                      {"HOME", shared.string()},
                                      {"TMPDIR", shared.string()},
                                      {"KELVARA_LOG_STDERR", "1"}});
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      std::string told;
      std::istringstream lines(r.err);
      // The log shares stderr with the message, so its lines are taken out first. What remains
      // must be the one sentence and nothing more: an extra line from SQLite or the file system
      // would fail the comparison.
      for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("[com.kelvaraworks:")) told += line + "\n";
      }
      EXPECT_EQ(told, expected + "\n") << r.err;
      // The developer's account is in the log.
      EXPECT_NE(r.err.find("[com.kelvaraworks:Tool] error: " + c.args[0]), std::string::npos) << r.err;
    }
  };
  KELVARA_AS_UNPRIVILEGED_USER(check);
}

}  // namespace
}  // namespace kelvara::tool
