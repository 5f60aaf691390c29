// The stand-in's own bookkeeping, which the client tests read to check concurrency.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Http/Http.h"
#include "Platform/Json/Json.h"
#include "tests/support/StandinProcess.h"

namespace kelvara::standin {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// Polls a control read until it holds; the stand-in runs in its own process, so there is no
// event to wait on.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(StandinStats, ARequestInFlightAcrossAResetLeavesThePathCountsOfTheNextRunExact) {
  if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
  StandinProcess server;
  server.script("t/hang", Json::array({Json{{"hang", true}}}));
  std::thread held([&] {
    platform::http::Request r;
    r.url = server.baseURL() + "t/hang";
    r.requestTimeout = 10s;
    try {
      (void)platform::http::send(r);
    } catch (const platform::http::HttpError&) {
      // The reset ends the hang by closing the connection unanswered.
    }
  });
  ASSERT_TRUE(eventually([&] { return server.stats().at("in_flight").get<int>() == 1; }));
  server.reset();
  held.join();
  ASSERT_TRUE(eventually([&] { return server.stats().at("in_flight").get<int>() == 0; }));

  // The same path after the reset: no script any more, so a plain 400 for the unknown endpoint.
  platform::http::Request r;
  r.url = server.baseURL() + "t/hang";
  EXPECT_EQ(platform::http::send(r).status, 400);
  EXPECT_EQ(server.stats().at("paths").at("t/hang"), (Json{{"count", 1}, {"in_flight", 0}, {"max_in_flight", 1}}));
}

// A fault that names a text waits for the request whose body holds it: requests sent side by side
// can be aimed at one by one, whatever order they arrive in.
TEST(StandinFaults, AFaultWithABodyConditionIsTakenOnlyByARequestThatMatches) {
  if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
  StandinProcess server;
  server.script("t/aimed", Json::array({Json{{"status", 502}, {"when_body_contains", "clip-b"}}, Json{{"status", 201}}}));
  auto send = [&](const std::string& body) {
    platform::http::Request r;
    r.method = "POST";
    r.url = server.baseURL() + "t/aimed";
    r.body = body;
    return platform::http::send(r).status;
  };
  EXPECT_EQ(send(R"({"id":"clip-a"})"), 201);  // the unconditional fault, second in the queue
  EXPECT_EQ(send(R"({"id":"clip-a"})"), 400);  // nothing applies: the plain answer
  EXPECT_EQ(send(R"({"id":"clip-b"})"), 502);
  EXPECT_EQ(send(R"({"id":"clip-b"})"), 400);
}

// A held answer goes out only once the test released its name, whichever comes first; so a
// test can act while a request is surely still out, without guessing a delay.
TEST(StandinFaults, AHeldAnswerWaitsForItsReleaseAndAReleaseBeforeTheRequestLetsItThrough) {
  if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
  StandinProcess server;
  server.script("t/held", Json::array({Json{{"status", 409}, {"hold", "first"}}, Json{{"status", 410}, {"hold", "second"}}}));
  auto send = [&] {
    platform::http::Request r;
    r.url = server.baseURL() + "t/held";
    r.requestTimeout = 10s;
    return platform::http::send(r).status;
  };
  int status = 0;
  std::thread held([&] { status = send(); });
  ASSERT_TRUE(eventually([&] { return server.stats().at("in_flight").get<int>() == 1; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.stats().at("in_flight").get<int>(), 1) << "still held";
  server.release("first");
  held.join();
  EXPECT_EQ(status, 409);

  server.release("second");
  EXPECT_EQ(send(), 410) << "released before it came";
}

}  // namespace
}  // namespace kelvara::standin
