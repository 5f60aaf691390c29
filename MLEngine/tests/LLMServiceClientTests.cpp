// The language-model client against the real stand-in process on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "MLEngine/Cloud/DeviceIDStore.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/KeychainSessionStore.h"
#include "MLEngine/Cloud/LLMServiceClient.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Json/Base64.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Log/Log.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using platform::LogCapture;
using standin::StandinProcess;
using Kind = LLMServiceError::Kind;

constexpr const char* kEmail = "listener@example.com";
// Sent as X-Enhancement-Id whenever a call names a run; calls given nullopt must leave that header
// out.
constexpr const char* kRunId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// Shortened for tests; retry pause kept at the real one second unless a test says otherwise.
LLMServiceClient::Timing fastTiming(std::chrono::milliseconds t = 2s) {
  LLMServiceClient::Timing timing;
  // Fills the eight limits by position with the same value, so their order does not matter here. A
  // limit added to the struct later would keep its own default.
  timing.timeouts = {t, t, t, t, t, t, t, t};
  return timing;
}

class LLMServiceClientTest : public ::testing::Test {
 protected:
  // The order is fixed by what each step needs: the token is issued for a device identifier, so
  // the registration must exist first, and the client needs both the server's address and the
  // registration.
  void SetUp() override {
    // Skips instead of failing when the helper program is absent. The skip also returns from
    // SetUp, so the members below stay null and the test body does not run.
    if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    server = std::make_unique<StandinProcess>();
    keychain = std::make_shared<platform::keychain::InMemoryKeychain>();
    KeychainSessionStore store{"com.kelvaraworks.session", "com.kelvaraworks.device", "device_token", false, keychain};
    registration = std::make_shared<DeviceRegistration>(DeviceIDStore(testing::makeTempDir() / "device.json"), store);
    deviceId = registration->deviceId();
    token = server->issueToken(kEmail, deviceId);
    // An ASSERT, because without a stored token the calls would stop before sending and later
    // checks would fail for the wrong reason.
    ASSERT_TRUE(registration->storeSessionToken(token));
    makeClient(fastTiming());
  }

  // Replaces the client while keeping the server, registration and token, so a test can change its
  // timing midway. The callbacks belong to the client object and must be installed again each
  // time.
  void makeClient(LLMServiceClient::Timing timing) {
    client = std::make_unique<LLMServiceClient>(server->baseURL(), registration, timing);
    // May run on the thread of a spawned call, hence the lock here and the atomic counter below.
    client->setOnEntitlementHeaders([this](std::int64_t b) {
      std::lock_guard lock(mutex);
      balances.push_back(b);
    });
    client->setOnAuthRequired([this] { ++authRequired; });
  }

  // Returns a copy made under the lock, so the caller can compare it while calls may still be
  // reporting.
  std::vector<std::int64_t> reportedBalances() {
    std::lock_guard lock(mutex);
    return balances;
  }

  // Runs fn and returns the LLMServiceError it throws (fails the test when it does not).
  template <class F>
  LLMServiceError errorOf(F fn) {
    // Catches this one error type. Anything else, such as a CancellationError, passes through and
    // fails the test under its own name.
    try {
      fn();
    } catch (const LLMServiceError& e) {
      return e;
    }
    // ADD_FAILURE records the failure and carries on, which is needed in a function that returns a
    // value. The error returned after it is a mere filler.
    ADD_FAILURE() << "no LLMServiceError";
    return LLMServiceError::network("none");
  }

  // The server logs headers as name and value pairs. Names are matched with their exact case, and
  // the last value wins if a name occurs twice.
  static std::map<std::string, std::string> headersOf(const Json& logged) {
    std::map<std::string, std::string> out;
    for (const auto& h : logged.at("headers")) out[h.at(0).get<std::string>()] = h.at(1).get<std::string>();
    return out;
  }
  // The body is logged as a string inside the JSON log, so it has to be parsed a second time.
  static Json bodyOf(const Json& logged) { return platform::json::parse(logged.at("body").get<std::string>()); }

  // Polls without a deadline of its own, so it should follow calls that the script keeps open. A
  // request that is answered quickly may come and go between two polls.
  void awaitInFlight(int n) {
    while (server->stats().at("in_flight").get<int>() < n) std::this_thread::sleep_for(5ms);
  }

  // Declared before the client and therefore destroyed after it, so the process outlives the
  // object that talks to it.
  std::unique_ptr<StandinProcess> server;
  std::shared_ptr<platform::keychain::InMemoryKeychain> keychain;
  std::shared_ptr<DeviceRegistration> registration;
  std::unique_ptr<LLMServiceClient> client;
  std::string deviceId;
  std::string token;
  // Guards balances, and also the lists of refused tokens in tests that fill them from another
  // thread.
  std::mutex mutex;
  std::vector<std::int64_t> balances;
  std::atomic<int> authRequired{0};
};

// Segments follow one another without gaps and are addressed by index, 0 to 4. Several tests
// compare quotes with these texts, so rewording one can change their results.
const std::vector<CurateSegment> kSegments{
    {0.0, 6.0, "So today we are going to talk about sourdough"},
    {6.0, 20.0, "the starter needs flour and water every day"},
    {20.0, 44.0, "and after a week it smells sour and bubbly"},
    {44.0, 70.0, "then you mix it into the dough and wait"},
    {70.0, 130.0, "baking takes about forty minutes at high heat"},
};

// ---- Happy paths ---------------------------------------------------------------------------------

