/*
 * Runs each job on a detached task kept in a mutex-guarded list, which start() prunes and the
 * destructor empties, cancels and waits on.
 */
#include "ClientKit/BackgroundTasks.h"

#include "ClientKit/internal/BoundedWait.h"

namespace kelvara {

BackgroundTasks::BackgroundTasks(std::chrono::milliseconds shutdownLimit) : shutdownLimit_(shutdownLimit) {}

BackgroundTasks::~BackgroundTasks() {
  std::list<platform::Task<void>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task.cancel();
  // One deadline for all tasks: with 2000 ms, a first wait of 1500 leaves 500 for the rest.
  const auto deadline = std::chrono::steady_clock::now() + shutdownLimit_;
  for (auto& task : tasks) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    detail::finishWithin(task, std::max(left, std::chrono::milliseconds(0)));
  }
}

void BackgroundTasks::start(std::function<void()> fn) {
  // Declared before the lock, so finished tasks are destroyed after the mutex is released.
  std::list<platform::Task<void>> finished;
  std::lock_guard lock(mutex_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    // Taken first, because splice moves the node into the other list.
    auto next = std::next(it);
    if (it->isFinished()) finished.splice(finished.end(), tasks_, it);
    it = next;
  }
  tasks_.push_back(platform::spawnDetached(std::move(fn)));
}

}  // namespace kelvara
