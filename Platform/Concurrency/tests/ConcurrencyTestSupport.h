#pragma once
// Helpers of the concurrency tests: bounded waits, the process's thread count and a stand-in for
// a GUI event loop.

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "Platform/Concurrency/Executor.h"

namespace kelvara::platform::testing {

using namespace std::chrono_literals;

// Waits (bounded) for a condition another thread makes true; false instead of hanging.
template <class Pred>
bool eventually(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Threads of this process, as the kernel lists them.
inline std::size_t processThreadCount() {
  std::size_t n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_name[0] != '.') ++n;
    }
    ::closedir(dir);
  }
  return n;
}

// The process's virtual memory (VmSize), in bytes. A thread that ended but was never joined
// leaves the task list yet keeps its stack mapped, so this is what shows unjoined threads.
inline std::size_t processVirtualMemoryBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::size_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmSize: %zu kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb * 1024;
}

// Keeps the highest value stored into it.
class Peak {
 public:
  void see(int v) {
    int seen = peak_.load();
    while (v > seen && !peak_.compare_exchange_weak(seen, v)) {
    }
  }
  int get() const { return peak_.load(); }

 private:
  std::atomic<int> peak_{0};
};

// One thread running posted jobs in order, like a GUI event loop.
class EventLoop {
 public:
  EventLoop() : thread_([this] { run(); }) {}
  ~EventLoop() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Executor executor() {
    return [this](Job job) {
      {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++posted_;
        if (jobs_.size() > maxQueued_) maxQueued_ = jobs_.size();
      }
      cv_.notify_all();
    };
  }
  std::thread::id id() const { return thread_.get_id(); }
  std::size_t posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  std::size_t maxQueued() const {
    std::lock_guard lock(mutex_);
    return maxQueued_;
  }
  // Runs a job on the loop and waits for it (all jobs posted before it have run by then).
  template <class F>
  void sync(F fn) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    executor()([&] {
      fn();
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::size_t posted_ = 0;
  std::size_t maxQueued_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace kelvara::platform::testing
