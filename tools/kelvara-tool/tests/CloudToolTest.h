#pragma once
// Shared set-up of the tool's cloud command tests: a stand-in server and a keychain service of
// the test's own, so parallel tests never share the keyring item.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "SharedModels/Identifiers.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/Subprocess.h"

namespace kelvara::tool {

class CloudToolTest : public ::testing::Test {
 protected:
  /// Starts the stand-in with `args` and names the keychain service "<servicePrefix>.<uuid>".
  void startStandin(std::vector<std::string> args, const std::string& servicePrefix) {
    server = std::make_unique<standin::StandinProcess>(std::move(args));
    service = servicePrefix + "." + Uuid::random().uuidString();
  }

  void TearDown() override {
    if (!service.empty()) DeviceRegistration(service).clearSessionToken();
  }

  /// Runs the tool with this test's keychain service; `configured` points it at the stand-in.
  testing::ProcessResult tool(std::vector<std::string> args, bool configured = true) const {
    args.insert(args.begin(), KELVARA_TOOL_PATH);
    args.push_back("--keychain-service");
    args.push_back(service);
    std::map<std::string, std::string> env;
    env["KELVARA_CLOUD_BASE_URL"] = configured ? server->baseURL() : "";
    return testing::runProcess(args, env);
  }

  std::unique_ptr<standin::StandinProcess> server;
  std::string service;
};

}  // namespace kelvara::tool
