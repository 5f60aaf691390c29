// kelvara-tool's account commands, run as a user runs them, against the stand-in. The session
// token lives in the real keyring between runs: run under scripts/with-test-session.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "Platform/Json/Json.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "SharedModels/Date.h"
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

constexpr const char* kEmail = "tool-account@example.com";
constexpr const char* kCode = "314159";

class CloudAccountCommands : public CloudToolTest {
 protected:
  // GTEST_SKIP returns from here and skips the test body, but TearDown still runs. Both checks
  // therefore come before startStandin: service is then still empty, and TearDown leaves the
  // keyring alone.
  void SetUp() override {
    if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    if (!platform::keychain::SecretServiceKeychain::isUsable())
      GTEST_SKIP() << "no keyring session (run under scripts/with-test-session; ./dev test does)";
    startStandin({"--code", kCode}, "com.kelvaraworks.session.accounttooltest");
  }

  // A failed run is recorded as a non-fatal failure and gives a default Json, because ASSERT
  // macros cannot be used in a function that returns a value. Callers that only need the side
  // effect, such as signing in, may drop the result.
  Json ok(std::vector<std::string> args) const {
    const auto r = tool(args);
    EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    return r.exitCode == 0 ? test::outputJson(r) : Json();
  }

  // Reads the keyring from the test process under the service name the tool was given, so it shows
  // what a finished run really left behind, not what the run claimed.
  std::optional<std::string> storedToken() const { return DeviceRegistration(service).sessionToken(); }

  // An ISO 8601 UTC date within ten minutes of now.
  static void expectRecent(const Json& value) {
    // A failed ASSERT ends only this helper; the calling test goes on.
    ASSERT_TRUE(test::isIsoDate(value)) << value;
    const auto date = Date::fromDatabaseText(value.get<std::string>());
    ASSERT_TRUE(date.has_value()) << value;
    // The distance is absolute, so a date too far ahead fails as well. It also catches a wrong
    // unit: 1,700,000,000 Unix seconds read as milliseconds would land in January 1970.
    EXPECT_LT(std::chrono::abs(date->timePoint - std::chrono::system_clock::now()), std::chrono::minutes(10)) << value;
  }
};

TEST_F(CloudAccountCommands, SignInThenEveryReadAndAPurchase) {
  // Whole objects are compared, so an unexpected extra key fails the test too.
  EXPECT_EQ(ok({"cloud", "sign-in", kEmail, "--code", kCode}), (Json{{"signedIn", true}, {"snapshot", {{"balance", 40}}}}));
  const auto token = storedToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(ok({"cloud", "account"}), (Json{{"balance", 40}}));

  const Json devices = ok({"cloud", "devices"});
  ASSERT_EQ(devices.at("devices").size(), 1u);
  const Json& device = devices.at("devices")[0];
  EXPECT_EQ(device.at("isCurrent"), true);
  // The expected id is taken from the stored token, which ties the listed device to the session
  // this computer holds.
  EXPECT_EQ(device.at("deviceId"), deviceIdFromSessionToken(*token));
  // Dates as ISO 8601 UTC text, like every date the tool prints (the service sends Unix seconds).
  expectRecent(device.at("firstSeen"));
  expectRecent(device.at("lastSeen"));

  const Json pricing = ok({"cloud", "pricing"});
  ASSERT_EQ(pricing.at("products").size(), 3u);
  EXPECT_EQ(pricing.at("products")[0].at("product"), "CREDIT_PACK_100");
  // A product that grants no credits leaves the key out instead of printing null or 0.
  EXPECT_FALSE(pricing.at("products")[2].contains("credits"));
  EXPECT_TRUE(pricing.at("products")[0].at("formattedPrice").get<std::string>().find("9.99") != std::string::npos);

  const Json checkout = ok({"cloud", "checkout", "CREDIT_PACK_400"});
  const std::string url = checkout.at("url").get<std::string>();
  EXPECT_TRUE(url.starts_with(server->baseURL() + "checkout/")) << url;
  // The checkout id is whatever follows the last slash of the URL: ".../checkout/abc" gives "abc".
  // This control call stands in for the buyer paying; without it there would be no purchase to
  // list.
  server->control("POST", "complete-checkout", Json{{"id", url.substr(url.rfind('/') + 1)}});
  const Json transactions = ok({"cloud", "transactions", "--limit", "10"});
  // Newest first: the purchase, then the new account's 40 free credits.
  ASSERT_EQ(transactions.at("transactions").size(), 2u);
  EXPECT_EQ(transactions.at("transactions")[0].at("delta"), 400);
  EXPECT_EQ(transactions.at("transactions")[0].at("reason"), "purchase");
  expectRecent(transactions.at("transactions")[0].at("createdAt"));
  EXPECT_EQ(transactions.at("transactions")[1].at("delta"), 40);
  EXPECT_EQ(transactions.at("transactions")[1].at("reason"), "trial_grant");
  // 40 free credits plus the 400 bought.
  EXPECT_EQ(ok({"cloud", "account"}), (Json{{"balance", 440}}));
  // Query values are recorded as text, hence "10" and not the number 10.
  EXPECT_EQ(server->requests("v1/account/transactions").at(0).at("query"), (Json{{"limit", "10"}}));
}

