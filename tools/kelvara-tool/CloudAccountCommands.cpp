// Commands that call the cloud account service through the application's own client.
//
// Each prints its result as JSON on stdout. The base URL is the application's
// (KELVARA_CLOUD_BASE_URL overrides it); the device identity and session are the application's
// own, or the session kept under --keychain-service NAME. Errors print their user text on
// stderr and exit 1.
//
//   cloud sign-in <email> [--code C]   request a code, then verify it (C, else one line of stdin)
//   cloud account                      cloud devices            cloud remove-device <id>
//   cloud sign-out-everywhere          cloud delete-account --yes
//   cloud transactions [--limit N]     cloud pricing            cloud checkout <product>
//
// As in the application, signing out everywhere and deleting the account also remove the
// session stored on this computer. The checkout page's address is printed, never opened.

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "MLEngine/Account/AccountServiceClient.h"
#include "MLEngine/Cloud/CloudConfiguration.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "Platform/Json/Json.h"
#include "tools/kelvara-tool/Command.h"

namespace kelvara::tool {
namespace {

namespace json = platform::json;
using platform::Json;

const std::vector<std::string> kValueOptions{"--keychain-service", "--code", "--limit"};

struct AccountSession {
  std::shared_ptr<DeviceRegistration> registration;
  std::unique_ptr<AccountServiceClient> client;

  explicit AccountSession(const Args& args) {
    const std::string baseURL = cloud::serviceBaseURL();
    if (!cloud::isConfiguredBaseURL(baseURL)) {
      throw std::runtime_error("The cloud service is not configured (set KELVARA_CLOUD_BASE_URL to its https address).");
    }
    const auto service = option(args, "--keychain-service");
    registration = service ? std::make_shared<DeviceRegistration>(*service) : std::make_shared<DeviceRegistration>();
    client = std::make_unique<AccountServiceClient>(baseURL, registration);
  }
};

Args expectPositionals(const Args& args, std::size_t count, const char* what) {
  Args rest = positionals(args, kValueOptions);
  if (rest.size() != count) throw UsageError(what);
  return rest;
}

int signInCommand(const Args& args) {
  const auto email = expectPositionals(args, 1, "expected exactly one argument: the e-mail address")[0];
  AccountSession session(args);
  session.client->requestCode(email);
  std::string code;
  if (auto given = option(args, "--code")) {
    code = *given;
  } else {
    std::cerr << "A sign-in code was sent to that address. Code: " << std::flush;
    if (!std::getline(std::cin, code)) throw std::runtime_error("no code given");
  }
  const AccountSnapshot snapshot = session.client->verify(email, code);
  printJson(json::write(Json{{"signedIn", true}, {"snapshot", snapshot.toJson()}}));
  return 0;
}

int accountCommand(const Args& args) {
  expectPositionals(args, 0, "expected no arguments");
  AccountSession session(args);
  printJson(json::write(session.client->account().toJson()));
  return 0;
}

int devicesCommand(const Args& args) {
  expectPositionals(args, 0, "expected no arguments");
  AccountSession session(args);
  printJson(json::write(Json{{"devices", json::from(session.client->devices())}}));
  return 0;
}

int removeDeviceCommand(const Args& args) {
  const auto id = expectPositionals(args, 1, "expected exactly one argument: the device identifier")[0];
  AccountSession session(args);
  session.client->removeDevice(id);
  printJson(json::write(Json{{"removed", id}}));
  return 0;
}

int signOutEverywhereCommand(const Args& args) {
  expectPositionals(args, 0, "expected no arguments");
  AccountSession session(args);
  session.client->signOutAll();
  session.registration->clearSessionToken();
  printJson(json::write(Json{{"signedOutEverywhere", true}}));
  return 0;
}

int deleteAccountCommand(const Args& args) {
  expectPositionals(args, 0, "expected no arguments");
  if (std::find(args.begin(), args.end(), "--yes") == args.end()) {
    throw UsageError("this deletes the account and every credit on it; run again with --yes to confirm");
  }
  AccountSession session(args);
  session.client->deleteAccount();
  session.registration->clearSessionToken();
  printJson(json::write(Json{{"accountDeleted", true}}));
  return 0;
}

int transactionsCommand(const Args& args) {
  expectPositionals(args, 0, "expected no arguments besides --limit N");
  std::int64_t limit = 50;
  if (auto text = option(args, "--limit")) {
    const auto value = wholeNumber<std::int64_t>(*text);
    if (!value) throw UsageError("--limit must be an integer, got \"" + *text + "\"");
    limit = *value;
  }
  AccountSession session(args);
  printJson(json::write(Json{{"transactions", json::from(session.client->transactions(limit))}}));
  return 0;
}

int pricingCommand(const Args& args) {
  expectPositionals(args, 0, "expected no arguments");
  AccountSession session(args);
  Json products = Json::array();
  for (const auto& price : session.client->pricing().products) {
    Json item = price.toJson();
    item["formattedPrice"] = price.formattedPrice();
    products.push_back(std::move(item));
  }
  printJson(json::write(Json{{"products", products}}));
  return 0;
}

int checkoutCommand(const Args& args) {
  const auto name = expectPositionals(args, 1, "expected exactly one argument: the product (CREDIT_PACK_100, CREDIT_PACK_400 or CREDIT_PACK_1500)")[0];
  const auto product = fromRaw<CreditProduct>(name);
  if (!product) throw UsageError("unknown product \"" + name + "\" (CREDIT_PACK_100, CREDIT_PACK_400 or CREDIT_PACK_1500)");
  AccountSession session(args);
  printJson(json::write(Json{{"product", name}, {"url", session.client->checkout(*product)}}));
  return 0;
}

KELVARA_TOOL_COMMAND("cloud sign-in", "<email> [--code C] [--keychain-service NAME]", signInCommand);
KELVARA_TOOL_COMMAND("cloud account", "[--keychain-service NAME]", accountCommand);
KELVARA_TOOL_COMMAND("cloud devices", "[--keychain-service NAME]", devicesCommand);
KELVARA_TOOL_COMMAND("cloud remove-device", "<device-id> [--keychain-service NAME]", removeDeviceCommand);
KELVARA_TOOL_COMMAND("cloud sign-out-everywhere", "[--keychain-service NAME]", signOutEverywhereCommand);
KELVARA_TOOL_COMMAND("cloud delete-account", "--yes [--keychain-service NAME]", deleteAccountCommand);
KELVARA_TOOL_COMMAND("cloud transactions", "[--limit N] [--keychain-service NAME]", transactionsCommand);
KELVARA_TOOL_COMMAND("cloud pricing", "[--keychain-service NAME]", pricingCommand);
KELVARA_TOOL_COMMAND("cloud checkout", "<CREDIT_PACK_100|CREDIT_PACK_400|CREDIT_PACK_1500> [--keychain-service NAME]", checkoutCommand);

}  // namespace
}  // namespace kelvara::tool