TEST_F(LLMServiceClientTest, CuratePathRoundTrip) {
  // Starts the chain scan, reduce, trim, rank under one run identifier. The 3000 seconds given
  // here decide the charge checked at the end, not the 130 seconds the segments span.
  const auto envelopes = client->scan(kSegments, ContentLanguage::english, 3000, 60, std::string(kRunId));
  ASSERT_FALSE(envelopes.empty());
  for (const auto& e : envelopes) {
    EXPECT_GE(e.startSeg, 0);
    EXPECT_LE(e.startSeg, e.endSeg);
    // The end index is inclusive, so the largest allowed value is 4 for the five segments.
    EXPECT_LT(e.endSeg, static_cast<std::int64_t>(kSegments.size()));
  }

  std::vector<ReduceCandidate> candidates;
  // The caller makes up these identifiers; the service is expected to return them unchanged, which
  // the prefix check on the kept clip relies on.
  for (std::size_t i = 0; i < envelopes.size(); ++i)
    candidates.push_back({"env-" + std::to_string(i), envelopes[i].topicTag, envelopes[i].summary, envelopes[i].strength, "0:00-1:00"});
  const auto kept = client->reduce(candidates, 1, std::string(kRunId));
  ASSERT_EQ(kept.size(), 1u);
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(kept[0].clipId.rfind("env-", 0), 0u);

  const auto& env = envelopes[0];
  TrimInputClip input{"env-0", {env.startSeg, env.endSeg}, {}, env.topicTag};
  // Copies the segments including the one at endSeg; stopping before it would cut off text in
  // which the end anchor may lie.
  for (auto i = env.startSeg; i <= env.endSeg; ++i) input.segments.push_back(kSegments[static_cast<std::size_t>(i)]);
  const auto clips = client->trim({input}, ContentLanguage::english, 60, std::string(kRunId));
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].clipId, "env-0");
  // The start anchor must be the opening words of the first segment exactly as sent, since a
  // clip's position is found again by its quote.
  EXPECT_EQ(kSegments[static_cast<std::size_t>(env.startSeg)].text.rfind(clips[0].startAnchor, 0), 0u) << "verbatim quote";
  bool endFound = false;
  // The end anchor may lie in whichever segment of the clip, but must fit entirely inside one of
  // them.
  for (const auto& s : input.segments) endFound = endFound || s.text.find(clips[0].endAnchor) != std::string::npos;
  EXPECT_TRUE(endFound);

  // Sent with the weaker clip b first, so the expected order a, b cannot come from echoing the
  // input.
  const auto ranked = client->rank({RankSummary{"b", "t", 2, "low", {}, "0:00-0:30"}, RankSummary{"a", "t", 5, "high", {"severed_payoff"}, "0:30-1:00"}},
                                   std::string(kRunId));
  EXPECT_EQ(ranked, (std::vector<RankedClipId>{{"a", 0}, {"b", 1}}));

  // What went over the wire: every header, and the language code.
  const auto logged = server->requests();
  // Four calls and four requests also prove that none was retried. It is an ASSERT because entries
  // are indexed below.
  ASSERT_EQ(logged.size(), 4u);
  for (const auto& r : logged) {
    // A missing header makes at() throw, which fails the test just as a wrong value does.
    const auto h = headersOf(r);
    EXPECT_EQ(h.at("Authorization"), "Bearer " + token);
    EXPECT_EQ(h.at("X-Device-ID"), deviceId);
    EXPECT_FALSE(h.at("X-App-Version").empty());
    EXPECT_EQ(h.at("X-Enhancement-Id"), kRunId);
    EXPECT_EQ(h.at("Content-Type"), "application/json");
  }
  EXPECT_EQ(bodyOf(logged[0]).at("language"), "en");
  // The first scan of the run was charged (3000 s → 3 credits) and every answer reported it.
  EXPECT_EQ(server->balance(kEmail), 37);
  EXPECT_EQ(reportedBalances(), (std::vector<std::int64_t>{37, 37, 37, 37}));
}

TEST_F(LLMServiceClientTest, LanguagesTravelAsWireCodes) {
  client->scan(kSegments, ContentLanguage::chinese, 600, 60, std::string(kRunId));
  // An empty clip list is still sent, so the language code can be checked without building input.
  client->trim({}, ContentLanguage::traditionalChinese, 60, std::string(kRunId));
  client->generateHooks({LLMHookInput("c", "x", {}, ContentLanguage::japanese)}, std::nullopt);
  client->restorePunctuation({LLMRestorePunctInput("c", "x", ContentLanguage::korean)}, std::nullopt);
  const auto logged = server->requests();
  ASSERT_EQ(logged.size(), 4u);
  // Scan and trim carry one language for the whole request, whereas hooks and punctuation carry
  // one per candidate, so the lookups below differ.
  EXPECT_EQ(bodyOf(logged[0]).at("language"), "zh");
  EXPECT_EQ(bodyOf(logged[1]).at("language"), "zh-Hant");
  EXPECT_EQ(bodyOf(logged[2]).at("candidates")[0].at("language"), "ja");
  EXPECT_EQ(bodyOf(logged[3]).at("candidates")[0].at("language"), "ko");
  EXPECT_EQ(headersOf(logged[2]).count("X-Enhancement-Id"), 0u) << "no run named, no header";
}

