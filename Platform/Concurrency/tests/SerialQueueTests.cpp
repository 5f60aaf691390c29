#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/WorkerPool.h"
#include "Platform/Concurrency/tests/ConcurrencyTestSupport.h"

namespace kelvara::platform {
namespace {

using testing::eventually;

// Jobs of one queue never overlap and run in queue order, on the pool or on a chosen thread; a
// busy queue hands its target one step at a time.
TEST(SerialQueue, RunsJobsOneAtATimeInOrder) {
  testing::EventLoop loop;
  struct Case {
    const char* name;
    Executor target;
    std::thread::id expectedThread;  // none: any pool thread
  };
  WorkerPool pool(4);
  const std::vector<Case> cases = {
      {"the shared pool", {}, {}},
      {"a four-thread pool", pool.executor(), {}},
      {"an event loop", loop.executor(), loop.id()},
  };
  for (const auto& c : cases) {
    SerialQueue queue(c.target);
    std::atomic<int> inside{0};
    testing::Peak overlap;
    std::vector<int> order;  // touched only by the queue's jobs
    std::set<std::thread::id> threads;
    for (int i = 0; i < 2000; ++i) {
      queue.async([&, i] {
        overlap.see(++inside);
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
        --inside;
      });
    }
    queue.waitUntilIdle();
    ASSERT_EQ(order.size(), 2000u) << c.name;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(order[i], i) << c.name;
    EXPECT_EQ(overlap.get(), 1) << c.name;
    EXPECT_FALSE(threads.count(std::this_thread::get_id())) << c.name;
    if (c.expectedThread != std::thread::id()) {
      EXPECT_EQ(threads, std::set{c.expectedThread}) << c.name;
    }
  }
  EXPECT_EQ(loop.maxQueued(), 1u);  // never more than one step of the queue with the loop
}

TEST(SerialQueue, CancelDropsQueuedJobsAndWaitsForTheRunningOne) {
  SerialQueue queue;
  std::latch running(1);
  std::atomic<bool> release{false};
  std::atomic<bool> firstEnded{false};
  std::atomic<int> later{0};
  auto witness = std::make_shared<int>(0);
  queue.async([&] {
    running.count_down();
    while (!release) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    firstEnded = true;
  });
  for (int i = 0; i < 10; ++i) queue.async([&, witness] { ++later; });
  running.wait();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
  });
  queue.cancel();
  EXPECT_TRUE(firstEnded);             // waited for the running job
  EXPECT_EQ(witness.use_count(), 1);   // the queued ones were destroyed unrun
  queue.async([&] { ++later; });       // refused
  releaser.join();
  EXPECT_TRUE(queue.isCancelled());
  queue.waitUntilIdle();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(later.load(), 0);
}

TEST(SerialQueue, AJobMayCancelItsQueueButNotWaitForIt) {
  testing::EventLoop loop;
  for (Executor target : {Executor{}, loop.executor()}) {
    auto queue = std::make_shared<SerialQueue>(target);
    std::atomic<int> ran{0};
    std::atomic<bool> waitRefused{false};
    std::latch done(1);
    queue->async([&] {
      EXPECT_TRUE(queue->isCurrent());
      try {
        queue->waitUntilIdle();
      } catch (const std::logic_error&) {
        waitRefused = true;
      }
      queue->cancel();  // returns: it does not wait for itself
      ++ran;
      done.count_down();
    });
    queue->async([&] { ++ran; });
    done.wait();
    queue.reset();  // destroying it from outside waits for the job that cancelled it
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(waitRefused);
  }
}

TEST(SerialQueue, DestructionCancels) {
  std::atomic<int> ran{0};
  std::latch running(1);
  std::atomic<bool> release{false};
  std::thread releaser;
  {
    SerialQueue queue;
    queue.async([&] {
      running.count_down();
      while (!release) std::this_thread::yield();
      ++ran;
    });
    queue.async([&] { ++ran; });
    running.wait();
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release = true;
    });
  }  // waits for the running job, drops the other
  EXPECT_EQ(ran.load(), 1);
  releaser.join();
}

}  // namespace
}  // namespace kelvara::platform
