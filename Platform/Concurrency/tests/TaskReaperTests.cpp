#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

#include "Platform/Concurrency/TaskReaper.h"
#include "Platform/Concurrency/tests/ConcurrencyTestSupport.h"

namespace kelvara::platform {
namespace {

using testing::eventually;

// adopt() cancels and returns while the task is still winding down; once it ends it is released
// without anyone waiting for it.
TEST(TaskReaper, CancelsWithoutWaitingAndReleasesEndedTasks) {
  TaskReaper reaper;
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> mayEnd{false};
  std::latch running(1);
  auto task = spawn([&] {
    running.count_down();
    while (!isCancelled()) std::this_thread::yield();
    sawCancel = true;
    while (!mayEnd) std::this_thread::yield();  // slow to wind down
    throw std::runtime_error("discarded");
  });
  running.wait();
  reaper.adopt(std::move(task));
  EXPECT_FALSE(task.valid());
  ASSERT_TRUE(eventually([&] { return sawCancel.load(); }));
  EXPECT_EQ(reaper.pending(), 1u);  // adopt returned while the task still runs
  mayEnd = true;
  EXPECT_TRUE(eventually([&] { return reaper.pending() == 0; }));  // counted until its thread is joined
}

TEST(TaskReaper, DestructionWaitsForEveryAdoptedTask) {
  std::atomic<int> ended{0};
  {
    TaskReaper reaper;
    for (int i = 0; i < 5; ++i) {
      reaper.adopt(spawnDetached([&] {
        while (!isCancelled()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++ended;
      }));
    }
    reaper.adopt(Task<int>());  // an empty task is ignored
  }
  EXPECT_EQ(ended.load(), 5);
}

// A long-lived reaper keeps only what still runs: tasks adopted while running or after they
// ended are released (joined) as they end, not when the reaper goes.
TEST(TaskReaper, ALongLivedReaperDoesNotAccumulateThreads) {
  TaskReaper reaper;
  std::size_t memoryAfterWarmUp = 0;
  for (int i = 0; i < 300; ++i) {
    if (i == 20) {
      ASSERT_TRUE(eventually([&] { return reaper.pending() == 0; }));
      memoryAfterWarmUp = testing::processVirtualMemoryBytes();
    }
    auto task = spawn([] {
      while (!isCancelled()) std::this_thread::yield();
    });
    if (i % 2 == 0) {
      task.cancel();
      task.wait();  // already ended when adopted
    }
    reaper.adopt(std::move(task));
  }
  ASSERT_TRUE(eventually([&] { return reaper.pending() == 0; }));
  // Each unjoined thread would keep its 8 MiB stack mapped: 280 of them, over 2 GiB.
  EXPECT_LT(testing::processVirtualMemoryBytes(), memoryAfterWarmUp + (std::size_t{256} << 20));
}

}  // namespace
}  // namespace kelvara::platform