TEST_F(LLMServiceClientTest, EnhancementRoundTrip) {
  const std::string slice = "the starter needs flour and water every day and after a week";
  const auto hooks = client->generateHooks(
      {LLMHookInput("clip-1", slice, {{6, 20, "the starter needs flour and water every day"}, {20, 24, "and after a week"}}, ContentLanguage::english)},
      std::string(kRunId));
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_FALSE(hooks[0].isDegraded());
  ASSERT_EQ(hooks[0].hooks.size(), 2u);
  EXPECT_EQ(hooks[0].hooks[0].text, "the starter needs flour and water\u2026");
  // A failed integrity check on a single hook does not make the whole result degraded, as the
  // check above shows.
  EXPECT_FALSE(hooks[0].hooks[0].integrityCheckPassed);
  // Text and times are those of the second segment given in the request, 20 to 24 seconds.
  EXPECT_EQ(hooks[0].coldOpen, (ColdOpen{"and after a week", 20, 24}));

  const auto batch = client->restorePunctuation({LLMRestorePunctInput("clip-1", slice, ContentLanguage::english)}, std::string(kRunId));
  EXPECT_EQ(batch.requestId.rfind("req-", 0), 0u);
  ASSERT_EQ(batch.results.size(), 1u);
  ASSERT_TRUE(batch.results[0].lines);
  std::string rebuilt;
  // Joins the source pieces with single spaces and none before the first, which must reproduce the
  // slice character for character.
  for (const auto& line : *batch.results[0].lines) rebuilt += (rebuilt.empty() ? "" : " ") + line.source;
  EXPECT_EQ(rebuilt, slice) << "the sources cover the text as sent";
  // Capitals and punctuation appear in the display text alone; the source stays as sent, so it can
  // still be matched to the transcript.
  EXPECT_EQ(batch.results[0].lines->front().displayText, "The starter needs flour and water.");
}

TEST_F(LLMServiceClientTest, QuoteAndRelease) {
  EXPECT_EQ(client->quote(600), 1);
  EXPECT_EQ(client->quote(1800), 2);
  EXPECT_EQ(client->quote(3000), 3);
  client->releaseJob(kRunId);
  const auto quotes = server->requests("v1/quote");
  ASSERT_EQ(quotes.size(), 3u);
  // quote() takes no run identifier, so its requests must not carry one.
  EXPECT_EQ(headersOf(quotes[0]).count("X-Enhancement-Id"), 0u);
  // Compared as raw text: the duration travels as a floating-point number, 600.0, even when it is
  // whole.
  EXPECT_EQ(quotes[0].at("body"), R"({"video_duration_seconds":600.0})");
  const auto releases = server->requests("v1/job/release");
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].at("status"), 200);
  // The run to release is named in the header alone, and the body is an empty object.
  EXPECT_EQ(releases[0].at("body"), "{}");
  EXPECT_EQ(headersOf(releases[0]).at("X-Enhancement-Id"), kRunId);
}

// ---- Status mapping ------------------------------------------------------------------------------

TEST_F(LLMServiceClientTest, StatusMapping) {
  struct Case {
    const char* name;
    // One scripted answer per expected attempt, used in order.
    Json responses;
    Kind kind;
    // Zero means that the status is not compared, as in the 402 and 429 cases.
    long status;
    std::string description;
    std::size_t attempts;
    // A part of an expected log line. Attempts are numbered from 0 there, so "attempt 1" is the
    // second and last one.
    const char* logLine;
  } cases[] = {
      {"402", Json::array({{{"status", 402}}}), Kind::noCredits, 0, "You're out of credits. Top up to keep generating clips.", 1,
       "LLMServiceClient: 402 from /v1/quote; no credits"},
      {"429", Json::array({{{"status", 429}, {"body", R"({"reason":"daily"})"}}}), Kind::rateLimited, 0,
       "Too many cloud requests today. Please try again tomorrow.", 1, "LLMServiceClient: 429 from /v1/quote; rate limited"},
      {"400 content filter", Json::array({{{"status", 400}, {"body", R"({"reason":"content_filtered","retryable":false})"}}}),
       Kind::cloudFailed, 400,
       "Part of this video's transcript was flagged by the content filter. Try a different section or video.", 1,
       "LLMServiceClient: 4xx curate error from /v1/quote: 400 cloudFailed(reason: \"content_filtered\", retryable: false, status: 400)"},
      {"400 other reason", Json::array({{{"status", 400}, {"body", R"({"reason":"x"})"}}}), Kind::cloudFailed, 400,
       "The AI service returned an unexpected response. Please try again.", 1, "retryable: false, status: 400"},
      {"422 null reason", Json::array({{{"status", 422}, {"body", R"({"reason":null,"retryable":true})"}}}), Kind::httpError, 422,
       R"(Cloud service HTTP 422: {"reason":null,"retryable":true})", 1, "LLMServiceClient: 4xx from /v1/quote: 422"},
      {"404 not UTF-8", Json::array({{{"status", 404}, {"body_b64", platform::base64::encode(std::string("\xff\xfe oops"))}}}),
       Kind::httpError, 404, "Cloud service HTTP 404: HTTP 404", 1, "LLMServiceClient: 4xx from /v1/quote: 404 HTTP 404"},
      {"400 empty body", Json::array({{{"status", 400}}}), Kind::httpError, 400, "Cloud service HTTP 400: ", 1, "4xx from /v1/quote: 400"},
      {"503 gateway twice", Json::array({{{"status", 503}, {"body", R"({"reason":"gateway_error"})"}}, {{"status", 503}, {"body", R"({"reason":"gateway_error"})"}}}),
       Kind::cloudFailed, 503, "The AI service is temporarily unavailable. Please try again in a moment.", 2,
       "LLMServiceClient: 5xx curate error from /v1/quote attempt 1: 503 cloudFailed(reason: \"gateway_error\", retryable: true, status: 503)"},
      {"500 oops twice", Json::array({{{"status", 500}, {"body", "oops"}}, {{"status", 500}, {"body", "oops"}}}), Kind::httpError, 500,
       "Cloud service HTTP 500: oops", 2, "LLMServiceClient: 5xx from /v1/quote attempt 1: 500"},
      {"302 is retried like a 5xx", Json::array({{{"status", 302}}, {{"status", 302}}}), Kind::httpError, 302, "Cloud service HTTP 302: ", 2,
       "LLMServiceClient: 5xx from /v1/quote attempt 0: 302"},
  };
  // A lambda called on the spot, so the shortened pause stays next to its use.
  makeClient([] {
    auto t = fastTiming();
    t.retryDelay = 50ms;  // the one-second pause itself is checked in RetryWaitsOneSecond
    return t;
  }());
  // What decides on a second attempt is the status and not the body: the 422 answer says
  // "retryable":true and is still sent once, while 503, 500 and even 302 are sent twice. A
  // readable reason in a 400 or 503 gives cloudFailed; a null reason or an empty body gives
  // httpError.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with an empty request log, so the attempt count below is exact. A new token
    // is then issued and stored, as the case needs a session the server knows.
    server->reset();
    token = server->issueToken(kEmail, deviceId);
    registration->storeSessionToken(token);
    server->script("v1/quote", c.responses);
    LogCapture capture;
    const auto e = errorOf([&] { client->quote(600); });
    EXPECT_EQ(e.kind(), c.kind);
    if (c.status != 0) {
      EXPECT_EQ(e.status(), c.status);
    }
    EXPECT_EQ(e.localizedDescription(), c.description);
    EXPECT_EQ(server->requests("v1/quote").size(), c.attempts);
    EXPECT_TRUE(capture.contains(c.logLine)) << c.logLine;
    // The retry line must be there exactly when two attempts were expected. Its 0.050000s is the
    // 50 ms pause set above, so both have to change together.
    EXPECT_EQ(capture.contains("LLMServiceClient: retry 1/1 for /v1/quote after 0.050000s"), c.attempts == 2);
    if (c.kind == Kind::cloudFailed) {
      // For cloudFailed the flag follows the status in these cases: 400 gives false and 503 gives
      // true.
      EXPECT_EQ(e.retryable(), c.status >= 500);
    }
  }
  // None of the statuses above may lead to a sign-in request; that is reserved for 401 and a
  // missing token.
  EXPECT_EQ(authRequired.load(), 0);
}

