#pragma once
// The commands' services: the application's one object graph (CoreContainer), with the device
// registration that --keychain-service selects. The tool does no launch work: it never repairs
// jobs behind the application's back (it cannot tell a stranded run from one another process is
// running), installs no speech model ahead of time and does not ask the keyring at start.

#include <memory>

#include "ClientKit/CoreContainer.h"
#include "tools/kelvara-tool/CloudOptions.h"

namespace kelvara::tool {

inline std::unique_ptr<CoreContainer> coreContainer(const Invocation& in) {
  CoreContainer::Options options;
  options.recoverInterruptedJobs = false;
  options.preinstallSpeechModels = false;
  options.checkStoredSession = false;
  options.deviceRegistration = deviceRegistration(in);
  return std::make_unique<CoreContainer>(std::move(options));
}

}  // namespace kelvara::tool
