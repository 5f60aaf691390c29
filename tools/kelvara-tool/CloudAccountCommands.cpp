// Commands that call the cloud account service through the application's own client and
// account session, so they follow the application's session rules.
//
// The base URL is the application's (KELVARA_CLOUD_BASE_URL overrides it); the device identity
// and session are the application's own, or the session kept under --keychain-service NAME.
// As in the application, signing out everywhere and deleting the account also remove the
// session stored on this computer, and a session the service refuses (HTTP 401) is signed out
// here too, while it is still the one stored. The checkout page's address is printed, never
// opened.

#include <iostream>
#include <memory>
#include <string>

#include "ClientKit/AccountSession.h"
#include "MLEngine/Account/AccountServiceClient.h"
#include "tools/kelvara-tool/CloudOptions.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

using platform::Json;

class CloudAccount {
 public:
  explicit CloudAccount(const Invocation& in) : in_(in) {
    const std::string baseURL = configuredBaseURL();
    auto registration = deviceRegistration(in);
    AccountSession::Options options;
    // The token the first request carries anyway (kept in memory after this read): whether a
    // refusal ends a session is told by the flag turning off.
    options.signedIn = registration->sessionToken().has_value();
    session_ = std::make_unique<AccountSession>(std::make_shared<AccountServiceClient>(baseURL, registration),
                                                registration, std::move(options));
  }

  AccountSession& session() { return *session_; }

  /// call(client) under the session's 401 rule; a refusal is told in plain words.
  template <class Call>
  auto operator()(Call call) {
    try {
      return session_->withSession(call);
    } catch (const AccountServiceError& error) {
      if (!AccountSession::isUnauthorized(error)) throw;
      if (session_->isSignedIn()) {
        throw ToolError(
            "The account service refused the session this command used, but a newer session is stored on this "
            "computer. Run the command again.");
      }
      throw ToolError(
          "The account service has ended this session (it was signed out everywhere, this computer was removed from "
          "the account, or the session expired), so this computer is signed out now. Sign in again: " +
          signInCommandLine(in_));
    }
  }

 private:
  const Invocation& in_;
  std::unique_ptr<AccountSession> session_;
};

// The parameters of a command, followed by the option every account command takes.
std::vector<Parameter> withKeychain(std::vector<Parameter> parameters) {
  parameters.push_back(keychainServiceOption());
  return parameters;
}

int signInCommand(const Invocation& in) {
  const auto& email = in.get<std::string>("email");
  CloudAccount account(in);
  account.session().accountService()->requestCode(email);
  std::string code;
  if (const auto given = in.find<std::string>("--code")) {
    code = *given;
  } else {
    std::cerr << "A sign-in code was sent to that address. Code: " << std::flush;
    if (!std::getline(std::cin, code)) throw ToolError("No sign-in code was entered.");
  }
  const AccountSession::SignIn signIn = account.session().verify(email, code);
  // A session the keyring refused serves from memory only, which ends with this process: the
  // next command would not be signed in, so this one must not say it is.
  if (!signIn.sessionKept) {
    throw ToolError(
        "The code was accepted, but the keyring could not keep the session (no Secret Service, or the keyring is "
        "locked), so you are not signed in on this computer.");
  }
  printJson({{"signedIn", true}, {"snapshot", signIn.snapshot.toJson()}});
  return 0;
}

int accountCommand(const Invocation& in) {
  CloudAccount account(in);
  printJson(account([](AccountServiceClient& client) { return client.account(); }).toJson());
  return 0;
}

int devicesCommand(const Invocation& in) {
  CloudAccount account(in);
  Json devices = Json::array();
  for (const auto& d : account([](AccountServiceClient& client) { return client.devices(); })) {
    devices.push_back({{"deviceId", d.deviceId},
                       {"firstSeen", isoDate(d.firstSeen)},
                       {"lastSeen", isoDate(d.lastSeen)},
                       {"isCurrent", d.isCurrent}});
  }
  printJson({{"devices", devices}});
  return 0;
}

int removeDeviceCommand(const Invocation& in) {
  const auto& id = in.get<std::string>("device-id");
  CloudAccount account(in);
  account([&id](AccountServiceClient& client) { client.removeDevice(id); });
  printJson({{"removed", id}});
  return 0;
}

