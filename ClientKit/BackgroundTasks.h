#pragma once
// Short blocking jobs (a keyring call, one account request) started from a thread that must not
// block, typically the GUI thread, and owned so that none outlives its owner unnoticed.
//
// Contract
// - start(fn) runs fn on a task of its own (detached from the caller's cancellation) and
//   returns at once. fn must not throw; it delivers its result itself (e.g. a queued call to the
//   GUI thread).
// - The destructor cancels every task still running and waits for them at most
//   `shutdownLimit` in all; a task that has not ended by then goes on alone (cancelled) and is
//   released when it ends, so destroying the owner never waits forever.
// - Finished tasks are released on the next start() and by the destructor.
//
// Thread-safe.

#include <chrono>
#include <functional>
#include <list>
#include <mutex>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara {

class BackgroundTasks {
 public:
  explicit BackgroundTasks(std::chrono::milliseconds shutdownLimit = std::chrono::milliseconds(2000));
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  void start(std::function<void()> fn);

 private:
  std::chrono::milliseconds shutdownLimit_;
  std::mutex mutex_;
  std::list<platform::Task<void>> tasks_;
};

}  // namespace kelvara
