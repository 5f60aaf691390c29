#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/WorkerPool.h"
#include "Platform/Concurrency/tests/ConcurrencyTestSupport.h"

namespace kelvara::platform {
namespace {

using testing::eventually;

// Every element, buffered before the delivery began or yielded after by several producers, is
// handed over one call at a time on the chosen thread, each producer's in its order, then the
// end once.
TEST(AsyncStreamDelivery, DeliversEverythingInOrderOnTheChosenThreadThenTheEnd) {
  testing::EventLoop loop;
  struct Case {
    const char* name;
    Executor executor;
    std::thread::id thread;  // none: any pool thread
  };
  for (const Case& c : {Case{"an event loop", loop.executor(), loop.id()}, Case{"the shared pool", {}, {}}}) {
    AsyncStream<int> stream;
    for (int i = 0; i < 10; ++i) stream.yield(-1 - i);  // before anyone listens
    std::mutex mutex;
    std::vector<int> seen;
    std::atomic<int> inside{0};
    testing::Peak overlap;
    std::atomic<int> ends{0};
    std::atomic<bool> wrongThread{false};
    auto subscription = stream.deliver(
        c.executor,
        [&](int v) {
          overlap.see(++inside);
          if (c.thread != std::thread::id() ? std::this_thread::get_id() != c.thread
                                            : !WorkerPool::shared().isPoolThread()) {
            wrongThread = true;
          }
          {
            std::lock_guard lock(mutex);
            seen.push_back(v);
          }
          --inside;
        },
        [&] {
          std::lock_guard lock(mutex);
          EXPECT_EQ(seen.size(), 10u + 4 * 500u) << c.name << ": the end came before an element";
          ++ends;
        });
    {
      TaskGroup<void> producers;
      for (int p = 0; p < 4; ++p) {
        producers.addTask([stream, p] {
          for (int i = 0; i < 500; ++i) stream.yield(p * 1000 + i);
        });
      }
      producers.waitForAll();
    }
    stream.finish();
    ASSERT_TRUE(eventually([&] { return ends.load() == 1; })) << c.name;
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2010u) << c.name;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], -1 - i) << c.name;
    std::vector<int> nextOf(4, 0);  // each producer's elements arrive in its order
    for (std::size_t k = 10; k < seen.size(); ++k) {
      const auto p = static_cast<std::size_t>(seen[k] / 1000);
      EXPECT_EQ(seen[k] % 1000, nextOf[p]++) << c.name;
    }
    EXPECT_EQ(overlap.get(), 1) << c.name;
    EXPECT_FALSE(wrongThread) << c.name;
  }
}

// Cancelling stops the deliveries: from outside (waiting for one in progress) and from inside a
// callback. The stream's termination handler runs once its last handle is gone.
TEST(AsyncStreamDelivery, CancellingStopsDeliveries) {
  {
    AsyncStream<int> stream;
    std::atomic<int> calls{0};
    std::latch firstInside(1);
    std::atomic<bool> release{false};
    std::atomic<bool> firstReturned{false};
    auto subscription = stream.deliver({}, [&](int) {
      if (++calls == 1) {
        firstInside.count_down();
        while (!release) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        firstReturned = true;
      }
    });
    for (int i = 0; i < 100; ++i) stream.yield(i);
    firstInside.wait();
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release = true;
    });
    subscription.cancel();
    EXPECT_TRUE(firstReturned);
    const int atCancel = calls.load();
    stream.yield(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), atCancel);
    EXPECT_EQ(atCancel, 1);
    releaser.join();
  }
  {
    testing::EventLoop loop;
    std::atomic<int> terminations{0};
    std::atomic<int> calls{0};
    StreamSubscription subscription;
    std::mutex subscriptionMutex;
    {
      AsyncStream<int> stream;
      stream.setOnTermination([&] { ++terminations; });
      std::lock_guard lock(subscriptionMutex);
      subscription = stream.deliver(loop.executor(), [&](int v) {
        ++calls;
        if (v == 3) {
          std::lock_guard inner(subscriptionMutex);
          subscription.cancel();  // from its own callback: returns at once
        }
      });
      for (int i = 0; i < 10; ++i) stream.yield(i);
    }
    // The producer's handle is gone; the delivery lets go of the stream once it has cancelled.
    EXPECT_TRUE(eventually([&] { return terminations.load() == 1; }));
    loop.sync([] {});
    EXPECT_EQ(calls.load(), 4);
    EXPECT_EQ(terminations.load(), 1);
  }
}

}  // namespace
}  // namespace kelvara::platform