TEST_F(CloudAccountCommands, FailuresPrintTheirTextAndExitNonZero) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  // Each err is searched for anywhere in the error output, so an entry may be just the stable part
  // of a message. Status 2 marks a command line the tool rejects, status 1 a command that was
  // accepted and then failed. No sign-in here succeeds, so the cases do not affect each other.
  const std::vector<Case> cases{
      {{"cloud", "account"}, 1, "You are not signed in\n"},
      {{"cloud", "sign-in", kEmail, "--code", "000000"}, 1, "The code is incorrect\n"},
      {{"cloud", "sign-in", kEmail}, 1, "No sign-in code was entered.\n"},  // stdin is empty
      {{"cloud", "sign-in", "not-an-address", "--code", kCode}, 1, "Account service HTTP 400: "},
      {{"cloud", "checkout", "CREDIT_PACK_7"}, 2, "kelvara-tool: argument <product> for 'cloud checkout' expects one of "},
      {{"cloud", "transactions", "--limit", "many"}, 2, "kelvara-tool: option '--limit' for 'cloud transactions' expects "},
      {{"cloud", "remove-device"}, 2, "kelvara-tool: missing argument <device-id> for 'cloud remove-device'"},
      {{"cloud", "remove-device", "laptop"}, 2, "expects a UUID"},
  };
  for (const auto& c : cases) {
    const auto r = tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  const auto unconfigured = tool({"cloud", "pricing"}, false);
  EXPECT_EQ(unconfigured.exitCode, 1);
  EXPECT_NE(unconfigured.err.find("not configured"), std::string::npos) << unconfigured.err;
}

// Calls runProcess directly because tool() has no way to replace the bus address. Only the child
// gets the dead bus; the test process and the later tool() call still use the working keyring.
TEST_F(CloudAccountCommands, ASignInTheKeyringCannotKeepIsNotReportedAsSignedIn) {
  // A session bus with nobody on it: no Secret Service at all.
  const auto r = testing::runProcess({KELVARA_TOOL_PATH, "cloud", "sign-in", kEmail, "--code", kCode, "--keychain-service", service},
                                     {{"KELVARA_CLOUD_BASE_URL", server->baseURL()},
                                      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (testing::makeTempDir("nobus") / "bus").string()}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("the keyring could not keep the session"), std::string::npos) << r.err;
  // The code did reach the service, so the failure lies in storing the session and not in
  // verifying it.
  EXPECT_EQ(server->requests("v1/auth/verify").size(), 1u);
  // What the error says is what the next command finds.
  EXPECT_EQ(storedToken(), std::nullopt);
  EXPECT_EQ(tool({"cloud", "account"}).err, "You are not signed in\n");
}

