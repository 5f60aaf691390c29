/*
 * Runs queued jobs one at a time by handing a target executor a single drain step that works
 * through the deque. The state is shared between the queue object and the step, so a step that
 * starts after the queue is gone still finds valid memory and sees the cancellation. One mutex
 * guards the state and is released around each job, which lets a job call back into the queue.
 */
#include "Platform/Concurrency/SerialQueue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Platform/Concurrency/WorkerPool.h"

namespace kelvara::platform {

struct SerialQueue::State {
  Executor target;
  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  std::deque<Job> jobs;
  bool stepScheduled = false;  // a drain step is with the target
  bool cancelled = false;
  std::thread::id runningOn;   // the thread running a job, when one runs
  std::uint64_t queued = 0;    // jobs accepted so far
  std::uint64_t finished = 0;  // jobs run or dropped so far

  static void drain(const std::shared_ptr<State>& self) {
    std::unique_lock lock(self->mutex);
    // With 3 jobs queued now, this step runs at most 3; a job they add waits for the next step.
    std::size_t budget = self->jobs.size();
    while (budget-- > 0 && !self->cancelled && !self->jobs.empty()) {
      Job job = std::move(self->jobs.front());
      self->jobs.pop_front();
      self->runningOn = std::this_thread::get_id();
      lock.unlock();
      job();
      job = nullptr;  // its captures go while the job still counts as running
      lock.lock();
      self->runningOn = std::thread::id();
      ++self->finished;
      self->cv.notify_all();
    }
    const bool more = !self->cancelled && !self->jobs.empty();
    // Decided under the same lock as the emptiness check: a job queued afterwards either belongs
    // to the step handed over below or finds false and schedules its own.
    self->stepScheduled = more;
    lock.unlock();
    if (more) self->target([self] { drain(self); });
  }
};

SerialQueue::SerialQueue(Executor target) : state_(std::make_shared<State>()) {
  state_->target = target ? std::move(target) : WorkerPool::shared().executor();
}

SerialQueue::~SerialQueue() { cancel(); }

void SerialQueue::async(Job job) {
  std::unique_lock lock(state_->mutex);
  if (state_->cancelled) {
    lock.unlock();
    return;  // job is destroyed unrun
  }
  state_->jobs.push_back(std::move(job));
  ++state_->queued;
  if (state_->stepScheduled) return;
  state_->stepScheduled = true;
  lock.unlock();
  state_->target([self = state_] { State::drain(self); });
}

void SerialQueue::cancel() {
  std::deque<Job> dropped;
  {
    std::unique_lock lock(state_->mutex);
    state_->cancelled = true;
    dropped.swap(state_->jobs);
    // Dropped jobs count as finished, or waitUntilIdle() would never wake. With 5 accepted, 2 run,
    // 1 running and 2 dropped, this gives 4, and the running job brings it to 5.
    state_->finished += dropped.size();
    state_->cv.notify_all();
    const auto me = std::this_thread::get_id();
    state_->cv.wait(lock, [&] { return state_->runningOn == std::thread::id() || state_->runningOn == me; });
  }
  // dropped jobs are destroyed here, outside the lock
}

bool SerialQueue::isCancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

void SerialQueue::waitUntilIdle() const {
  std::unique_lock lock(state_->mutex);
  if (state_->runningOn == std::this_thread::get_id()) {
    throw std::logic_error("SerialQueue::waitUntilIdle called from one of the queue's own jobs");
  }
  // Jobs leave in queue order and the count only grows, so jobs queued after this point do not
  // lengthen the wait.
  const std::uint64_t target = state_->queued;
  state_->cv.wait(lock, [&] { return state_->finished >= target; });
}

bool SerialQueue::isCurrent() const {
  std::lock_guard lock(state_->mutex);
  return state_->runningOn == std::this_thread::get_id();
}

}  // namespace kelvara::platform
