#pragma once
// A serial queue: jobs run one at a time, in the order they were queued, on the threads of a
// target executor (by default the shared worker pool; the GUI passes its event-loop executor).
//
// Contract
// - async(job) queues the job and returns at once; it never runs the job itself. Jobs never
//   overlap, and each job sees everything the jobs before it did. They may run on different
//   threads of the target one after another.
// - The queue hands the target one drain step at a time; a step runs the jobs that were queued
//   when it began (so a busy queue does not monopolise an event loop) and hands over the next
//   step when more are waiting.
// - cancel() drops the queued jobs (destroyed unrun), refuses later ones, and waits for the job
//   that is running, unless it is called from that very job. When it returns no job of the queue
//   runs any more (except the one calling it). The destructor cancels.
// - waitUntilIdle() blocks until every job queued before the call has run (or was dropped). It
//   throws std::logic_error when called from one of the queue's own jobs; called on the target's
//   only thread (the GUI thread with a GUI executor) it never returns.
// - Jobs must not throw (a throwing job ends the program).
//
// Thread-safe. Not movable: it is the identity the jobs are ordered by.

#include <memory>

#include "Platform/Concurrency/Executor.h"

namespace kelvara::platform {

class SerialQueue {
 public:
  /// Runs its jobs through `target`; an empty target means WorkerPool::shared().
  explicit SerialQueue(Executor target = {});
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(Job job);
  void cancel();
  bool isCancelled() const;
  void waitUntilIdle() const;
  /// True when called from one of this queue's jobs.
  bool isCurrent() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kelvara::platform
