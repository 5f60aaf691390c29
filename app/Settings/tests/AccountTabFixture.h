#pragma once
// A signed-in account tab over real parts: the cloud stand-in on 127.0.0.1, the real account
// client, and a DeviceRegistration whose session token lives in the test session's keyring.
// The container's two session hooks are played as the container does them: the local sign-out
// clears the stored token and then (a turn of the event loop later) turns the flag off; the
// re-check sets the flag from the stored token.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "MLEngine/Account/AccountServiceClient.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "Platform/Http/Http.h"
#include "Platform/Json/Json.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/PricingState.h"
#include "app/Settings/Account/AccountTabServices.h"
#include "app/Settings/Account/AccountTabWiring.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/qt/EventLoopWait.h"

namespace kelvara::testing {


class AccountTabFixture : public ::testing::Test {
 protected:
  static constexpr const char* kEmail = "ada@example.com";

  void SetUp() override {
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin not built";
    standin_ = std::make_unique<standin::StandinProcess>();
    registration_ = std::make_shared<DeviceRegistration>(keychainService());
    registration_->clearSessionToken();
    token_ = standin_->issueToken(kEmail, registration_->deviceId());
    ASSERT_TRUE(registration_->storeSessionToken(token_)) << "the test session has no keyring";
    AccountServiceClient::Timing timing;
    timing.other = std::chrono::milliseconds(3000);
    client_ = std::make_shared<AccountServiceClient>(standin_->baseURL(), registration_, timing);
    services_ = std::make_unique<AccountTabServices>(client_, hooks());
    services_->setSignedIn(true);
  }

  void TearDown() override {
    if (registration_) registration_->clearSessionToken();
  }

  virtual AccountTabServices::Hooks hooks() {
    AccountTabServices::Hooks h;
    h.signOut = [this] {
      ++signOutCalls_;
      registration_->clearSessionToken();
      QTimer::singleShot(0, services_.get(), [s = services_.get()] { s->setSignedIn(false); });
    };
    h.refreshSignInState = [this] {
      ++refreshCalls_;
      services_->setSignedIn(registration_->sessionToken().has_value());
    };
    return h;
  }

  std::string keychainService() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("com.kelvaraworks.tests.accounttab.") + info->name();
  }

  /// Signs another computer in on the same account: the service registers a device on its
  /// first account request. Returns that device's identifier.
  std::string signInOtherComputer(const std::string& deviceId) {
    const std::string token = standin_->issueToken(kEmail, deviceId);
    platform::http::Request r;
    r.method = "GET";
    r.url = standin_->baseURL() + "v1/account";
    r.headers.add("X-Device-ID", deviceId);
    r.headers.add("X-App-Version", "1.0.0");
    r.headers.add("Authorization", "Bearer " + token);
    r.requestTimeout = std::chrono::seconds(5);
    EXPECT_EQ(platform::http::send(r).status, 200);
    return deviceId;
  }

  /// The credits tab's services over the real account state and prices (the state in a keyring of
  /// its own, the clock fixed), signed in.
  void useAccountStateServices() {
    entitlement_ = std::make_unique<EntitlementState>(std::make_shared<platform::keychain::InMemoryKeychain>(),
                                                      [] { return 1.8e9; });
    pricing_ = std::make_unique<PricingState>(client_);
    services_.reset(makeAccountTabServices(client_, *entitlement_, *pricing_, hooks()));
    services_->setSignedIn(true);
  }

  /// Requests the stand-in received under one path.
  std::size_t requestCount(const std::string& path) const { return standin_->requests(path).size(); }
  /// Requests the stand-in received under any "v1/" path.
  std::size_t serviceRequestCount() const {
    std::size_t n = 0;
    for (const auto& r : standin_->requests()) {
      if (r.at("path").get<std::string>().rfind("v1/", 0) == 0) ++n;
    }
    return n;
  }

  std::unique_ptr<standin::StandinProcess> standin_;
  std::shared_ptr<DeviceRegistration> registration_;
  std::string token_;
  std::shared_ptr<AccountServiceClient> client_;
  // The state outlives the services that follow it.
  std::unique_ptr<EntitlementState> entitlement_;
  std::unique_ptr<PricingState> pricing_;
  std::unique_ptr<AccountTabServices> services_;
  std::atomic<int> signOutCalls_{0};
  std::atomic<int> refreshCalls_{0};
};

}  // namespace kelvara::testing
