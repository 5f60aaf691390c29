#pragma once
// A signed-in device against a fresh cloud stand-in, for tests that reach the language-model
// service through the real client. The session lives in an in-memory keychain (the desktop
// keyring has tests of its own) and the device file in the test's scratch folder.

#include <memory>
#include <string>
#include <vector>

#include "ClientKit/CoreContainer.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/LLMServiceClient.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "SharedModels/Identifiers.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {

struct CloudSession {
  static constexpr const char* email = "analyst@example.com";

  standin::StandinProcess server;
  std::shared_ptr<DeviceRegistration> registration = std::make_shared<DeviceRegistration>(
      DeviceIDStore(makeTempDir("device") / "device.json"),
      KeychainSessionStore{"com.kelvaraworks.session", "com.kelvaraworks.device", "device_token", false,
                           std::make_shared<platform::keychain::InMemoryKeychain>()});

  explicit CloudSession(std::vector<std::string> arguments = {}) : server(std::move(arguments)) {
    registration->storeSessionToken(server.issueToken(email, registration->deviceId()));
  }
  CloudSession(const CloudSession&) = delete;
  CloudSession& operator=(const CloudSession&) = delete;

  std::shared_ptr<LLMServiceClient> client() const {
    return std::make_shared<LLMServiceClient>(server.baseURL(), registration);
  }
};

/// The application's object graph for a test that drives the analysis core: over the test's
/// data folder and base URL, with this device registration, and without the launch work.
inline CoreContainer::Options coreOptions(std::shared_ptr<DeviceRegistration> registration) {
  CoreContainer::Options options;
  options.recoverInterruptedJobs = false;
  options.preinstallSpeechModels = false;
  options.checkStoredSession = false;
  options.deviceRegistration = std::move(registration);
  return options;
}

}  // namespace kelvara::testing
