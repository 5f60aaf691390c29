/*
 * Holds adopted tasks under numeric ids until they end, then destroys them, which joins their
 * threads. An entry is taken out of the map either by a pool job after its task finishes or by
 * waitForAll(); whichever gets the lock first destroys it.
 */
#include "Platform/Concurrency/TaskReaper.h"

#include <vector>

#include "Platform/Concurrency/WorkerPool.h"

namespace kelvara::platform {

TaskReaper::TaskReaper() : state_(std::make_shared<State>()) {}

TaskReaper::~TaskReaper() { waitForAll(); }

std::uint64_t TaskReaper::keep(std::unique_ptr<Entry> entry) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t id = ++state_->nextId;
  state_->entries.emplace(id, std::move(entry));
  return id;
}

void TaskReaper::release(const std::weak_ptr<State>& weak, std::uint64_t id) {
  auto state = weak.lock();
  // The reaper may already be gone when a task's callback arrives; its destructor has then dealt
  // with the entry.
  if (!state) return;
  WorkerPool::shared().submit([state, id] {
    std::unique_ptr<Entry> entry;
    {
      std::lock_guard lock(state->mutex);
      auto it = state->entries.find(id);
      if (it == state->entries.end()) return;  // already taken by waitForAll
      entry = std::move(it->second);
      state->entries.erase(it);
      // Raised under the lock that removes the entry, so pending() and waitForAll() never miss a
      // task between the two.
      ++state->releasing;
    }
    destroy(*state, std::move(entry));
  });
}

void TaskReaper::destroy(State& state, std::unique_ptr<Entry> entry) {
  entry.reset();  // the Task's destructor joins its (ended) thread
  {
    std::lock_guard lock(state.mutex);
    --state.releasing;
  }
  state.cv.notify_all();
}

std::size_t TaskReaper::pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->entries.size() + state_->releasing;
}

void TaskReaper::waitForAll() {
  for (;;) {
    std::vector<std::unique_ptr<Entry>> entries;
    {
      std::unique_lock lock(state_->mutex);
      if (state_->entries.empty()) {
        state_->cv.wait(lock, [&] { return state_->releasing == 0; });
        // The wait gives up the lock, so another thread may have adopted a task meanwhile; if so,
        // go round again.
        if (state_->entries.empty()) return;
        continue;
      }
      for (auto& [id, entry] : state_->entries) entries.push_back(std::move(entry));
      state_->releasing += entries.size();
      state_->entries.clear();
    }
    for (auto& entry : entries) destroy(*state_, std::move(entry));
  }
}

}  // namespace kelvara::platform
