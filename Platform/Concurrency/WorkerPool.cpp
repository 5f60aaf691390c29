#include "Platform/Concurrency/WorkerPool.h"

#include <pthread.h>

#include <algorithm>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara::platform {

WorkerPool::WorkerPool(std::size_t maxThreads, Priority priority)
    : maxThreads_(std::max<std::size_t>(1, maxThreads)), priority_(priority) {}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Queued jobs still run: make sure one thread exists to run them.
    if (threads_.empty() && !jobs_.empty()) threads_.emplace_back([this] { work(); });
  }
  cv_.notify_all();
  // The threads leave once the queue is empty; none is started any more, so the list is stable.
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

WorkerPool& WorkerPool::shared() {
  // Never destroyed: jobs may be queued by static destructors, and threads blocked in an idle
  // wait at exit cost nothing.
  static WorkerPool* const pool = new WorkerPool(std::max(2u, usableProcessorCount()), Priority::background);
  return *pool;
}

void WorkerPool::submit(Job job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  // Each idle thread takes one queued job; start another thread only for jobs nobody will take.
  if (jobs_.size() > idle_ && threads_.size() < maxThreads_ && !stopping_) {
    threads_.emplace_back([this] { work(); });
    return;
  }
  lock.unlock();
  cv_.notify_one();
}

Executor WorkerPool::executor() {
  return [this](Job job) { submit(std::move(job)); };
}

std::size_t WorkerPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

bool WorkerPool::isPoolThread() const {
  std::lock_guard lock(mutex_);
  return std::any_of(threads_.begin(), threads_.end(),
                     [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
}

void WorkerPool::work() {
  pthread_setname_np(pthread_self(), "kelvara-pool");
  if (priority_ == Priority::background) lowerCurrentThreadPriority();
  std::unique_lock lock(mutex_);
  for (;;) {
    while (jobs_.empty() && !stopping_) {
      ++idle_;
      cv_.wait(lock);
      --idle_;
    }
    if (jobs_.empty()) return;  // stopping and drained
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // its captures go before the thread counts as idle again
    lock.lock();
  }
}

}  // namespace kelvara::platform
