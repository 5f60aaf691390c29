// The account client against the real stand-in process on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MLEngine/Account/AccountServiceClient.h"
#include "MLEngine/Cloud/CloudConfiguration.h"
#include "MLEngine/Cloud/DeviceIDStore.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/KeychainSessionStore.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Json/Json.h"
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
using Kind = AccountServiceError::Kind;

constexpr const char* kEmail = "reader@example.com";

// A device with its own identity file and keychain, as one installation of the application.
struct Device {
  std::shared_ptr<platform::keychain::InMemoryKeychain> keychain = std::make_shared<platform::keychain::InMemoryKeychain>();
  std::filesystem::path file = kelvara::testing::makeTempDir("account-device") / "device.json";
  std::shared_ptr<DeviceRegistration> registration = std::make_shared<DeviceRegistration>(
      DeviceIDStore(file), KeychainSessionStore{"com.kelvaraworks.session", "com.kelvaraworks.device", "device_token", false, keychain});
  std::optional<std::string> storedToken() const { return keychain->peek({"com.kelvaraworks.session", "device_token"}); }
};

template <class F>
AccountServiceError errorOf(F fn) {
  try {
    fn();
  } catch (const AccountServiceError& e) {
    return e;
  }
  ADD_FAILURE() << "no AccountServiceError";
  return AccountServiceError::network("none");
}

std::optional<std::string> header(const Json& logged, const std::string& name) {
  for (const auto& h : logged.at("headers")) {
    if (platform::http::headerNameEquals(h.at(0).get<std::string>(), name)) return h.at(1).get<std::string>();
  }
  return std::nullopt;
}

// Polls the stand-in until the condition holds (a server-side state, so there is no event to
// wait on); fails after ten seconds.
void waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "condition not reached";
    std::this_thread::sleep_for(5ms);
  }
}

class AccountServiceClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built (tools/cloud-standin)";
    server = std::make_unique<StandinProcess>();
    client = makeClient(device);
  }

  std::unique_ptr<AccountServiceClient> makeClient(const Device& d, AccountServiceClient::Timing timing = {}) const {
    return std::make_unique<AccountServiceClient>(server->baseURL(), d.registration, timing);
  }

  // Signs the device in through the service's own code flow.
  void signIn(AccountServiceClient& c, const std::string& email = kEmail) const {
    c.requestCode(email);
    c.verify(email, server->control("GET", "last-code?email=" + email).at("code").get<std::string>());
  }

  void script(const std::string& path, const Json& response) const { server->script(path, Json::array({response})); }

  // Every secret of the sign-in, for checking that no log line carries one.
  void expectNothingSecretIn(const LogCapture& capture) const {
    std::vector<std::string> secrets{kEmail, "123456", "Authorization", "Bearer", device.registration->deviceId()};
    if (auto token = device.storedToken()) secrets.push_back(*token);
    for (const auto& secret : secrets) EXPECT_FALSE(capture.anywhere(secret)) << secret;
    for (const auto& entry : capture.entries()) EXPECT_EQ(entry.message.find("{\""), std::string::npos) << entry.message;
  }

  std::unique_ptr<StandinProcess> server;
  Device device;
  std::unique_ptr<AccountServiceClient> client;
};

// ---- Sign-in ---------------------------------------------------------------------------------

TEST_F(AccountServiceClientTest, SignInSendsExactRequestsStoresTheTokenAndLogsNoSecret) {
  LogCapture capture;
  client->requestCode(kEmail);
  const auto code = server->control("GET", std::string("last-code?email=") + kEmail).at("code").get<std::string>();
  const AccountSnapshot snapshot = client->verify(kEmail, code);
  EXPECT_EQ(snapshot.balance, 40);

  const auto token = device.storedToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(deviceIdFromSessionToken(*token), device.registration->deviceId());
  EXPECT_TRUE(capture.contains("AccountServiceClient: verify succeeded, session token stored"));
  EXPECT_EQ(client->account().balance, 40);

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string deviceId = device.registration->deviceId();
  EXPECT_EQ(requests[0].at("path"), "v1/auth/request-code");
  EXPECT_EQ(platform::json::parse(requests[0].at("body").get<std::string>()), (Json{{"email", kEmail}}));
  EXPECT_EQ(requests[1].at("path"), "v1/auth/verify");
  EXPECT_EQ(platform::json::parse(requests[1].at("body").get<std::string>()),
            (Json{{"email", kEmail}, {"code", code}, {"deviceId", deviceId}, {"appVersion", cloud::applicationVersion()}}));
  for (const auto& r : requests) {
    EXPECT_EQ(header(r, "X-Device-ID"), deviceId);
    EXPECT_EQ(header(r, "X-App-Version"), cloud::applicationVersion());
    EXPECT_EQ(header(r, "Content-Type").has_value(), r.at("method") == "POST");
  }
  EXPECT_FALSE(header(requests[0], "Authorization").has_value());
  EXPECT_FALSE(header(requests[1], "Authorization").has_value());
  EXPECT_EQ(header(requests[2], "Authorization"), "Bearer " + *token);
  expectNothingSecretIn(capture);
}


