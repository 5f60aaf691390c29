#pragma once
// Waiting for a task without waiting forever: the launch and shutdown paths of the container
// must not hang on a keyring or a worker that does not answer.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/TaskReaper.h"

namespace kelvara::detail {

/// The process's reaper for tasks given up on; never destroyed, so exit never waits for them.
platform::TaskReaper& abandonedTasks();

/// A flag a task's whenFinished() hook raises, with a bounded wait for it.
class FinishedSignal {
 public:
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    cv_.notify_all();
  }
  bool waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

/// Waits at most `limit` for the task; true when it ended. A task that did not is cancelled and
/// handed to abandonedTasks() (`task` is then empty).
template <class T>
bool finishWithin(platform::Task<T>& task, std::chrono::milliseconds limit) {
  if (!task.valid()) return true;
  auto signal = std::make_shared<FinishedSignal>();
  task.whenFinished([signal] { signal->raise(); });
  if (signal->waitFor(limit)) return true;
  abandonedTasks().adopt(std::move(task));
  task = platform::Task<T>();
  return false;
}

/// fn() on a task of its own, or none when it has not returned within `limit` (the task then
/// goes on alone, cancelled). fn's errors are rethrown.
template <class F>
auto valueWithin(F&& fn, std::chrono::milliseconds limit) -> std::optional<std::invoke_result_t<F>> {
  auto task = platform::spawnDetached(std::forward<F>(fn));
  if (!finishWithin(task, limit)) return std::nullopt;
  return task.value();
}

}  // namespace kelvara::detail
