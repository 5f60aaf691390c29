#include "app/Settings/Account/AccountRequest.h"

#include "Platform/Concurrency/WorkerPool.h"

namespace kelvara::detail {

void submitAccountRequest(std::function<void()> job) {
  // Never destroyed, so quitting never waits for a request in flight. Four threads: the tabs
  // start at most a handful of calls at once (a load, a removal, a checkout or two).
  static platform::WorkerPool* const pool = new platform::WorkerPool(4);
  pool->submit(std::move(job));
}

}  // namespace kelvara::detail
