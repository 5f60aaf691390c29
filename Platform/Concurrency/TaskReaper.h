#pragma once
// Owns tasks that were cancelled and are no longer waited for: "cancel the previous run, don't
// wait for it".
//
// Contract
// - adopt(task) cancels the task, takes it over and returns at once. The task goes on until its
//   own work notices the cancellation; its result (value or error) is discarded.
// - A task that ends is released (its thread joined) shortly after, on a worker-pool thread, so a
//   long-lived reaper holds only the tasks that are still running.
// - waitForAll() and the destructor wait, not cancellably, until every adopted task has ended
//   and its thread has been joined. They must not be called from an adopted task.
// - pending() counts the adopted tasks not yet released.
//
// Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara::platform {

class TaskReaper {
 public:
  TaskReaper();
  ~TaskReaper();
  TaskReaper(const TaskReaper&) = delete;
  TaskReaper& operator=(const TaskReaper&) = delete;

  template <class T>
  void adopt(Task<T> task) {
    if (!task.valid()) return;
    task.cancel();
    auto holder = std::make_unique<Holder<T>>(std::move(task));
    const Task<T>& adopted = holder->task;
    const std::uint64_t id = keep(std::move(holder));
    adopted.whenFinished([state = std::weak_ptr<State>(state_), id] { release(state, id); });
  }

  std::size_t pending() const;
  void waitForAll();

 private:
  struct Entry {
    virtual ~Entry() = default;
  };
  template <class T>
  struct Holder : Entry {
    explicit Holder(Task<T> t) : task(std::move(t)) {}
    Task<T> task;
  };
  struct State {
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::map<std::uint64_t, std::unique_ptr<Entry>> entries;
    std::uint64_t nextId = 0;
    std::size_t releasing = 0;  // taken out of entries, thread being joined
  };

  std::uint64_t keep(std::unique_ptr<Entry> entry);
  // Called when a task has ended: joins it on a pool thread (never on the task's own thread).
  static void release(const std::weak_ptr<State>& state, std::uint64_t id);
  static void destroy(State& state, std::unique_ptr<Entry> entry);

  std::shared_ptr<State> state_;
};

}  // namespace kelvara::platform