TEST_F(LLMServiceClientTest, RetryWaitsOneSecondAndReturnsTheSecondAnswer) {
  server->script("v1/quote", Json::array({{{"status", 503}, {"body", R"({"reason":"gateway_error"})"}}, {{"body", R"({"est_credits":7})"}}}));
  LogCapture capture;
  EXPECT_EQ(client->quote(600), 7);
  const auto logged = server->requests("v1/quote");
  ASSERT_EQ(logged.size(), 2u);
  // Both times come from the server, measured from the end of the first answer to the arrival of
  // the second request, so the length of the first exchange does not count towards the pause.
  EXPECT_GE(logged[1].at("received_ms").get<std::int64_t>() - logged[0].at("answered_ms").get<std::int64_t>(), 1000);
  EXPECT_TRUE(capture.contains("LLMServiceClient: retry 1/1 for /v1/quote after 1.000000s"));
}

TEST_F(LLMServiceClientTest, UnauthorizedClearsTheTokenAndDemandsSignIn) {
  // A single answer is scripted, since a 401 must end the call at once.
  server->script("v1/scan", Json::array({{{"status", 401}}}));
  LogCapture capture;
  const auto e = errorOf([&] { client->scan(kSegments, ContentLanguage::english, 600, 60, std::string(kRunId)); });
  EXPECT_EQ(e.kind(), Kind::sessionInvalid);
  EXPECT_EQ(e.localizedDescription(), "Your account session is no longer valid. Please sign in again.");
  EXPECT_EQ(server->requests().size(), 1u) << "never retried";
  EXPECT_EQ(authRequired.load(), 1);
  EXPECT_FALSE(registration->sessionToken());
  EXPECT_TRUE(capture.contains("LLMServiceClient: 401 from /v1/scan; clearing session, require sign-in"));

  // The next call stops before sending anything.
  EXPECT_EQ(errorOf([&] { client->quote(600); }).kind(), Kind::sessionInvalid);
  EXPECT_EQ(server->requests().size(), 1u);
  // The callback fires for the blocked call as well, although the request count stayed at 1.
  EXPECT_EQ(authRequired.load(), 2);
}