TEST_F(AccountServiceClientTest, ASignInTheKeyringRefusesIsNotLoggedAsStored) {
  device.keychain->failSaves(platform::keychain::KeychainError::Kind::serviceUnavailable);
  LogCapture capture;
  signIn(*client);
  EXPECT_FALSE(device.storedToken().has_value());
  EXPECT_FALSE(capture.contains("session token stored"));
  EXPECT_TRUE(capture.contains("AccountServiceClient: verify succeeded, session token kept for this run only"));
  // The run itself stays signed in from memory.
  EXPECT_EQ(client->account().balance, 40);
  expectNothingSecretIn(capture);
}
TEST_F(AccountServiceClientTest, SignInRequestsNeverCarryAStoredToken) {
  device.registration->storeSessionToken(server->issueToken(kEmail, device.registration->deviceId()));
  signIn(*client);
  for (const auto& r : server->requests()) EXPECT_FALSE(header(r, "Authorization").has_value()) << r.at("path");
}

TEST_F(AccountServiceClientTest, VerifyRefusalsAreTheirOwnErrorAndKeepTheStoredToken) {
  device.registration->storeSessionToken("earlier-token");
  client->requestCode(kEmail);
  LogCapture capture;
  struct Case {
    std::optional<Json> scripted;  // nothing: the service's own answer to a wrong code
    Kind kind;
    std::string description;
  };
  const std::vector<Case> cases{
      {std::nullopt, Kind::invalidCode, "The code is incorrect"},
      {Json{{"status", 401}, {"body", "not json"}}, Kind::invalidCode, "The verification code is invalid or expired"},
      {Json{{"status", 401}, {"body", R"({"error":null,"reason":null})"}}, Kind::invalidCode,
       "The verification code is invalid or expired"},
      {Json{{"status", 401}, {"body", R"({"error":5,"reason":"unused"})"}}, Kind::invalidCode,
       "The verification code is invalid or expired"},
      {Json{{"status", 401}, {"body", R"({"reason":"Code expired"})"}}, Kind::invalidCode, "Code expired"},
      {Json{{"status", 403}, {"body", "limit"}}, Kind::http, "Account service HTTP 403: limit"},
      {Json{{"status", 200}, {"body", R"({"snapshot":{"balance":1}})"}}, Kind::decoding,
       "Account service response could not be decoded: verify: "},
  };
  for (const auto& c : cases) {
    if (c.scripted) script("v1/auth/verify", *c.scripted);
    const auto error = errorOf([&] { client->verify(kEmail, "000000"); });
    EXPECT_EQ(error.kind(), c.kind) << error.what();
    EXPECT_TRUE(error.localizedDescription().starts_with(c.description)) << error.what();
    EXPECT_EQ(device.storedToken(), "earlier-token");
  }
  // A refused verification is not logged at all.
  EXPECT_FALSE(capture.contains("AccountServiceClient"));
  expectNothingSecretIn(capture);
}

TEST_F(AccountServiceClientTest, RequestCodeFailureIsAnHttpErrorWithTheLogLine) {
  LogCapture capture;
  const auto error = errorOf([&] { client->requestCode("not an address"); });
  EXPECT_EQ(error.kind(), Kind::http);
  EXPECT_EQ(error.status(), 400);
  EXPECT_TRUE(capture.contains("AccountServiceClient: POST /v1/auth/request-code failed 400"));
  EXPECT_FALSE(capture.anywhere("not an address"));
}

