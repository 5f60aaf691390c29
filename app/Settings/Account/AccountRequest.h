#pragma once
// Runs one blocking account-service call off the GUI thread and hands its outcome back on it.
//
//   runAccountRequest<std::vector<AccountDevice>>([client] { return client->devices(); },
//       [self = QPointer(this)](auto result) { if (self) … });
//
// Contract
// - `work` runs on the application's workers (AppWorkers, never the GUI thread); several
//   requests may run at once. Whatever it throws is captured, never lost.
// - `done` then runs on the GUI thread, exactly once, unless the application is quitting. It
//   must guard its own writes to objects that may have died meanwhile (QPointer): the models
//   that call this have not moved to a BackgroundWork of their own yet, which would drop the
//   result for them.

#include <functional>
#include <memory>
#include <utility>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara {

namespace detail {
/// Queues a job on the application's workers; the function it returns runs on the GUI thread.
void submitAccountRequest(std::function<std::function<void()>()> job);
}  // namespace detail

template <class T>
void runAccountRequest(std::function<T()> work, std::function<void(platform::Result<T>)> done) {
  detail::submitAccountRequest([work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
    auto result = std::make_shared<platform::Result<T>>(platform::capture(work));
    return [done = std::move(done), result] { done(std::move(*result)); };
  });
}

}  // namespace kelvara