TEST_F(CloudAccountCommands, EndingTheAccountAlsoSignsOutThisComputer) {
  ok({"cloud", "sign-in", kEmail, "--code", kCode});
  EXPECT_EQ(ok({"cloud", "sign-out-everywhere"}), (Json{{"signedOutEverywhere", true}}));
  EXPECT_EQ(storedToken(), std::nullopt);
  EXPECT_EQ(tool({"cloud", "account"}).err, "You are not signed in\n");

  ok({"cloud", "sign-in", kEmail, "--code", kCode});
  // A balance other than 40 tells the accounts apart: if the deleted account survived, the last
  // sign-in would show 7.
  server->setBalance(kEmail, 7);
  // Deleting needs an explicit confirmation; without it nothing is sent.
  const auto unconfirmed = tool({"cloud", "delete-account"});
  EXPECT_EQ(unconfirmed.exitCode, 2);
  // The signed-out account command above must not have reached this path either.
  EXPECT_TRUE(server->requests("v1/account").empty());
  EXPECT_EQ(ok({"cloud", "delete-account", "--yes"}), (Json{{"accountDeleted", true}}));
  EXPECT_EQ(storedToken(), std::nullopt);
  // A new sign-in starts a new account.
  EXPECT_EQ(ok({"cloud", "sign-in", kEmail, "--code", kCode}).at("snapshot").at("balance"), 40);
}

// The sign-out is sent by hand because the tool would also clear its own token. That leaves a
// token in the keyring which the service no longer accepts, for the next command to discover.
TEST_F(CloudAccountCommands, ASessionTheServiceEndedIsExplainedAndSignedOutHere) {
  ok({"cloud", "sign-in", kEmail, "--code", kCode});
  // Another computer of the account signs out everywhere: the service drops this session too.
  const std::string other = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  platform::http::Request r;
  r.method = "POST";
  r.url = server->baseURL() + "v1/account/signout-all";
  r.body = "{}";
  r.headers = {{"X-Device-ID", other},
               {"X-App-Version", "1"},
               {"Content-Type", "application/json"},
               {"Authorization", "Bearer " + server->issueToken(kEmail, other)}};
  // Without this sign-out the stored session would still be valid and the checks below would mean
  // nothing.
  ASSERT_EQ(platform::http::send(r).status, 200);

  const auto ended = tool({"cloud", "account"});
  EXPECT_EQ(ended.exitCode, 1);
  EXPECT_TRUE(ended.out.empty()) << ended.out;
  EXPECT_NE(ended.err.find("The account service has ended this session"), std::string::npos) << ended.err;
  // The hint has to repeat the keychain service, or the new session would be stored under a
  // different name from the one this command reads.
  EXPECT_NE(ended.err.find("Sign in again: kelvara-tool cloud sign-in <address> --keychain-service " + service),
            std::string::npos)
      << ended.err;
  EXPECT_EQ(ended.err.find("HTTP 401"), std::string::npos) << ended.err;
  EXPECT_EQ(storedToken(), std::nullopt) << "signed out locally";
  // The explanation appears once; with the token gone, the next run gives the ordinary signed-out
  // text.
  EXPECT_EQ(tool({"cloud", "account"}).err, "You are not signed in\n");
}

TEST_F(CloudAccountCommands, RemoveDeviceEndsThatDevicesSession) {
  ok({"cloud", "sign-in", kEmail, "--code", kCode});
  const std::string other = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  const std::string otherToken = server->issueToken(kEmail, other);
  // The other device becomes known to the account once it uses its session.
  platform::http::Request r;
  r.url = server->baseURL() + "v1/account";
  r.headers = {{"X-Device-ID", other}, {"X-App-Version", "1"}, {"Authorization", "Bearer " + otherToken}};
  ASSERT_EQ(platform::http::send(r).status, 200);
  ASSERT_EQ(ok({"cloud", "devices"}).at("devices").size(), 2u);

  EXPECT_EQ(ok({"cloud", "remove-device", other}), (Json{{"removed", other}}));
  EXPECT_EQ(ok({"cloud", "devices"}).at("devices").size(), 1u);
  // The same request, with the same token, was answered 200 before the removal.
  EXPECT_EQ(platform::http::send(r).status, 401);
  // Removing a device twice is an error, not a silent success.
  const auto unknown = tool({"cloud", "remove-device", other});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("Account service HTTP 404: "), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace kelvara::tool
