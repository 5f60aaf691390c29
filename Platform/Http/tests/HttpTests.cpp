/*
 * Tests the HTTP client in three settings: header lookup alone, requests that are refused or fail
 * with no server, and transfers against a StandinProcess scripted per path. The fixture starts a
 * new server for each test, and its helpers build a request and reduce a failed call to its error
 * kind. Tests that need a particular answer script the path before sending. The cancellation tests
 * wait until the server reports the requests in flight, so that they interrupt real transfers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Http/Http.h"
#include "Platform/Json/Base64.h"
#include "Platform/Json/Json.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/StandinProcess.h"

namespace kelvara::platform::http {
namespace {

using standin::StandinProcess;
using namespace std::chrono_literals;

TEST(HttpHeaders, LookupIgnoresLetterCase) {
  Headers h{{"X-Credit-Balance", "12"}, {"content-type", "application/json"}};
  EXPECT_EQ(h.value("x-credit-balance"), "12");
  EXPECT_EQ(h.value("CONTENT-TYPE"), "application/json");
  // "X-Credit" is a prefix of a stored name, so this shows that the whole name has to match.
  EXPECT_FALSE(h.value("X-Credit").has_value());
}

TEST(HttpSend, RefusesSchemesOtherThanHttpBeforeSendingAnything) {
  // The last entry has no scheme at all; libcurl would guess one, so the refusal has to come from
  // the check in send().
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url"}) {
    Request r;
    r.url = url;
    try {
      send(r);
      // ADD_FAILURE does not leave the test, so the remaining URLs are still tried.
      ADD_FAILURE() << url;
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), HttpError::Kind::badURL) << url << ": " << e.what();
    }
  }
}

TEST(HttpSend, RefusesLineBreaksInHeadersAndMethod) {
  Request r;
  r.url = "http://127.0.0.1:9/";
  // Written out unchecked, this value would reach the server as two fields, X-A and X-B.
  r.headers.add("X-A", "1\r\nX-B: 2");
  EXPECT_THROW(send(r), std::invalid_argument);
  Request m;
  m.url = "http://127.0.0.1:9/";
  m.method = "GET /x HTTP/1.1\r\n";
  EXPECT_THROW(send(m), std::invalid_argument);
}

TEST(HttpSend, ClosedPortIsCannotConnect) {
  const int port = kelvara::testing::unusedLoopbackPort();
  ASSERT_NE(port, 0);
  Request r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  try {
    send(r);
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpError::Kind::cannotConnect) << e.what();
  }
}

TEST(HttpSend, AlreadyCancelledTaskSendsNothing) {
  // The task spins until it sees its own cancellation, so send() is sure to start in a cancelled
  // task. Without the spin it could run before cancel() and fail on the connection instead.
  auto task = platform::spawn([] {
    while (!isCancelled()) std::this_thread::yield();
    Request r;
    r.url = "http://127.0.0.1:9/";
    send(r);
  });
  task.cancel();
  EXPECT_THROW(task.value(), CancellationError);
}

// ---- Against the stand-in process --------------------------------------------------------------

class HttpAgainstStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so no test dereferences the null server
    // pointer.
    if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    server = std::make_unique<StandinProcess>();
  }
  // The path is appended without a separator, so callers pass it without a leading slash. The 10 s
  // idle limit ends a stalled call unless a test replaces it.
  Request to(const std::string& path, const std::string& method = "GET") const {
    Request r;
    r.method = method;
    r.url = server->baseURL() + path;
    r.requestTimeout = 10s;
    return r;
  }
  // An unexpected answer is recorded as a failure here, so the test fails even if the caller
  // happened to expect the returned `other`.
  HttpError::Kind failureKind(const Request& r) const {
    try {
      const auto response = send(r);
      ADD_FAILURE() << "answered " << response.status;
    } catch (const HttpError& e) {
      return e.kind();
    }
    return HttpError::Kind::other;
  }
  std::unique_ptr<StandinProcess> server;
};

TEST_F(HttpAgainstStandin, SendsExactlyTheGivenHeadersAndBodyBytes) {
  std::string body;
  // 4096 bytes run through all 256 values 16 times. The very first is zero, so a body length taken
  // from a C string would come out as 0.
  for (int i = 0; i < 4096; ++i) body += static_cast<char>(i % 256);  // > 1 KiB: curl would add Expect
  auto r = to("_control/echo", "POST");
  r.body = body;
  r.headers.add("X-Device-ID", "0F8FAD5B-D9CB-469F-A165-70867728950E");
  const auto response = send(r);
  ASSERT_EQ(response.status, 200);
  const Json echo = json::parse(response.body);
  EXPECT_EQ(echo.at("method"), "POST");
  const auto received = base64::decode(echo.at("body_b64").get<std::string>());
  ASSERT_TRUE(received);
  EXPECT_EQ(std::string(received->begin(), received->end()), body);
  std::map<std::string, std::string> headers;
  for (const auto& h : echo.at("headers")) headers[h.at(0).get<std::string>()] = h.at(1).get<std::string>();
  EXPECT_EQ(headers["X-Device-ID"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(headers.count("Content-Type"), 0u) << "no Content-Type was given";
  EXPECT_EQ(headers.count("Expect"), 0u);
  EXPECT_EQ(headers.count("Authorization"), 0u);
}

// Exercises the branch of send() that sets a custom method without the POST option, which is what
// keeps the length field away.
TEST_F(HttpAgainstStandin, DeleteWithoutBodyHasNoContentHeaders) {
  const auto response = send(to("_control/echo", "DELETE"));
  const Json echo = json::parse(response.body);
  EXPECT_EQ(echo.at("method"), "DELETE");
  for (const auto& h : echo.at("headers")) {
    EXPECT_NE(h.at(0), "Content-Type");
    EXPECT_NE(h.at(0), "Content-Length");
  }
}

TEST_F(HttpAgainstStandin, ReturnsStatusHeadersAndBodyExactly) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // The body travels as base64 because a JSON string cannot hold arbitrary bytes. A 503 is used to
  // show that an error status is returned as a response and does not throw.
  server->script("t/bytes", Json::array({Json{{"status", 503}, {"headers", {{"X-Credit-Balance", " 12 "}}},
                                              {"body_b64", base64::encode(bytes)}, {"content_type", "application/octet-stream"}}}));
  const auto response = send(to("t/bytes"));
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.body, bytes);
  EXPECT_EQ(response.headers.value("x-credit-balance"), "12") << "surrounding blanks are trimmed";
  EXPECT_EQ(response.headers.value("CONTENT-TYPE"), "application/octet-stream");
}

TEST_F(HttpAgainstStandin, NeverFollowsRedirects) {
  // The target is a path on the same server, so following the redirect would replace the 302 with
  // that path's answer.
  server->script("t/redirect", Json::array({Json{{"status", 302}, {"headers", {{"Location", server->baseURL() + "_control/stats"}}}}}));
  const auto response = send(to("t/redirect"));
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(HttpAgainstStandin, TransportFailuresHaveTheirKinds) {
  // Idle and total limits both give timedOut, so the kind alone cannot tell which one ended the
  // first drip case. The second drip case can: it keeps the same 400 ms idle limit, and an idle
  // expiry there would show as timedOut instead of deadlineExceeded.
  struct Case {
    const char* name;
    Json fault;
    std::chrono::milliseconds idle;
    std::chrono::milliseconds total;
    std::optional<std::chrono::milliseconds> watchdog;
    HttpError::Kind kind;
  } cases[] = {
      {"hang ends at the idle limit", Json{{"hang", true}}, 300ms, 0ms, std::nullopt, HttpError::Kind::timedOut},
      {"hang ends at the total limit", Json{{"hang", true}}, 0ms, 300ms, std::nullopt, HttpError::Kind::timedOut},
      {"hang ends at the watchdog", Json{{"hang", true}}, 0ms, 0ms, 300ms, HttpError::Kind::deadlineExceeded},
      // One byte every 100 ms is never idle for 400 ms, but the whole body takes 10 s.
      {"a slow drip is not idle", Json{{"body", std::string(100, 'x')}, {"drip_ms", 100}}, 400ms, 1200ms, std::nullopt,
       HttpError::Kind::timedOut},
      {"a drip still meets the watchdog", Json{{"body", std::string(100, 'x')}, {"drip_ms", 100}}, 400ms, 0ms, 1200ms,
       HttpError::Kind::deadlineExceeded},
      {"dropped before answering", Json{{"drop", true}}, 5s, 0ms, std::nullopt, HttpError::Kind::connectionLost},
      {"closed mid-body", Json{{"body", std::string(1000, 'x')}, {"truncate_at", 10}}, 5s, 0ms, std::nullopt,
       HttpError::Kind::connectionLost},
      {"an answer that is not HTTP", Json{{"raw", "SSH-2.0-OpenSSH_9.2\r\n"}}, 5s, 0ms, std::nullopt, HttpError::Kind::badServerResponse},
      {"a broken status line", Json{{"raw", "HTTP/1.1 abc\r\n\r\n"}}, 5s, 0ms, std::nullopt, HttpError::Kind::badServerResponse},
  };
  for (const auto& c : cases) {
    // All cases share one expectation, so the trace is what names the failing one.
    SCOPED_TRACE(c.name);
    server->script("t/fault", Json::array({c.fault}));
    auto r = to("t/fault");
    // All three limits are overwritten for every case, so the 10 s from to() does not linger where
    // the table says 0.
    r.requestTimeout = c.idle;
    r.resourceTimeout = c.total;
    r.watchdog = c.watchdog;
    EXPECT_EQ(failureKind(r), c.kind);
  }
}

TEST_F(HttpAgainstStandin, ResponseSizeLimit) {
  // One entry for each of the two calls. The body is 2 bytes plus 200000 of padding, 200002 in
  // all.
  server->script("t/big", Json::array({Json{{"body", "{}"}, {"pad_bytes", 200000}}, Json{{"body", "{}"}, {"pad_bytes", 200000}}}));
  auto r = to("t/big");
  r.maxResponseBytes = 100000;
  EXPECT_EQ(failureKind(r), HttpError::Kind::responseTooLarge);
  // Exactly the body's size: onBody refuses only what would go beyond the limit, so this must
  // succeed.
  r.maxResponseBytes = 200002;
  EXPECT_EQ(send(r).body.size(), 200002u);
}

TEST_F(HttpAgainstStandin, TlsToAPlainServerFails) {
  Request r;
  r.url = "https://127.0.0.1:" + std::to_string(server->port()) + "/_control/stats";
  r.requestTimeout = 5s;
  // The port is open and speaks plain HTTP, so the connection succeeds and it is the handshake
  // that fails.
  EXPECT_EQ(failureKind(r), HttpError::Kind::tlsFailure);
}

TEST_F(HttpAgainstStandin, CancellationEndsAHangingTransfer) {
  server->script("t/hang", Json::array({Json{{"hang", true}}}));
  auto task = platform::spawn([this] {
    auto r = to("t/hang");
    r.requestTimeout = 0ms;  // nothing but the cancellation can end it
    return send(r).status;
  });
  // Wait until the server holds the request, then cancel.
  while (server->stats().at("in_flight").get<int>() < 1) std::this_thread::sleep_for(5ms);
  // Cancelling any earlier could hit the check at the start of send(), and the test would pass
  // without interrupting a transfer.
  task.cancel();
  EXPECT_THROW(task.value(), CancellationError);
}

TEST_F(HttpAgainstStandin, CallsRunConcurrently) {
  // Four entries, one hanging answer for each concurrent call.
  server->script("t/hang", Json::array({Json{{"hang", true}}, Json{{"hang", true}}, Json{{"hang", true}}, Json{{"hang", true}}}));
  std::vector<platform::Task<long>> tasks;
  for (int i = 0; i < 4; ++i) {
    tasks.push_back(platform::spawn([this] {
      auto r = to("t/hang");
      r.requestTimeout = 0ms;
      return send(r).status;
    }));
  }
  // All four are held by the server at once; none waits for another.
  while (server->stats().at("in_flight").get<int>() < 4) std::this_thread::sleep_for(5ms);
  // All are cancelled before any is awaited, so no wait depends on a cancellation still to come.
  for (auto& t : tasks) t.cancel();
  for (auto& t : tasks) EXPECT_THROW(t.value(), CancellationError);
}

}  // namespace
}  // namespace kelvara::platform::http
