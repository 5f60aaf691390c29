// kelvara-tool's language-model commands, run as a user runs them, against the stand-in.
// The session token lives in the real keyring: run under scripts/with-test-session.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Identifiers.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/CloudToolTest.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace kelvara::tool {
namespace {

using platform::Json;
using standin::StandinProcess;

constexpr const char* kRun = "0C6F4E2A-52B1-4F0B-9B7E-3D2C1A0F9E8D";

class CloudModelCommands : public CloudToolTest {
 protected:
  void SetUp() override {
    if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    startStandin({}, "com.kelvaraworks.session.tooltest");
    DeviceRegistration registration(service);
    const auto token = server->issueToken("tool@example.com", registration.deviceId());
    if (!registration.storeSessionToken(token)) GTEST_SKIP() << "no keyring session (run under scripts/with-test-session)";
  }

  std::string requestFile(const Json& body) const {
    // A new folder for each call keeps request files apart although they share one name.
    const auto path = testing::makeTempDir() / "request.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(path) << body.dump();
    return path.string();
  }
};

TEST_F(CloudModelCommands, EachModelCallPrintsItsResults) {
  const Json segments = Json::array({{{"start", 0}, {"end", 5}, {"text", "welcome back to the kitchen everyone"}},
                                     {{"start", 5}, {"end", 12}, {"text", "today we bake bread together"}}});
  // resultKey names the part of the output that must not be empty; its contents are left
  // unchecked, apart from the trim anchor at the end.
  struct Case {
    const char* command;
    Json request;
    const char* resultKey;
  } cases[] = {
      {"scan", Json{{"segments", segments}, {"language", "en"}, {"video_duration_seconds", 1800}, {"max_clip_duration", 60}}, "envelopes"},
      {"reduce", Json{{"candidates", Json::array({{{"clip_id", "a"}, {"topic_tag", "t"}, {"summary", "s"}, {"strength", 3}, {"time_range", "0:00-0:12"}}})},
                      {"keep_count", 1}},
       "kept"},
      {"trim", Json{{"clips", Json::array({{{"clip_id", "a"}, {"envelope_seg_range", {{"start", 0}, {"end", 1}}}, {"segments", segments}, {"topic_tag", "t"}}})},
                    {"language", "en"},
                    {"max_clip_duration", 60}},
       "clips"},
      {"rank", Json{{"candidates", Json::array({{{"clip_id", "a"}, {"topic_tag", "t"}, {"quality_score", 4}, {"integrity_risk", "low"},
                                                 {"defects", Json::array()}, {"time_range", "0:00-0:12"}}})}},
       "ranked"},
      {"generate-hooks",
       Json{{"candidates", Json::array({{{"clip_id", "a"}, {"transcript_slice", "today we bake bread together"},
                                         {"segments", Json::array({{{"start_seconds", 5}, {"end_seconds", 12}, {"text", "today we bake bread together"}}})},
                                         {"language", "en"}}})}},
       "results"},
      {"restore-punctuation", Json{{"candidates", Json::array({{{"clip_id", "a"}, {"text", "today we bake bread together"}, {"language", "en"}}})}},
       "results"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto r = tool({"cloud", c.command, requestFile(c.request), "--run", kRun});
    // Fatal, because the output is parsed next: the first command that fails ends the test, and
    // the trace above names it.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json out = test::outputJson(r);
    EXPECT_FALSE(out.at(c.resultKey).empty()) << r.out;
    EXPECT_TRUE(out.contains("creditBalance"));
  }
  // Picks the trim case by its position, so a new entry placed before it in the table would break
  // this. Requests use snake_case keys, while the tool prints camelCase ones.
  const auto trimmed = platform::json::parse(tool({"cloud", "trim", requestFile(cases[2].request), "--run", kRun}).out);
  // The anchor is the first four words of segment 0, "welcome back to the kitchen everyone", where
  // the clip's range starts.
  EXPECT_EQ(trimmed.at("clips")[0].at("startAnchor"), "welcome back to the");
}

TEST_F(CloudModelCommands, QuoteAndRelease) {
  const auto quote = tool({"cloud", "quote", "3000"});
  ASSERT_EQ(quote.exitCode, 0) << quote.err;
  const Json out = test::outputJson(quote);
  EXPECT_EQ(out.at("estCredits"), 3);
  // The starting balance: asking for a quote costs nothing.
  EXPECT_EQ(out.at("creditBalance"), 40);

  const auto release = tool({"cloud", "release-job", kRun});
  ASSERT_EQ(release.exitCode, 0) << release.err;
  ASSERT_EQ(server->requests("v1/job/release").size(), 1u);
}

TEST_F(CloudModelCommands, FailuresPrintTheUserTextAndExitOne) {
  server->script("v1/quote", Json::array({{{"status", 402}}}));
  const auto r = tool({"cloud", "quote", "600"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("You're out of credits. Top up to keep generating clips."), std::string::npos) << r.err;
}

TEST_F(CloudModelCommands, NothingIsSentWithoutAConfiguredService) {
  const auto r = tool({"cloud", "quote", "600"}, /*configured=*/false);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not configured"), std::string::npos) << r.err;
  EXPECT_TRUE(server->requests().empty());
}

// The run id travels as given in canonical upper-case form; the calls that do not need a run send
// none without --run.
TEST_F(CloudModelCommands, TheRunIdIsSentOnlyWhenGiven) {
  const Json hooks{{"candidates", Json::array({{{"clip_id", "a"}, {"transcript_slice", "today we bake bread"},
                                                {"segments", Json::array({{{"start_seconds", 0}, {"end_seconds", 3}, {"text", "today we bake bread"}}})},
                                                {"language", "en"}}})}};
  ASSERT_EQ(tool({"cloud", "generate-hooks", requestFile(hooks)}).exitCode, 0);
  // The id is given in lower case to show that the tool converts it to upper case before sending.
  std::string lower = kRun;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  ASSERT_EQ(tool({"cloud", "generate-hooks", requestFile(hooks), "--run", lower}).exitCode, 0);

  // Gives nullopt when the header is absent, which keeps "not sent" distinct from "sent empty".
  // Names are compared in lower case because HTTP header names ignore case.
  auto runHeader = [](const Json& request) -> std::optional<std::string> {
    for (const auto& h : request.at("headers")) {
      std::string name = h[0].get<std::string>();
      // The unsigned char parameter matters: tolower is undefined for negative char values.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (name == "x-enhancement-id") return h[1].get<std::string>();
    }
    return std::nullopt;
  };
  const auto sent = server->requests("v1/generate-hooks");
  // Fatal, since both entries are indexed below. They are in sending order: first the call without
  // --run, then the one with it.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(runHeader(sent[0]), std::nullopt);
  EXPECT_EQ(runHeader(sent[1]), std::string(kRun));
}

TEST_F(CloudModelCommands, UsageMistakes) {
  // A well-formed request, so that the missing or malformed run id is the mistake the tool
  // reports. The reduce case borrows it too, which works because the bad id is refused before the
  // body's shape matters.
  const std::string scan =
      requestFile(Json{{"segments", Json::array()}, {"language", "en"}, {"video_duration_seconds", 60}, {"max_clip_duration", 60}});
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"cloud", "quote", "abc"}, "argument <seconds> for 'cloud quote' expects a non-negative number of seconds, got 'abc'"},
      // The service ties scan, reduce, trim and rank to a run: without one nothing is sent.
      {{"cloud", "scan", scan}, "missing option --run ID for 'cloud scan'"},
      {{"cloud", "reduce", scan, "--run", "run-1"}, "option '--run' for 'cloud reduce' expects a UUID"},
      {{"cloud", "release-job", "run-1"}, "argument <run-id> for 'cloud release-job' expects a UUID"},
      {{"cloud", "scan", "/nonexistent/request.json", "--run", kRun},
       "cannot read the request /nonexistent/request.json: No such file or directory"},
      {{"cloud", "scan", requestFile(Json{{"segments", Json::array()}, {"language", "english"}}), "--run", kRun},
       "the request is not valid: language: unknown code \"english\""},
  };
  for (const auto& c : cases) {
    const auto r = tool(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args[1];
    // rfind from position 0 can match only at the very start, so nothing may be printed ahead of
    // the message.
    EXPECT_EQ(r.err.rfind("kelvara-tool: " + c.err, 0), 0u) << r.err;
  }
  // Checked once after all the cases: not one of the mistakes may reach the service.
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace kelvara::tool
