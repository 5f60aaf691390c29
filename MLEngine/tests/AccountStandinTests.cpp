// The stand-in's account endpoints refuse every malformed request, so a client bug surfaces as
// a 400 instead of passing unnoticed. Raw requests, built by hand.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Http/Http.h"
#include "Platform/Json/Json.h"
#include "tests/support/StandinProcess.h"

namespace kelvara {
namespace {

using platform::Json;
using standin::StandinProcess;

// The token from SetUp is issued for kDevice, and common() sends the same id. kOtherDevice exists
// to break that match, or to act as a second device.
constexpr const char* kDevice = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* kOtherDevice = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
constexpr const char* kEmail = "reader@example.com";

// The tests fill this by position, so the order of the fields matters: method, path with query,
// headers, body. A GET passes an empty body.
struct Call {
  std::string method;
  std::string pathAndQuery;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class AccountStandin : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp, so server stays null, and the test body does not run. The limit
  // of 2 devices is what the last test counts against.
  void SetUp() override {
    if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built (tools/cloud-standin)";
    server = std::make_unique<StandinProcess>(std::vector<std::string>{"--max-devices", "2"});
    token = server->issueToken(kEmail, kDevice);
  }

  // Sends the call as given and adds no header of its own, so a row that lacks one really tests
  // its absence. The URL is a plain concatenation and the paths here have no leading slash, so
  // baseURL() has to end in one.
  platform::http::Response send(const Call& call) const {
    platform::http::Request r;
    r.method = call.method;
    r.url = server->baseURL() + call.pathAndQuery;
    for (const auto& [k, v] : call.headers) r.headers.add(k, v);
    r.body = call.body;
    r.requestTimeout = std::chrono::seconds(10);
    return platform::http::send(r);
  }

  // The headers of a well-formed request, with a body or without.
  std::vector<std::pair<std::string, std::string>> common(bool withBody, bool signedIn) const {
    std::vector<std::pair<std::string, std::string>> h{{"X-Device-ID", kDevice}, {"X-App-Version", "1.0"}};
    if (withBody) h.emplace_back("Content-Type", "application/json");
    if (signedIn) h.emplace_back("Authorization", "Bearer " + token);
    return h;
  }

