#pragma once
// A cloud stand-in on 127.0.0.1 and the real account client talking to it, with the session
// kept in the real keyring under the application's own item (tests of one session take turns
// on it, see CMakeLists.txt). The device file lives in the test's scratch folder.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ClientKit/AccountSession.h"
#include "MLEngine/Account/AccountServiceClient.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {

class CloudTestAccount {
 public:
  static constexpr const char* kEmail = "reader@example.com";
  static constexpr const char* kDevice = "0F8FAD5B-D9CB-469F-A165-70867728950E";

  explicit CloudTestAccount(std::vector<std::string> standinArguments = {},
                            AccountServiceClient::Timing timing = shortTiming())
      : server(std::move(standinArguments)) {
    sessionStore = KeychainSessionStore::application();
    sessionStore.deleteToken(sessionStore.service);
    sessionStore.deleteToken(sessionStore.legacyService);
    const auto deviceFile = makeTempDir("device") / "device.json";
    DeviceIDStore ids(deviceFile);
    ids.save(kDevice);
    registration = std::make_shared<DeviceRegistration>(ids, sessionStore);
    client = std::make_shared<AccountServiceClient>(server.baseURL(), registration, timing);
    session = std::make_shared<AccountSession>(client, registration);
  }
  ~CloudTestAccount() {
    sessionStore.deleteToken(sessionStore.service);
    sessionStore.deleteToken(sessionStore.legacyService);
  }

  static AccountServiceClient::Timing shortTiming() {
    AccountServiceClient::Timing t;
    t.requestCode = std::chrono::milliseconds(1500);
    t.other = std::chrono::milliseconds(1500);
    return t;
  }

  /// Stores a valid session for kEmail, as after an earlier sign-in.
  void signIn() { ASSERT_TRUE(registration->storeSessionToken(server.issueToken(kEmail, kDevice))); }

  std::size_t requestCount(const std::string& path) const { return server.requests(path).size(); }

  standin::StandinProcess server;
  KeychainSessionStore sessionStore;
  std::shared_ptr<DeviceRegistration> registration;
  std::shared_ptr<AccountServiceClient> client;
  std::shared_ptr<AccountSession> session;
};

#define KELVARA_REQUIRE_STANDIN()                                                      \
  do {                                                                                 \
    if (!::kelvara::standin::StandinProcess::available())                              \
      GTEST_SKIP() << "kelvara-cloud-standin is not built (tools/cloud-standin)";      \
  } while (0)

}  // namespace kelvara::testing
