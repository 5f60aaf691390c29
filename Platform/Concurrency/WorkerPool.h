#pragma once
// A bounded pool of worker threads that runs short jobs in submission order.
//
// Contract
// - submit(job) queues the job and returns at once; jobs start in submission order on at most
//   maxThreads() threads at a time. Threads are started when work arrives and no thread is idle,
//   then kept (idle) until the pool is destroyed, so the pool never holds more than maxThreads().
// - Jobs run outside any task (isCancelled() is false unless the job installs a task context).
//   A job must not throw (like a std::thread function, a throwing job ends the program).
// - Meant for work that keeps processors busy (frame conversion, compositing, face requests) and
//   for short deliveries. A job that blocks for long (a network request, waiting for another
//   job of the same pool) holds a thread the others need; such work belongs in a Task.
// - WorkerPool::shared() is the process's pool, usableProcessorCount() threads (at least 2). It
//   is never destroyed; its threads are idle when no work is queued. Its threads run below
//   interactive work (lowerCurrentThreadPriority): they do the pipeline's bulk work, and the
//   window's threads come first.
// - Destruction runs every job already queued (also ones those jobs submit), then joins the
//   threads. It must not happen on one of the pool's own threads. submit() from another thread
//   once destruction has begun is a programming error.
//
// Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Executor.h"

namespace kelvara::platform {

class WorkerPool {
 public:
  enum class Priority { normal, background };

  /// A pool of at most maxThreads threads (0 counts as 1).
  explicit WorkerPool(std::size_t maxThreads, Priority priority = Priority::normal);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// The process's shared pool (see the header comment).
  static WorkerPool& shared();

  void submit(Job job);
  /// An executor that submits to this pool; it must not outlive the pool.
  Executor executor();

  std::size_t maxThreads() const { return maxThreads_; }
  /// Threads started so far (never more than maxThreads()).
  std::size_t threadCount() const;
  /// True when called from one of this pool's threads.
  bool isPoolThread() const;

 private:
  void work();

  const std::size_t maxThreads_;
  const Priority priority_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace kelvara::platform
