/*
 * Queues a job on the application's workers, throwing std::logic_error when there are none so that
 * the request cannot vanish silently.
 */
#include "app/Settings/Account/AccountRequest.h"

#include <stdexcept>

#include "app/Foundation/BackgroundWork.h"

namespace kelvara::detail {

void submitAccountRequest(std::function<std::function<void()>()> job) {
  AppWorkers* workers = AppWorkers::current();
  if (!workers) throw std::logic_error("runAccountRequest: no AppWorkers in this process");
  workers->submit(std::move(job));
}

}  // namespace kelvara::detail