int signOutEverywhereCommand(const Invocation& in) {
  CloudAccount account(in);
  account([](AccountServiceClient& client) { client.signOutAll(); });
  account.session().signOut();
  printJson({{"signedOutEverywhere", true}});
  return 0;
}

int deleteAccountCommand(const Invocation& in) {
  if (!in.has("--yes")) throw UsageError("this deletes the account and every credit on it; run again with --yes to confirm");
  CloudAccount account(in);
  account([](AccountServiceClient& client) { client.deleteAccount(); });
  account.session().signOut();
  printJson({{"accountDeleted", true}});
  return 0;
}

int transactionsCommand(const Invocation& in) {
  CloudAccount account(in);
  const std::int64_t limit = in.get<std::int64_t>("--limit");
  Json transactions = Json::array();
  for (const auto& t : account([limit](AccountServiceClient& client) { return client.transactions(limit); })) {
    transactions.push_back(
        {{"id", t.id}, {"delta", t.delta}, {"reason", platform::json::from(t.reason)}, {"createdAt", isoDate(t.createdAt)}});
  }
  printJson({{"transactions", transactions}});
  return 0;
}

int pricingCommand(const Invocation& in) {
  CloudAccount account(in);
  Json products = Json::array();
  for (const auto& price : account([](AccountServiceClient& client) { return client.pricing(); }).products) {
    Json item = price.toJson();
    item["formattedPrice"] = price.formattedPrice();
    products.push_back(std::move(item));
  }
  printJson({{"products", products}});
  return 0;
}

int checkoutCommand(const Invocation& in) {
  const auto product = in.get<CreditProduct>("product");
  CloudAccount account(in);
  const std::string url = account([product](AccountServiceClient& client) { return client.checkout(product); });
  printJson({{"product", toRaw(product)}, {"url", url}});
  return 0;
}

KELVARA_TOOL_COMMAND({
    .name = "cloud sign-in",
    .summary = "Sign in: request a code for the address, then verify it and keep the session in the keyring "
               "(fails when the keyring cannot keep it)",
    .parameters = withKeychain({argument("email", "the account's e-mail address"),
                                option("--code", text(), "CODE", "the code from the e-mail; without it, read from stdin")}),
    .output = R"({"signedIn": true, "snapshot": {"balance": N}})",
    .run = signInCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud account",
    .summary = "The signed-in account's credit balance (a session the service ended is signed out here)",
    .parameters = withKeychain({}),
    .output = R"({"balance": N})",
    .run = accountCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud devices",
    .summary = "The computers registered to the account",
    .parameters = withKeychain({}),
    .output = R"({"devices": [{"deviceId", "firstSeen", "lastSeen", "isCurrent"}, …]})",
    .run = devicesCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud remove-device",
    .summary = "Remove a computer from the account, ending its session",
    .parameters = withKeychain({argument("device-id", "the computer's device identifier (see cloud devices)", uuid())}),
    .output = R"({"removed": DEVICE-ID})",
    .run = removeDeviceCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud sign-out-everywhere",
    .summary = "End the account's sessions on every computer, this one included",
    .parameters = withKeychain({}),
    .output = R"({"signedOutEverywhere": true})",
    .run = signOutEverywhereCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud delete-account",
    .summary = "Delete the account and every credit on it",
    .parameters = withKeychain({flag("--yes", "confirm the deletion; without it nothing is done")}),
    .output = R"({"accountDeleted": true})",
    .run = deleteAccountCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud transactions",
    .summary = "The latest changes of the credit balance",
    .parameters = withKeychain({option("--limit", integer(1), "N", "how many at most").byDefault("50")}),
    .output = R"({"transactions": [{"id", "delta", "reason", "createdAt"}, …]})",
    .run = transactionsCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud pricing",
    .summary = "The credit packs on sale and their prices",
    .parameters = withKeychain({}),
    .output = R"({"products": [{"product", "credits", "unit_amount", "currency", "formattedPrice"}, …]})",
    .run = pricingCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud checkout",
    .summary = "Start buying a credit pack and print the checkout page's address",
    .parameters = withKeychain({argument("product", "the credit pack", choice<CreditProduct>())}),
    .output = R"({"product": PRODUCT, "url": checkout page})",
    .run = checkoutCommand,
});

}  // namespace
}  // namespace kelvara::tool