  // Held by pointer because the process may be started only after available() has been checked.
  std::unique_ptr<StandinProcess> server;
  std::string token;
};

// The control for the refusals below: were these header sets not accepted, a 400 there would prove
// nothing about the detail a row changes. Sign-out comes last because the calls before it use the
// same token.
TEST_F(AccountStandin, WellFormedRequestsAreAnswered) {
  EXPECT_EQ(send({"POST", "v1/auth/request-code", common(true, false), R"({"email":"reader@example.com"})"}).status, 200);
  EXPECT_EQ(send({"GET", "v1/account", common(false, true), ""}).status, 200);
  EXPECT_EQ(send({"GET", "v1/account/transactions?limit=50", common(false, true), ""}).status, 200);
  EXPECT_EQ(send({"POST", "v1/account/signout-all", common(true, true), "{}"}).status, 200);
}

TEST_F(AccountStandin, MalformedRequestsAreRefused) {
  // Takes the list by value, so the caller's headers stay as they were. The name is compared
  // exactly, including case.
  auto without = [](std::vector<std::pair<std::string, std::string>> h, const std::string& name) {
    std::erase_if(h, [&](const auto& f) { return f.first == name; });
    return h;
  };
  // Erases before appending, so a replaced header is sent once and not twice. A name that was not
  // there is simply added, which the row for a GET with a content type relies on.
  auto with = [](std::vector<std::pair<std::string, std::string>> h, const std::string& name, const std::string& value) {
    std::erase_if(h, [&](const auto& f) { return f.first == name; });
    h.emplace_back(name, value);
    return h;
  };
  const std::string email = R"({"email":"reader@example.com"})";
  // Rows start from common() and depart from a valid request in one respect, so a 400 points at
  // that detail. In the row where the verify device differs, for instance, the header carries
  // kDevice while the body names kOtherDevice; both are UUIDs, and only the mismatch is wrong.
  const std::vector<std::pair<const char*, Call>> refused{
      {"sign-in with a token", {"POST", "v1/auth/request-code", common(true, true), email}},
      {"no device id", {"POST", "v1/auth/request-code", without(common(true, false), "X-Device-ID"), email}},
      {"device id not a UUID", {"POST", "v1/auth/request-code", with(common(true, false), "X-Device-ID", "abc"), email}},
      {"no app version", {"POST", "v1/auth/request-code", without(common(true, false), "X-App-Version"), email}},
      {"POST without JSON type", {"POST", "v1/auth/request-code", without(common(true, false), "Content-Type"), email}},
      {"extra body key", {"POST", "v1/auth/request-code", common(true, false), R"({"email":"a@b.c","x":"y"})"}},
      {"email not a string", {"POST", "v1/auth/request-code", common(true, false), R"({"email":5})"}},
      {"body not JSON", {"POST", "v1/auth/request-code", common(true, false), "email=a@b.c"}},
      {"verify device differs from header",
       {"POST", "v1/auth/verify", common(true, false),
        std::string(R"({"email":"a@b.c","code":"1","deviceId":")") + kOtherDevice + R"(","appVersion":"1.0"})"}},
      {"verify missing appVersion",
       {"POST", "v1/auth/verify", common(true, false), std::string(R"({"email":"a@b.c","code":"1","deviceId":")") + kDevice + "\"}"}},
      {"GET with a content type", {"GET", "v1/account", with(common(false, true), "Content-Type", "application/json"), ""}},
      {"token of another device", {"GET", "v1/account", with(common(false, true), "X-Device-ID", kOtherDevice), ""}},
      {"transactions without limit", {"GET", "v1/account/transactions", common(false, true), ""}},
      {"limit not a number", {"GET", "v1/account/transactions?limit=ten", common(false, true), ""}},
      {"a second query item", {"GET", "v1/account/transactions?limit=5&x=1", common(false, true), ""}},
      {"query on pricing", {"GET", "v1/pricing?currency=eur", common(false, true), ""}},
      {"sign-out body not the two bytes", {"POST", "v1/account/signout-all", common(true, true), "{ }"}},
      {"unknown product", {"POST", "v1/checkout/session", common(true, true), R"({"product":"CREDIT_PACK_99"})"}},
      {"remove device id a number", {"POST", "v1/account/devices/remove", common(true, true), R"({"deviceId":1})"}},
      {"unknown path", {"GET", "v1/account/profile", common(false, true), ""}},
      {"wrong method", {"PUT", "v1/account", common(true, true), "{}"}},
  };
  for (const auto& [name, call] : refused) {
    const auto response = send(call);
    EXPECT_EQ(response.status, 400) << name;
    EXPECT_EQ(platform::json::parse(response.body).value("reason", ""), "stand_in_bad_request") << name << ": " << response.body;
  }
  // Authentication is a separate rule: no token or an unknown one is a bare 401.
  for (const auto& headers : {without(common(false, true), "Authorization"), with(common(false, true), "Authorization", "Bearer nope")}) {
    // Compare the row above with a token of another device: a known token used with the wrong
    // device id is a 400, an unknown token a 401.
    const auto response = send({"GET", "v1/account", headers, ""});
    EXPECT_EQ(response.status, 401);
    EXPECT_TRUE(response.body.empty());
  }
}

TEST_F(AccountStandin, CodesSignInOnceAndTheDeviceLimitHolds) {
  // Puts the device id in both header and body, since a difference between them would be a 400
  // before the code mattered.
  const auto verify = [&](const char* device, const std::string& code) {
    auto headers = common(true, false);
    for (auto& [k, v] : headers)
      if (k == "X-Device-ID") v = device;
    return send({"POST", "v1/auth/verify", headers,
                 platform::json::write(Json{{"email", "new@example.com"}, {"code", code}, {"deviceId", device}, {"appVersion", "1.0"}})});
  };
  // ASSERT_EQ returns only from this lambda, so after a failure here the test goes on and the
  // later checks fail as well.
  const auto requestCode = [&] {
    ASSERT_EQ(send({"POST", "v1/auth/request-code", common(true, false), R"({"email":"new@example.com"})"}).status, 200);
  };
  requestCode();
  // An empty code is well formed but wrong, hence 401 and not 400. The failed attempt does not use
  // up the pending code, which still works below.
  EXPECT_EQ(verify(kDevice, "").status, 401);
  // The control call hands over the code that a user would read in the email.
  const auto code = server->control("GET", "last-code?email=new@example.com").at("code").get<std::string>();
  EXPECT_EQ(verify(kDevice, code).status, 200);
  EXPECT_EQ(verify(kDevice, code).status, 401);  // used up

  requestCode();
  // The code is not fetched again, so this relies on a new request making the same code valid once
  // more for this address.
  EXPECT_EQ(verify(kOtherDevice, code).status, 200);
  requestCode();
  // kDevice and kOtherDevice already fill the limit of 2. The code is valid, so the answer is 403
  // for the device and not 401 for the code.
  const auto third = verify("11111111-2222-3333-4444-555555555555", code);
  EXPECT_EQ(third.status, 403);
  EXPECT_EQ(platform::json::parse(third.body).at("error"), "device_limit");
}

}  // namespace
}  // namespace kelvara