// ---- Signed-in endpoints ---------------------------------------------------------------------

TEST_F(AccountServiceClientTest, WithoutATokenNothingIsSent) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls{
      {"account", [&] { client->account(); }},
      {"devices", [&] { client->devices(); }},
      {"removeDevice", [&] { client->removeDevice("0F8FAD5B-D9CB-469F-A165-70867728950E"); }},
      {"signOutAll", [&] { client->signOutAll(); }},
      {"deleteAccount", [&] { client->deleteAccount(); }},
      {"transactions", [&] { client->transactions(50); }},
      {"pricing", [&] { client->pricing(); }},
      {"checkout", [&] { client->checkout(CreditProduct::credits400); }},
  };
  for (const auto& [name, call] : calls) {
    const auto error = errorOf(call);
    EXPECT_EQ(error.kind(), Kind::notSignedIn) << name;
    EXPECT_EQ(error.localizedDescription(), "You are not signed in");
  }
  EXPECT_TRUE(server->requests().empty());
  // The identity was made (and saved) on the way.
  EXPECT_EQ(DeviceIDStore(device.file).load(), device.registration->deviceId());
}

TEST_F(AccountServiceClientTest, DevicesListAndRemoval) {
  signIn(*client);
  Device laptop;
  auto laptopClient = makeClient(laptop);
  signIn(*laptopClient);

  const auto devices = client->devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].deviceId, device.registration->deviceId());
  EXPECT_TRUE(devices[0].isCurrent);
  EXPECT_EQ(devices[1].deviceId, laptop.registration->deviceId());
  EXPECT_FALSE(devices[1].isCurrent);
  EXPECT_LE(devices[1].firstSeen, devices[1].lastSeen);

  client->removeDevice(laptop.registration->deviceId());
  ASSERT_EQ(client->devices().size(), 1u);
  const auto removed = platform::json::parse(server->requests("v1/account/devices/remove").at(0).at("body").get<std::string>());
  EXPECT_EQ(removed, (Json{{"deviceId", laptop.registration->deviceId()}}));
  // The removed device's session ended on the service; the client did not delete its token.
  EXPECT_EQ(errorOf([&] { laptopClient->account(); }).status(), 401);
  EXPECT_TRUE(laptop.storedToken().has_value());
  EXPECT_EQ(errorOf([&] { client->removeDevice(laptop.registration->deviceId()); }).status(), 404);
}

TEST_F(AccountServiceClientTest, CheckoutPurchaseShowsInBalanceAndTransactions) {
  signIn(*client);
  // The balance is the service's one account state, shared with the language-model side.
  server->setBalance(kEmail, 5);
  EXPECT_EQ(client->account().balance, 5);
  const std::string url = client->checkout(CreditProduct::credits100);
  EXPECT_TRUE(url.starts_with(server->baseURL() + "checkout/cs-")) << url;
  const auto sent = platform::json::parse(server->requests("v1/checkout/session").at(0).at("body").get<std::string>());
  EXPECT_EQ(sent, (Json{{"product", "CREDIT_PACK_100"}}));

  server->control("POST", "complete-checkout", Json{{"id", url.substr(url.rfind('/') + 1)}});
  EXPECT_EQ(client->account().balance, 105);
  // Newest first: the purchase, then the new account's free credits.
  const auto transactions = client->transactions(50);
  ASSERT_EQ(transactions.size(), 2u);
  EXPECT_EQ(transactions[0].delta, 100);
  EXPECT_EQ(transactions[0].reason, CreditTxReason::purchase);
  EXPECT_EQ(transactions[1].reason, CreditTxReason::trialGrant);
  EXPECT_GT(transactions[1].delta, 0);
  const auto logged = server->requests("v1/account/transactions").at(0);
  EXPECT_EQ(logged.at("query"), (Json{{"limit", "50"}}));
}

TEST_F(AccountServiceClientTest, PricingKeepsTheServicesOrderAndOptionalCredits) {
  signIn(*client);
  const auto catalog = client->pricing();
  ASSERT_EQ(catalog.products.size(), 3u);
  EXPECT_EQ(catalog.products[0], (ProductPrice{CreditProduct::credits100, 100, 999, "usd"}));
  EXPECT_EQ(catalog.products[2].product, CreditProduct::credits1500);
  EXPECT_EQ(catalog.products[2].credits, std::nullopt);
}

