// DeviceRegistration against the desktop's real Secret Service (gnome-keyring in the test
// session). Skips when run outside scripts/with-test-session.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/Log/Log.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara;
using platform::keychain::SecretServiceKeychain;

namespace {

// Checks that session tokens really reach the desktop keyring by writing them through
// DeviceRegistration and reading them back with a separate program, secret-tool. Each test works
// under a service name of its own, with a second name ending in ".legacy" for the older location,
// and both items are removed afterwards. New registration objects over the same store stand for a
// restarted app.
struct Lookup {
  bool found = false;
  std::string secret;
};

// What another keyring client sees: `secret-tool lookup service S account device_token`.
Lookup secretToolLookup(const std::string& service) {
  auto result =
      kelvara::testing::runProcess({"/usr/bin/secret-tool", "lookup", "service", service, "account", "device_token"});
  // secret-tool exits with 0 only when it found an item. A failed lookup therefore gives found =
  // false, whatever was printed.
  return {result.exitCode == 0, std::move(result.out)};
}

class SessionKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SecretServiceKeychain::isUsable())
      GTEST_SKIP() << "no Secret Service with an unlocked default keyring on the session bus; run under "
                      "scripts/with-test-session (./dev test does)";
    // The process number and the counter together keep names apart between parallel test processes
    // and between tests in one process.
    static int counter = 0;
    service = "com.kelvaraworks.test.session." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    file = kelvara::testing::makeTempDir("keyring") / "device.json";
  }
  void TearDown() override {
    // TearDown runs even after SetUp has skipped. The name is then still empty and there is
    // nothing to remove.
    if (service.empty()) return;
    auto keychain = platform::keychain::defaultKeychain();
    keychain->remove({service, "device_token"});
    // Removes the legacy item too, since a test may stop before it has been moved.
    keychain->remove({service + ".legacy", "device_token"});
  }
  KeychainSessionStore store() const {
    return {service, service + ".legacy", "device_token", false, platform::keychain::defaultKeychain()};
  }
  std::string service;
  std::filesystem::path file;
};

TEST_F(SessionKeyring, StoredTokenIsOneItemOtherClientsFindAndClearRemovesIt) {
  platform::LogCapture capture;
  DeviceRegistration registration(DeviceIDStore(file), store());
  ASSERT_TRUE(registration.storeSessionToken("first.token"));
  // Storing again replaces the first token, so the lookup below must find the second.
  ASSERT_TRUE(registration.storeSessionToken("second.token"));
  const auto seen = secretToolLookup(service);
  EXPECT_TRUE(seen.found);
  EXPECT_EQ(seen.secret, "second.token");

  // A new launch reads it from the keyring.
  EXPECT_TRUE(DeviceRegistration::hasStoredSession(store()));
  EXPECT_EQ(DeviceRegistration(DeviceIDStore(file), store()).sessionToken(), "second.token");

  registration.clearSessionToken();
  EXPECT_FALSE(secretToolLookup(service).found);
  EXPECT_EQ(DeviceRegistration(DeviceIDStore(file), store()).sessionToken(), std::nullopt);
  // Neither token may turn up anywhere in the captured log.
  EXPECT_FALSE(capture.anywhere("first.token"));
  EXPECT_FALSE(capture.anywhere("second.token"));
}

TEST_F(SessionKeyring, LegacyItemMovesToTheSessionService) {
  // save returns an optional error, so nullopt means that the item was stored.
  ASSERT_EQ(platform::keychain::defaultKeychain()->save({service + ".legacy", "device_token"}, "legacy.token"),
            std::nullopt);
  DeviceRegistration registration(DeviceIDStore(file), store());
  // Reading the token is what triggers the move: afterwards the new service holds it and the
  // legacy item is gone.
  EXPECT_EQ(registration.sessionToken(), "legacy.token");
  EXPECT_EQ(secretToolLookup(service).secret, "legacy.token");
  EXPECT_FALSE(secretToolLookup(service + ".legacy").found);
}

TEST_F(SessionKeyring, NamedServiceRegistrationUsesThatService) {
  DeviceRegistration registration(service);
  ASSERT_TRUE(registration.storeSessionToken("named.token"));
  EXPECT_EQ(secretToolLookup(service).secret, "named.token");
  registration.clearSessionToken();
  EXPECT_FALSE(secretToolLookup(service).found);
}

}  // namespace