// Covers a race: a request goes out with the old token, the user signs in again, and then the
// refusal arrives. Clearing whatever token is stored at that point would throw away the new
// session.
TEST_F(LLMServiceClientTest, AUnauthorizedAnswerForAnOldTokenKeepsTheSessionThatReplacedIt) {
  std::vector<std::optional<std::string>> rejected;
  // This form of the callback receives the refused token, and replaces the counting one installed
  // by the fixture.
  client->setOnAuthRequired([&](const std::optional<std::string>& t) {
    std::lock_guard lock(mutex);
    rejected.push_back(t);
  });
  // The server holds the 401 back until "refusal" is released, which makes the order of events
  // certain without relying on sleeps.
  server->script("v1/quote", Json::array({{{"status", 401}, {"hold", "refusal"}}}));
  std::thread call([&] { EXPECT_EQ(errorOf([&] { client->quote(600); }).kind(), Kind::sessionInvalid); });
  // The user signs in again while the old request is still out.
  while (server->requests("v1/quote").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string fresh = server->issueToken(kEmail, deviceId);
  // Must happen before the release below, otherwise the old token would still be current and would
  // rightly be cleared.
  ASSERT_TRUE(registration->storeSessionToken(fresh));
  server->release("refusal");
  call.join();

  EXPECT_EQ(registration->sessionToken(), fresh);
  // The keychain is checked besides the registration, whose answer may come from memory.
  EXPECT_EQ(keychain->read({"com.kelvaraworks.session", "device_token"}).secret, fresh);
  std::lock_guard lock(mutex);
  // The callback gets the token that was sent, not the one now stored, so a listener can tell that
  // the refusal is out of date.
  EXPECT_EQ(rejected, (std::vector<std::optional<std::string>>{token}));
}

TEST_F(LLMServiceClientTest, TheSignInCallbackIsToldWhichTokenWasRefused) {
  std::vector<std::optional<std::string>> rejected;
  client->setOnAuthRequired([&](const std::optional<std::string>& t) { rejected.push_back(t); });
  server->script("v1/quote", Json::array({{{"status", 401}}}));
  EXPECT_EQ(errorOf([&] { client->quote(600); }).kind(), Kind::sessionInvalid);
  EXPECT_EQ(errorOf([&] { client->quote(600); }).kind(), Kind::sessionInvalid);  // no token left
  // The first call reports the token the server refused. The second finds none stored and reports
  // nullopt, so the two causes can be told apart.
  EXPECT_EQ(rejected, (std::vector<std::optional<std::string>>{token, std::nullopt}));
  EXPECT_FALSE(keychain->read({"com.kelvaraworks.session", "device_token"}).secret);
}

TEST_F(LLMServiceClientTest, RevokedTokenOnTheServerIsAUnauthorizedAnswer) {
  // Here the 401 comes from the server's own token check and not from a scripted answer.
  server->control("POST", "revoke", Json{{"token", token}});
  EXPECT_EQ(errorOf([&] { client->quote(600); }).kind(), Kind::sessionInvalid);
  EXPECT_FALSE(registration->sessionToken());
  EXPECT_EQ(authRequired.load(), 1);
}

TEST_F(LLMServiceClientTest, WithoutATokenNothingIsSent) {
  registration->clearSessionToken();
  LogCapture capture;
  const std::optional<std::string> run(kRunId);
  // The lambdas hold references to locals such as run, which is fine because they are called
  // within this test.
  const std::vector<std::function<void()>> calls{
      [&] { client->scan(kSegments, ContentLanguage::english, 600, 60, run); },
      [&] { client->reduce({}, 1, run); },
      [&] { client->trim({}, ContentLanguage::english, 60, run); },
      [&] { client->rank({}, run); },
      [&] { client->generateHooks({}, run); },
      [&] { client->restorePunctuation({}, run); },
      [&] { client->quote(600); },
  };
  int expectedCallbacks = 0;
  for (const auto& call : calls) {
    EXPECT_EQ(errorOf(call).kind(), Kind::sessionInvalid);
    // Counted after each call, so a method that asks twice or not at all is caught at that very
    // call.
    EXPECT_EQ(authRequired.load(), ++expectedCallbacks) << "once per call";
  }
  // Releasing a job is best effort: the error is logged and swallowed, but the sign-in callback
  // still fires.
  client->releaseJob(kRunId);  // returns normally
  EXPECT_EQ(authRequired.load(), expectedCallbacks + 1);
  EXPECT_TRUE(server->requests().empty());
  EXPECT_TRUE(capture.contains("LLMServiceClient: no session token; require sign-in"));
  EXPECT_TRUE(capture.contains(
      "LLMServiceClient: releaseJob best-effort failed (sweeper backstops): Your account session is no longer valid. Please sign in again."));
}

TEST_F(LLMServiceClientTest, EncodeFailureComesFirst) {
  // With no token stored, a client that looked for the token first would report sessionInvalid, so
  // the decodingError below proves that encoding comes earlier.
  registration->clearSessionToken();
  // JSON has no way to write NaN, so the request body cannot be built.
  const auto e = errorOf([&] { client->scan({{std::nan(""), 1, "x"}}, ContentLanguage::english, 600, 60, std::nullopt); });
  EXPECT_EQ(e.kind(), Kind::decodingError);
  EXPECT_EQ(e.message().rfind("JSON encode failed: ", 0), 0u) << e.message();
  EXPECT_EQ(authRequired.load(), 0) << "no token was asked for";
  EXPECT_TRUE(server->requests().empty());
}

// ---- Credit balance header -------------------------------------------------------------------------

TEST_F(LLMServiceClientTest, CreditBalanceHeader) {
  struct Case {
    int status;
    std::string value;
    // The balance the callback should get, or nullopt when it must not be called. A value counts
    // only if the whole text is a decimal integer with at most one sign that fits 64 bits:
    // 9223372036854775807 passes and the next higher number is dropped, not clamped.
    std::optional<std::int64_t> reported;
  } cases[] = {
      {200, "12", 12},
      {402, "12", 12},
      {503, "12", 12},
      {200, "+7", 7},
      {200, "-3", -3},
      {200, "9223372036854775807", INT64_MAX},
      {200, "-9223372036854775808", INT64_MIN},
      {200, "9223372036854775808", std::nullopt},
      {200, "12.5", std::nullopt},
      {200, "abc", std::nullopt},
      {200, "", std::nullopt},
      {200, "1 2", std::nullopt},
      {200, "+", std::nullopt},
      {200, "-", std::nullopt},
      {200, "+-3", std::nullopt},
      {200, "--3", std::nullopt},
      {200, "0x10", std::nullopt},
  };
  makeClient([] {
    auto t = fastTiming();
    t.retryDelay = 10ms;
    return t;
  }());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value + " on " + std::to_string(c.status));
    {
      std::lock_guard lock(mutex);
      // Reports of the previous case have to go, because the whole list is compared below.
      balances.clear();
    }
    Json response{{"status", c.status}, {"headers", {{"X-Credit-Balance", c.value}}}, {"body", R"({"est_credits":1})"}};
    // A 503 is retried, so it needs two answers, and each one carries the header.
    server->script("v1/quote", c.status == 503 ? Json::array({response, response}) : Json::array({response}));
    try {
      // The outcome of the call is irrelevant: 402 and 503 throw, yet their header must still have
      // been reported.
      client->quote(600);
    } catch (const LLMServiceError&) {
    }
    const auto reported = reportedBalances();
    if (c.reported) {
      // Parentheses choose the constructor that repeats a value: two entries of 12 for the 503
      // case, one entry otherwise.
      EXPECT_EQ(reported, std::vector<std::int64_t>(c.status == 503 ? 2 : 1, *c.reported));
    } else {
      EXPECT_TRUE(reported.empty());
    }
  }
  // No callback installed: the header is simply not read.
  client->setOnEntitlementHeaders(nullptr);
  server->script("v1/quote", Json::array({{{"headers", {{"X-Credit-Balance", "5"}}}, {"body", R"({"est_credits":1})"}}}));
  // A scripted header with no listener must not disturb the answer itself.
  EXPECT_EQ(client->quote(600), 1);
}