TEST_F(AccountServiceClientTest, SignOutEverywhereAndDeletionEndTheSessionButLeaveTheToken) {
  for (const bool deleteIt : {false, true}) {
    signIn(*client);
    const auto token = device.storedToken();
    LogCapture capture;
    if (deleteIt)
      client->deleteAccount();
    else
      client->signOutAll();
    EXPECT_EQ(device.storedToken(), token);
    // The service no longer knows the session: a 401, logged, the token still stored.
    const auto error = errorOf([&] { client->account(); });
    EXPECT_EQ(error.kind(), Kind::http);
    EXPECT_EQ(error.status(), 401);
    EXPECT_TRUE(capture.contains("AccountServiceClient: GET /v1/account failed 401"));
    EXPECT_EQ(device.storedToken(), token);
    expectNothingSecretIn(capture);
  }
  EXPECT_EQ(server->requests("v1/account/signout-all").at(0).at("body"), "{}");
  EXPECT_FALSE(header(server->requests("v1/account").at(0), "Content-Type").has_value());
}

// ---- Status and body handling ------------------------------------------------------------------

TEST_F(AccountServiceClientTest, StatusOutside2xxIsAnHttpErrorWithTheBodyText) {
  signIn(*client);
  struct Case {
    Json response;
    std::optional<std::string> description;  // nothing: success
  };
  const std::vector<Case> cases{
      {Json{{"status", 500}, {"body", ""}}, "Account service HTTP 500: "},
      {Json{{"status", 500}, {"body_b64", "/w=="}}, "Account service HTTP 500: HTTP 500"},
      {Json{{"status", 503}, {"body", "try later"}}, "Account service HTTP 503: try later"},
      {Json{{"status", 300}, {"body", "{\"balance\":1}"}}, "Account service HTTP 300: {\"balance\":1}"},
      {Json{{"status", 299}, {"body", "{\"balance\":7}"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    script("v1/account", c.response);
    if (!c.description) {
      EXPECT_EQ(client->account().balance, 7);
      continue;
    }
    const auto error = errorOf([&] { client->account(); });
    EXPECT_EQ(error.kind(), Kind::http);
    EXPECT_EQ(error.localizedDescription(), *c.description);
  }
}

TEST_F(AccountServiceClientTest, EveryEndpointLogsItsMethodAndPathOnFailure) {
  signIn(*client);
  // The service still acts on a request whose answer is replaced by a scripted one, so the
  // calls that end the session are followed by a new sign-in.
  struct Case {
    const char* path;
    const char* logLine;
    std::function<void()> call;
    bool endsSession = false;
  };
  const std::vector<Case> cases{
      {"v1/auth/request-code", "POST /v1/auth/request-code", [&] { client->requestCode(kEmail); }},
      {"v1/account", "GET /v1/account", [&] { client->account(); }},
      {"v1/account/devices", "GET /v1/account/devices", [&] { client->devices(); }},
      {"v1/account/devices/remove", "POST /v1/account/devices/remove",
       [&] { client->removeDevice(device.registration->deviceId()); }, true},
      {"v1/account/signout-all", "POST /v1/account/signout-all", [&] { client->signOutAll(); }, true},
      {"v1/account", "DELETE /v1/account", [&] { client->deleteAccount(); }, true},
      {"v1/account/transactions", "GET /v1/account/transactions", [&] { client->transactions(3); }},
      {"v1/pricing", "GET /v1/pricing", [&] { client->pricing(); }},
      {"v1/checkout/session", "POST /v1/checkout/session", [&] { client->checkout(CreditProduct::credits400); }},
  };
  for (const auto& c : cases) {
    LogCapture capture;
    script(c.path, Json{{"status", 500}, {"body", "oops"}});
    const auto error = errorOf(c.call);
    EXPECT_EQ(error.localizedDescription(), "Account service HTTP 500: oops") << c.logLine;
    EXPECT_TRUE(capture.contains(std::string("AccountServiceClient: ") + c.logLine + " failed 500")) << c.logLine;
    // The method and path are private arguments: the journal never sees them.
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].redacted, "AccountServiceClient: <private> <private> failed 500");
    expectNothingSecretIn(capture);
    if (c.endsSession) signIn(*client);
  }
}

TEST_F(AccountServiceClientTest, MalformedSuccessBodiesAreDecodingErrors) {
  signIn(*client);
  struct Case {
    const char* path;
    std::string body;
    std::function<void()> call;
    std::string description;
  };
  const std::string prefix = "Account service response could not be decoded: ";
  const std::vector<Case> cases{
      {"v1/account", "{\"balance\":1.5}", [&] { client->account(); }, prefix + "account: "},
      {"v1/account", "not json", [&] { client->account(); }, prefix + "account: "},
      {"v1/account/devices", R"({"devices":[]})", [&] { client->devices(); }, prefix + "devices: "},
      {"v1/account/devices", R"({"devices":[{"deviceId":"D","firstSeen":1.5,"lastSeen":1,"isCurrent":true}],"max":3})",
       [&] { client->devices(); }, prefix + "devices: "},
      {"v1/account/transactions",
       R"({"transactions":[{"id":"a","delta":1,"reason":"refund","createdAt":1},{"id":"b","delta":1,"reason":"Purchase","createdAt":1}]})",
       [&] { client->transactions(5); }, prefix + "transactions: "},
      {"v1/pricing", R"({"products":[{"product":"CREDIT_PACK_9","unit_amount":1,"currency":"usd"}]})", [&] { client->pricing(); },
       prefix + "pricing: "},
      {"v1/checkout/session", R"({"link":"https://pay.example.com/"})", [&] { client->checkout(CreditProduct::credits100); },
       prefix + "checkout: "},
  };
  for (const auto& c : cases) {
    script(c.path, Json{{"status", 200}, {"body", c.body}});
    const auto error = errorOf(c.call);
    EXPECT_EQ(error.kind(), Kind::decoding) << c.body;
    EXPECT_TRUE(error.localizedDescription().starts_with(c.description)) << error.what();
  }
}

TEST_F(AccountServiceClientTest, OnlyHttpsCheckoutPagesAreAccepted) {
  signIn(*client);
  const std::vector<std::pair<std::string, bool>> urls{
      {"https://pay.example.com/c/cs_1?session=abc#frag", true},
      {server->baseURL() + "checkout/cs-9", true},  // the local stand-in, which this client talks to
      {"", false},
      {"not a url", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"dirazereroz://open?video=1", false},
      {"http://pay.example.com/c/cs_1", false},
      {"https://user:secret@pay.example.com/c", false},
      {"https:///no-host", false},
  };
  for (const auto& [url, accepted] : urls) {
    script("v1/checkout/session", Json{{"status", 200}, {"body", platform::json::write(Json{{"url", url}})}});
    if (accepted) {
      EXPECT_EQ(client->checkout(CreditProduct::credits1500), url);
    } else {
      const auto error = errorOf([&] { client->checkout(CreditProduct::credits1500); });
      EXPECT_EQ(error.localizedDescription(), "Account service response could not be decoded: checkout: invalid URL in response")
          << url;
    }
  }
}

// The https service itself cannot run here; its answers come from a scripted transport.
class ScriptedTransportClient : public AccountServiceClient {
 public:
  using AccountServiceClient::AccountServiceClient;
  RawResponse answer;
  RawResponse performRequest(const std::string&, const std::string&, const std::optional<std::string>&, bool,
                             std::chrono::milliseconds) override {
    return answer;
  }
};

TEST(AccountServiceClientCheckout, AnHttpsServiceCannotSendALocalPage) {
  Device device;
  ScriptedTransportClient client("https://cloud.example.com/", device.registration);
  for (const char* url : {"http://127.0.0.1:9/checkout", "http://localhost/checkout", "http://[::1]/x"}) {
    client.answer = {platform::json::write(Json{{"url", url}}), 200};
    EXPECT_EQ(errorOf([&] { client.checkout(CreditProduct::credits100); }).message(), "checkout: invalid URL in response") << url;
  }
  client.answer = {R"({"url":"https://pay.example.com/cs_1"})", 200};
  EXPECT_EQ(client.checkout(CreditProduct::credits100), "https://pay.example.com/cs_1");
}

// ---- Transport ------------------------------------------------------------------------------

TEST_F(AccountServiceClientTest, ServerThatNeverAnswersTimesOut) {
  AccountServiceClient::Timing timing;
  timing.requestCode = 1s;
  timing.other = 1s;
  auto fast = makeClient(device, timing);
  script("v1/auth/request-code", Json{{"hang", true}});
  const auto started = std::chrono::steady_clock::now();
  const auto error = errorOf([&] { fast->requestCode(kEmail); });
  EXPECT_EQ(error.localizedDescription(), "Account service network error: timed out");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
}

TEST_F(AccountServiceClientTest, SlowDripEndsAtTheTotalLimit) {
  signIn(*client);
  AccountServiceClient::Timing timing;
  timing.other = 1s;  // idle 1 s, total 1.5 s
  auto fast = makeClient(device, timing);
  // One byte every 300 ms never trips the idle limit; the whole answer would take 4 s.
  script("v1/account", Json{{"status", 200}, {"body", "{\"balance\":12}"}, {"drip_ms", 300}});
  const auto started = std::chrono::steady_clock::now();
  const auto error = errorOf([&] { fast->account(); });
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(error.localizedDescription(), "Account service network error: timed out");
  EXPECT_GE(elapsed, 1400ms);
  EXPECT_LT(elapsed, 4s);
}

TEST_F(AccountServiceClientTest, BrokenConnectionsAreNetworkErrors) {
  signIn(*client);
  LogCapture capture;
  script("v1/account", Json{{"drop", true}});
  EXPECT_EQ(errorOf([&] { client->account(); }).kind(), Kind::network);
  script("v1/account", Json{{"status", 200}, {"body", "{\"balance\":12345}"}, {"truncate_at", 5}});
  EXPECT_EQ(errorOf([&] { client->account(); }).kind(), Kind::network);

  // Nothing listening: the port of a stand-in that has exited.
  std::string deadURL;
  {
    StandinProcess gone;
    deadURL = gone.baseURL();
  }
  AccountServiceClient unreachable(deadURL, device.registration);
  const auto error = errorOf([&] { unreachable.account(); });
  EXPECT_EQ(error.kind(), Kind::network);
  EXPECT_TRUE(error.localizedDescription().starts_with("Account service network error: ")) << error.what();
  expectNothingSecretIn(capture);
}

// A peer that answers something that is not HTTP at all.
class GarbageServer {
 public:
  GarbageServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buffer[4096];
      (void)::recv(c, buffer, sizeof buffer, 0);
      const char reply[] = "SSH-2.0-OpenSSH_9.2\r\nthis is no HTTP\r\n\r\n";
      (void)::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
      ::close(c);
    });
  }
  ~GarbageServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(AccountServiceClientTransport, NonHttpAnswerIsReportedAsSuch) {
  Device device;
  GarbageServer garbage;
  AccountServiceClient client(garbage.baseURL(), device.registration);
  const auto error = errorOf([&] { client.requestCode(kEmail); });
  EXPECT_EQ(error.kind(), Kind::network);
  // The transport names the answer either as not HTTP or as an HTTP/0.9 answer it refuses.
  EXPECT_TRUE(error.message() == "non-HTTP response" || error.message().find("HTTP/0.9") != std::string::npos)
      << error.what();
}

TEST_F(AccountServiceClientTest, CancellationEndsTheCallAsANetworkError) {
  script("v1/auth/request-code", Json{{"hang", true}});
  platform::Task<void> task([&] {
    const auto error = errorOf([&] { client->requestCode(kEmail); });
    EXPECT_EQ(error.kind(), Kind::network);
    EXPECT_EQ(error.message(), CancellationError().what());
  });
  // Cancel once the request is on the server.
  waitFor([&] { return server->stats().at("in_flight").get<int>() > 0; });
  task.cancel();
  task.value();
}

TEST_F(AccountServiceClientTest, CallsAreNotSerialised) {
  signIn(*client);
  // Four calls held open by the server at once prove they run side by side.
  server->script("v1/account", Json::array({Json{{"hang", true}}, Json{{"hang", true}}, Json{{"hang", true}}, Json{{"hang", true}}}));
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] { EXPECT_EQ(errorOf([&] { client->account(); }).kind(), Kind::network); });
  }
  waitFor([&] { return server->stats().at("paths").value("v1/account", Json::object()).value("in_flight", 0) == 4; });
  server->reset();  // ends the held requests
  for (auto& t : callers) t.join();
}

}  // namespace
}  // namespace kelvara
