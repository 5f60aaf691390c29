#pragma once
// The services a library model takes, over a scratch library (no orchestrator: the library
// never drives a run).

#include "app/Shell/ServiceHandles.h"
#include "tests/support/ScratchLibrary.h"

namespace kelvara::testing {

inline ServiceHandles libraryServices(const ScratchLibrary& lib) {
  ServiceHandles s;
  s.database = lib.database;
  s.jobStore = lib.jobStore;
  s.artifactStore = lib.artifacts;
  return s;
}

}  // namespace kelvara::testing
