#pragma once
// Runs one blocking account-service call off the GUI thread and hands its outcome back on it.
//
//   runAccountRequest<std::vector<AccountDevice>>([client] { return client->devices(); },
//       [self = QPointer(this)](auto result) { if (self) … });
//
// Contract
// - `work` runs on one of a few threads kept for account requests (never the GUI thread);
//   several requests may run at once. Whatever it throws is captured, never lost.
// - `done` then runs on the GUI thread (the application object's thread), through its event
//   loop, exactly once — unless the application object is gone by then, in which case it is
//   dropped. `done` must guard its own writes to objects that may have died meanwhile (QPointer).
// - Nothing waits for a request at shutdown: the threads are never joined, and every account
//   call ends on its own time-out.

#include <functional>
#include <utility>

#include "Platform/Concurrency/Concurrency.h"
#include "app/Shell/BackgroundWork.h"

namespace kelvara {

namespace detail {
/// Queues a job on the account request threads.
void submitAccountRequest(std::function<void()> job);
}  // namespace detail

template <class T>
void runAccountRequest(std::function<T()> work, std::function<void(platform::Result<T>)> done) {
  detail::submitAccountRequest([work = std::move(work), done = std::move(done)]() mutable {
    deliverOnGuiThread([done = std::move(done), result = platform::capture(work)]() mutable { done(std::move(result)); });
  });
}

}  // namespace kelvara
