#pragma once
// A signed-in device against a fresh cloud stand-in, for tests that reach the language-model
// service through the real client. The session token is kept under a keychain service of the
// test's own (the desktop keyring when one runs, else only in memory) and removed afterwards.

#include <memory>
#include <string>
#include <vector>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/LLMServiceClient.h"
#include "SharedModels/Identifiers.h"
#include "tests/support/StandinProcess.h"

namespace kelvara::testing {

struct CloudSession {
  static constexpr const char* email = "analyst@example.com";

  standin::StandinProcess server;
  std::string keychainService = "com.kelvaraworks.test.passes." + Uuid::random().uuidString();
  std::shared_ptr<DeviceRegistration> registration = std::make_shared<DeviceRegistration>(keychainService);

  explicit CloudSession(std::vector<std::string> arguments = {}) : server(std::move(arguments)) {
    registration->storeSessionToken(server.issueToken(email, registration->deviceId()));
  }
  ~CloudSession() { registration->clearSessionToken(); }
  CloudSession(const CloudSession&) = delete;
  CloudSession& operator=(const CloudSession&) = delete;

  std::shared_ptr<LLMServiceClient> client() const {
    return std::make_shared<LLMServiceClient>(server.baseURL(), registration);
  }
};

}  // namespace kelvara::testing
