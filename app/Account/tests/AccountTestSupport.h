#pragma once
// Helpers shared by the account tests: the desktop keyring seen from outside (secret-tool),
// and waiting on the event loop.

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <optional>
#include <string>

#include "Platform/Keychain/SecretServiceKeychain.h"
#include "tests/support/Subprocess.h"

#include "tests/support/qt/EventLoopWait.h"

namespace kelvara::testing {

/// The secret stored under (service, account) as secret-tool reads it; absent when none.
inline std::optional<std::string> secretToolLookup(const std::string& service, const std::string& account) {
  const auto result = runProcess({"/usr/bin/secret-tool", "lookup", "service", service, "account", account});
  if (result.exitCode != 0) return std::nullopt;
  return result.out;
}

#define KELVARA_REQUIRE_KEYRING()                                                                      \
  do {                                                                                                 \
    if (!::kelvara::platform::keychain::SecretServiceKeychain::isUsable())                             \
      GTEST_SKIP() << "no unlocked keyring on the session bus (run under scripts/with-test-session)"; \
  } while (0)

}  // namespace kelvara::testing
