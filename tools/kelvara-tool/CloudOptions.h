#pragma once
// What the cloud commands share: the --keychain-service option and the device identity and
// session it selects, and the refusals to run without a configured service or a session.

#include <memory>
#include <string>

#include "MLEngine/Cloud/CloudConfiguration.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "tools/kelvara-tool/Invocation.h"
#include "tools/kelvara-tool/Parameter.h"
#include "tools/kelvara-tool/ToolError.h"

namespace kelvara::tool {

inline Parameter keychainServiceOption() {
  return option("--keychain-service", nonEmptyText(), "NAME",
                "keep the session under this keychain service instead of the application's");
}

/// The application's device registration, or the one whose session lives under
/// --keychain-service.
inline std::shared_ptr<DeviceRegistration> deviceRegistration(const Invocation& in) {
  if (const auto service = in.find<std::string>("--keychain-service")) return std::make_shared<DeviceRegistration>(*service);
  return std::make_shared<DeviceRegistration>();
}

/// The configured base URL; throws ToolError when there is none (nothing is sent then).
inline std::string configuredBaseURL() {
  std::string baseURL = cloud::serviceBaseURL();
  if (!cloud::isConfiguredBaseURL(baseURL)) {
    throw ToolError("The cloud service is not configured (set KELVARA_CLOUD_BASE_URL to its https address).");
  }
  return baseURL;
}

/// The sign-in command as the user would type it for this invocation.
inline std::string signInCommandLine(const Invocation& in) {
  std::string command = "kelvara-tool cloud sign-in <address>";
  if (const auto service = in.find<std::string>("--keychain-service")) command += " --keychain-service " + *service;
  return command;
}

/// Throws ToolError when no session is stored (the keyring is asked, nothing is sent): the
/// commands whose passes need the cloud refuse before they import or transcribe anything, as
/// the application asks for a sign-in before it starts an analysis.
inline void requireSignedIn(const Invocation& in, const std::string& baseURL) {
  if (deviceRegistration(in)->sessionToken()) return;
  throw ToolError("Sign in first: " + signInCommandLine(in) + " (<address> is your e-mail address; the cloud service in use is " +
                  baseURL + ")");
}

}  // namespace kelvara::tool