// ---- Malformed answers ----------------------------------------------------------------------------

TEST_F(LLMServiceClientTest, UndecodableAnswersAreNotRetried) {
  struct Case {
    const char* path;
    Json response;
    std::function<void(LLMServiceClient&)> call;
    // The message begins with the name of the endpoint, which tells the reader of an error which
    // answer was malformed.
    std::string messagePrefix;
  };
  const std::optional<std::string> run(kRunId);
  // These answers script no error status and fail in decoding alone. Values are not converted: 3.5
  // is not rounded to a credit count, the text "3" is not read as a number, and the risk "Medium"
  // is rejected by name.
  const std::vector<Case> cases{
      {"v1/quote", {{"body", ""}}, [](LLMServiceClient& c) { c.quote(600); }, "quote: "},
      {"v1/quote", {{"body", R"({"est_credits":3.5})"}}, [](LLMServiceClient& c) { c.quote(600); }, "quote: "},
      {"v1/quote", {{"body", R"({"est_credits":"3"})"}}, [](LLMServiceClient& c) { c.quote(600); }, "quote: "},
      {"v1/quote", {{"body_b64", platform::base64::encode(std::string("{\"est_credits\":\xff}"))}}, [](LLMServiceClient& c) { c.quote(600); }, "quote: "},
      {"v1/scan", {{"body", R"({"envelopes":[{"start_seg":0,"end_seg":1,"topic_tag":"a","summary":"s","strength":2.5}]})"}},
       [&](LLMServiceClient& c) { c.scan(kSegments, ContentLanguage::english, 600, 60, run); }, "scan: "},
      {"v1/scan", {{"body", R"({"envelopes":[{"start_seg":0,)"}}, [&](LLMServiceClient& c) { c.scan(kSegments, ContentLanguage::english, 600, 60, run); }, "scan: "},
      {"v1/reduce", {{"body", R"({"ranked":[]})"}}, [&](LLMServiceClient& c) { c.reduce({}, 1, run); }, "reduce: "},
      {"v1/rank", {{"body", R"([])"}}, [&](LLMServiceClient& c) { c.rank({}, run); }, "rank: "},
      {"v1/trim",
       {{"body", R"({"clips":[{"clip_id":"a","envelope_seg_range":{"start":0,"end":1},"anchors":{"start_anchor":"x","end_anchor":"y"},"quality_score":1,"integrity_risk":"Medium","defects":[],"topic_tag":"t"}]})"}},
       [&](LLMServiceClient& c) { c.trim({}, ContentLanguage::english, 60, run); },
       "trim: Cloud service response could not be decoded: select: unknown integrity_risk 'Medium'"},
      {"v1/generate-hooks", {{"body", R"({"results":[{"status":"ok","clip_id":"a","cold_open":{"quote_text":"q","start_seconds":1}}]})"}},
       [&](LLMServiceClient& c) { c.generateHooks({}, run); }, "generate-hooks: "},
      {"v1/restore-punctuation", {{"body", R"({"results":[]})"}}, [&](LLMServiceClient& c) { c.restorePunctuation({}, run); },
       "restore-punctuation: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.response.dump());
    server->reset();
    token = server->issueToken(kEmail, deviceId);
    registration->storeSessionToken(token);
    server->script(c.path, Json::array({c.response}));
    const auto e = errorOf([&] { c.call(*client); });
    EXPECT_EQ(e.kind(), Kind::decodingError);
    EXPECT_EQ(e.message().rfind(c.messagePrefix, 0), 0u) << e.message();
    // One request is enough: a malformed answer ends the call, unlike a connection that breaks
    // halfway.
    EXPECT_EQ(server->requests(c.path).size(), 1u);
  }
}

TEST_F(LLMServiceClientTest, ServiceValuesPassThroughUnchecked) {
  // Out-of-window positions, unknown and repeated ids are the caller's to judge.
  server->script("v1/scan", Json::array({{{"body", R"({"envelopes":[{"start_seg":-4,"end_seg":4096,"topic_tag":"a","summary":"s","strength":1}]})"}}}));
  const auto envelopes = client->scan(kSegments, ContentLanguage::english, 600, 60, std::string(kRunId));
  // Neither -4 nor 4096 is an index into the five segments sent, so code that uses these positions
  // must check their range first.
  EXPECT_EQ(envelopes, (std::vector<ScanEnvelope>{{-4, 4096, "a", "s", 1}}));
  server->setMode("dup-ids");
  const auto kept = client->reduce({{"a", "t", "s", 5, "0:00-0:30"}, {"b", "t", "s", 9, "0:30-1:00"}}, 2, std::string(kRunId));
  // Three entries come back for two candidates, with b listed twice, so callers cannot assume
  // unique identifiers or a result no longer than the limit of 2.
  EXPECT_EQ(kept, (std::vector<RankedClipId>{{"b", 0}, {"a", 1}, {"b", 2}}));
}

TEST_F(LLMServiceClientTest, OversizedAndTruncatedAnswersAreNetworkErrors) {
  auto timing = fastTiming();
  // The scripted answer is padded with 128 KiB, twice this limit, so it is refused although its
  // JSON would be valid.
  timing.maxResponseBytes = 64 * 1024;
  timing.retryDelay = 10ms;
  makeClient(timing);
  const Json big{{"body", R"({"est_credits":1})"}, {"pad_bytes", 128 * 1024}};
  // Scripted twice because exceeding the limit counts as a network error, which is retried.
  server->script("v1/quote", Json::array({big, big}));
  EXPECT_EQ(errorOf([&] { client->quote(600); }).kind(), Kind::network);
  EXPECT_EQ(server->requests("v1/quote").size(), 2u);

  server->reset();
  token = server->issueToken(kEmail, deviceId);
  registration->storeSessionToken(token);
  // The body is cut after 5 bytes. It must count as a transport failure; treated as malformed JSON
  // it would not be retried, and the second answer would never be fetched.
  const Json cut{{"body", R"({"est_credits":12345})"}, {"truncate_at", 5}};
  server->script("v1/quote", Json::array({cut, {{"body", R"({"est_credits":4})"}}}));
  EXPECT_EQ(client->quote(600), 4) << "the second attempt's answer";
}

// ---- Transport failures ------------------------------------------------------------------------------

TEST_F(LLMServiceClientTest, DroppedConnectionIsRetriedOnce) {
  server->script("v1/rank", Json::array({{{"drop", true}}, {{"body", R"({"ranked":[{"clip_id":"a","rank":0}]})"}}}));
  LogCapture capture;
  EXPECT_EQ(client->rank({}, std::string(kRunId)), (std::vector<RankedClipId>{{"a", 0}}));
  EXPECT_EQ(server->requests("v1/rank").size(), 2u);
  EXPECT_TRUE(capture.contains("LLMServiceClient: network error on /v1/rank attempt 0: "));
  EXPECT_TRUE(capture.contains("LLMServiceClient: retry 1/1 for /v1/rank after 1.000000s"));

  // The third answer would succeed, so a client that tried a third time would return normally and
  // fail the test.
  server->script("v1/rank", Json::array({{{"drop", true}}, {{"drop", true}}, {{"body", R"({"ranked":[]})"}}}));
  const auto e = errorOf([&] { client->rank({}, std::string(kRunId)); });
  EXPECT_EQ(e.kind(), Kind::network);
  EXPECT_EQ(e.localizedDescription().rfind("Cloud service network error: ", 0), 0u);
  // The log still holds the two requests of the first half, so 4 means two new ones.
  EXPECT_EQ(server->requests("v1/rank").size(), 4u) << "two attempts, no third";
  EXPECT_TRUE(capture.contains("LLMServiceClient: network error on /v1/rank attempt 1: "));
}

TEST_F(LLMServiceClientTest, AnAnswerThatIsNotHttpIsAnInvalidResponse) {
  auto timing = fastTiming();
  timing.retryDelay = 10ms;
  makeClient(timing);
  // Two different greetings from other protocols, one per attempt, as this failure is retried as
  // well.
  server->script("v1/quote", Json::array({{{"raw", "SSH-2.0-OpenSSH_9.2\r\n"}}, {{"raw", "220 smtp ready\r\n"}}}));
  LogCapture capture;
  const auto e = errorOf([&] { client->quote(600); });
  EXPECT_EQ(e.kind(), Kind::invalidResponse);
  EXPECT_EQ(e.localizedDescription(), "Cloud service returned a non-HTTP response");
  EXPECT_EQ(server->requests("v1/quote").size(), 2u);
  // The connection itself worked, so this must not be logged as a network error.
  EXPECT_FALSE(capture.contains("network error"));
}

TEST_F(LLMServiceClientTest, HangingServerEndsInTimeoutAfterTwoAttempts) {
  // Shortens the limit to one second, since the test has to sit through it twice plus the pause.
  makeClient(fastTiming(1s));
  server->script("v1/quote", Json::array({{{"hang", true}}, {{"hang", true}}}));
  LogCapture capture;
  const auto e = errorOf([&] { client->quote(600); });
  EXPECT_EQ(e.kind(), Kind::timeout);
  EXPECT_EQ(e.localizedDescription(), "Cloud service request timed out");
  const auto logged = server->requests("v1/quote");
  ASSERT_EQ(logged.size(), 2u);
  // The idle limit (1 s) and then the one-second pause, less the connection set-up time.
  EXPECT_GE(logged[1].at("received_ms").get<std::int64_t>() - logged[0].at("received_ms").get<std::int64_t>(), 1900);
  EXPECT_TRUE(capture.contains("LLMServiceClient: timeout on /v1/quote attempt 0"));
  EXPECT_TRUE(capture.contains("LLMServiceClient: timeout on /v1/quote attempt 1"));
}

TEST_F(LLMServiceClientTest, SlowDripIsBoundedByTheTotalLimit) {
  makeClient(fastTiming(1s));
  // One byte every 300 ms is never idle for 1 s, but would take 9 s in all.
  const Json drip{{"body", R"({"est_credits":1}                    )"}, {"drip_ms", 300}};
  // A timeout is retried, so the second attempt must drip too or it would succeed.
  server->script("v1/quote", Json::array({drip, drip}));
  EXPECT_EQ(errorOf([&] { client->quote(600); }).kind(), Kind::timeout);
  EXPECT_EQ(server->requests("v1/quote").size(), 2u);
}

TEST_F(LLMServiceClientTest, ProductionTimeoutsAreTheServiceContract) {
  // Built with its defaults and not through fastTiming(), so a changed production limit is noticed
  // here.
  const LLMServiceClient::Timing production;
  EXPECT_EQ(production.timeouts.scan, 180s);
  EXPECT_EQ(production.timeouts.reduce, 60s);
  EXPECT_EQ(production.timeouts.trim, 180s);
  EXPECT_EQ(production.timeouts.rank, 120s);
  EXPECT_EQ(production.timeouts.generateHooks, 180s);
  EXPECT_EQ(production.timeouts.restorePunctuation, 120s);
  EXPECT_EQ(production.timeouts.quote, 15s);
  EXPECT_EQ(production.timeouts.releaseJob, 15s);
  EXPECT_EQ(production.retryDelay, 1s);
}

// ---- Cancellation -----------------------------------------------------------------------------------

TEST_F(LLMServiceClientTest, CancellingDuringAnAttemptEndsTheCall) {
  makeClient(fastTiming(60s));  // only the cancellation can end it in time
  server->script("v1/trim", Json::array({{{"hang", true}}, {{"body", R"({"clips":[]})"}}}));
  auto task = platform::spawn([this] { return client->trim({}, ContentLanguage::english, 60, std::string(kRunId)); });
  // Waits until the server holds the request. Cancelling earlier could end the call before
  // anything was sent, and the count of one request below would not hold.
  awaitInFlight(1);
  task.cancel();
  EXPECT_THROW(task.value(), CancellationError);
  // A second answer that would succeed is scripted, so a wrongly retried call would show up here.
  EXPECT_EQ(server->requests("v1/trim").size(), 1u) << "no second attempt";
}

TEST_F(LLMServiceClientTest, CancellingDuringTheRetryPauseEndsTheCall) {
  auto timing = fastTiming();
  // Long enough that the test can finish promptly only if cancelling interrupts the pause itself.
  timing.retryDelay = 60s;
  makeClient(timing);
  server->script("v1/quote", Json::array({{{"status", 503}}, {{"body", R"({"est_credits":1})"}}}));
  auto task = platform::spawn([this] { return client->quote(600); });
  // Once the 503 has been answered the client is in its pause.
  for (;;) {
    const auto logged = server->requests("v1/quote");
    // The answered_ms entry marks the answer as sent. Before that, cancelling would hit the
    // attempt and not the pause.
    if (!logged.empty() && logged[0].contains("answered_ms")) break;
    std::this_thread::sleep_for(5ms);
  }
  task.cancel();
  EXPECT_THROW(task.value(), CancellationError);
  EXPECT_EQ(server->requests("v1/quote").size(), 1u);
}

TEST_F(LLMServiceClientTest, CancelledReleaseIsOnlyLogged) {
  makeClient(fastTiming(60s));
  server->script("v1/job/release", Json::array({{{"hang", true}}}));
  LogCapture capture;
  auto task = platform::spawn([this] { client->releaseJob(kRunId); });
  awaitInFlight(1);
  task.cancel();
  // In contrast to the other calls, releaseJob() does not pass the cancellation on; it logs it and
  // returns, so the task ends normally.
  EXPECT_NO_THROW(task.value());
  EXPECT_TRUE(capture.contains("LLMServiceClient: releaseJob best-effort failed (sweeper backstops): "));
}

// ---- Concurrency --------------------------------------------------------------------------------------

TEST_F(LLMServiceClientTest, CallsAreNotSerialised) {
  makeClient(fastTiming(60s));
  // All three requests hang, so none can finish to make room for the next.
  server->script("v1/scan", Json::array({{{"hang", true}}, {{"hang", true}}, {{"hang", true}}}));
  std::vector<platform::Task<std::vector<ScanEnvelope>>> tasks;
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(platform::spawn([this] { return client->scan(kSegments, ContentLanguage::english, 600, 60, std::string(kRunId)); }));
  }
  // Three requests can be open together only if the calls do not wait for each other; with a lock
  // around them this wait would not see the third in time.
  awaitInFlight(3);
  EXPECT_EQ(server->stats().at("paths").at("v1/scan").at("max_in_flight"), 3);
  // Cancels all tasks before waiting for the first, so the second loop does not wait on a task
  // that has not been told to stop.
  for (auto& t : tasks) t.cancel();
  for (auto& t : tasks) EXPECT_THROW(t.value(), CancellationError);
}

