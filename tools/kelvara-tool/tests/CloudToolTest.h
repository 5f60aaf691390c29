#pragma once
// Shared set-up of the tool's cloud command tests: a stand-in server and a keychain service of
// the test's own, so parallel tests never share the keyring item.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "SharedModels/Identifiers.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"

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

  /// Stores a session for `email` in this test's keychain service and makes the test's own data
  /// folder; false when there is no keyring to store the session in.
  bool signInWithDataFolder(const std::string& email, const std::string& dataFolderName) {
    DeviceRegistration registration(service);
    if (!registration.storeSessionToken(server->issueToken(email, registration.deviceId()))) return false;
    data = testing::makeTempDir(dataFolderName);
    return true;
  }

  /// The set-up of a test that runs the tool over a signed-in data folder of its own, all named
  /// after `name` (keychain service, account, folder); skips when the stand-in or a keyring is
  /// missing.
  void startSignedInSession(const std::string& name) {
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    startStandin({}, "com.kelvaraworks.session." + name + "test");
    if (!signInWithDataFolder(name + "@example.com", name + "-data"))
      GTEST_SKIP() << "no keyring session (run under scripts/with-test-session)";
  }

  /// The tool run over the data folder, in dataEnvironment(configured).
  testing::ProcessResult runInData(std::vector<std::string> args, bool configured = true) const {
    return testing::runProcess(toolArguments(std::move(args)), dataEnvironment(configured));
  }

  /// The tool's command line with this test's keychain service.
  std::vector<std::string> toolArguments(std::vector<std::string> args) const {
    args.insert(args.begin(), KELVARA_TOOL_PATH);
    args.push_back("--keychain-service");
    args.push_back(service);
    return args;
  }

  /// The environment of a run over the data folder: the stand-in (none when not `configured`)
  /// and the fastest encoder preset for rendered clips.
  std::map<std::string, std::string> dataEnvironment(bool configured = true) const {
    return {{"KELVARA_CLOUD_BASE_URL", configured ? server->baseURL() : ""},
            {"XDG_DATA_HOME", data.string()},
            {"KELVARA_X264_PRESET", "ultrafast"}};
  }

  std::unique_ptr<standin::StandinProcess> server;
  std::string service;
  std::filesystem::path data;  ///< set by signInWithDataFolder
};

}  // namespace kelvara::tool