// ---- What the log may hold ---------------------------------------------------------------------------

TEST_F(LLMServiceClientTest, LogsHoldNoCredentialsOrBodies) {
  const std::string secretText = "confidential-transcript-words";
  auto timing = fastTiming();
  timing.retryDelay = 10ms;
  makeClient(timing);
  LogCapture capture;
  // The 500 leads to a retry that meets the 400, so a single call writes the server-error, retry
  // and client-error lines.
  server->script("v1/scan", Json::array({{{"status", 500}, {"body", "boom"}}, {{"status", 400}, {"body", R"({"reason":"x"})"}}}));
  errorOf([&] { client->scan({{0, 5, secretText}}, ContentLanguage::english, 600, 60, std::string(kRunId)); });
  server->script("v1/quote", Json::array({{{"status", 418}, {"body", "short and stout"}}}));
  errorOf([&] { client->quote(600); });
  server->script("v1/rank", Json::array({{{"drop", true}}, {{"drop", true}}}));
  errorOf([&] { client->rank({}, std::string(kRunId)); });
  client->generateHooks({LLMHookInput("c", secretText, {}, ContentLanguage::english)}, std::nullopt);
  server->script("v1/job/release", Json::array({{{"status", 401}}}));
  // Comes last because its 401 clears the stored token; the fixture's own copy remains for the
  // comparison below.
  client->releaseJob(kRunId);

  // Without this check the loop would pass trivially if nothing had been captured.
  ASSERT_FALSE(capture.entries().empty());
  // The second entry is the part of the token after its last dot, so a log line holding just that
  // piece is caught too. If there were no dot, npos + 1 wraps to 0 and the entry is the whole
  // token.
  for (const std::string& forbidden : {token, token.substr(token.rfind('.') + 1), deviceId, std::string("Bearer"),
                                       std::string("Authorization"), secretText, std::string(kEmail)}) {
    EXPECT_FALSE(capture.anywhere(forbidden)) << forbidden;
  }
}

}  // namespace
}  // namespace kelvara
