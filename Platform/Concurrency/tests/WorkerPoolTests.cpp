/*
 * Checks WorkerPool by running jobs that record what they saw in counters, vectors or a small
 * struct, which the test reads after a latch, a polled condition or the pool's destructor shows
 * that the jobs are done. Latches hold jobs at chosen points, so the overlap under test is forced
 * and not left to timing. The cases cover the thread bound, submission order, draining on
 * destruction, the shared pool's size and the priority its threads run at.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/WorkerPool.h"
#include "Platform/Concurrency/tests/ConcurrencyTestSupport.h"

namespace kelvara::platform {
namespace {

using testing::eventually;

// The bound holds however much is queued, and it is reached: the first maxThreads jobs all run
// at once.
TEST(WorkerPool, RunsAtMostItsBoundAtOnceAndReachesIt) {
  constexpr std::size_t kBound = 3;
  WorkerPool pool(kBound);
  std::atomic<int> active{0};
  testing::Peak peak;
  std::latch firstWave(kBound);
  std::atomic<int> done{0};
  for (int i = 0; i < 60; ++i) {
    pool.submit([&, i] {
      peak.see(++active);
      // The first three jobs wait for each other: with only two running at once the latch would
      // stay at 1, done would never reach 60 and the poll below would fail.
      if (i < static_cast<int>(kBound)) {
        firstWave.count_down();
        firstWave.wait();
      }
      --active;
      ++done;
    });
  }
  ASSERT_TRUE(eventually([&] { return done.load() == 60; }));
  EXPECT_EQ(peak.get(), static_cast<int>(kBound));
  EXPECT_EQ(pool.threadCount(), kBound);
}

TEST(WorkerPool, OneThreadRunsJobsInSubmissionOrderOutsideAnyTask) {
  std::vector<int> order;
  std::vector<bool> cancelledSeen;
  {
    WorkerPool pool(1);
    // Submitted from a cancelled task: the jobs do not inherit its cancellation.
    auto submitter = spawn([&] {
      while (!isCancelled()) std::this_thread::yield();
      // Reached only once the task has been cancelled, so all 100 submissions come from a
      // cancelled context.
      for (int i = 0; i < 100; ++i) {
        pool.submit([&, i] {
          order.push_back(i);
          cancelledSeen.push_back(isCancelled());
        });
      }
    });
    submitter.cancel();
    submitter.wait();
  }  // the destructor runs what is queued
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(std::count(cancelledSeen.begin(), cancelledSeen.end(), true), 0);
}

TEST(WorkerPool, DestructionRunsEveryQueuedJobIncludingOnesQueuedByJobs) {
  std::atomic<int> ran{0};
  std::latch release(1);
  {
    WorkerPool pool(2);
    // Holds one of the two threads until the latch opens below; without that count_down the
    // destructor would wait on this job forever. The expected total is 20 outer jobs plus the 20
    // they queue.
    pool.submit([&] { release.wait(); });
    for (int i = 0; i < 20; ++i) {
      pool.submit([&] {
        ++ran;
        pool.submit([&] { ++ran; });
      });
    }
    release.count_down();
  }
  EXPECT_EQ(ran.load(), 40);
}

TEST(WorkerPool, TheSharedPoolIsSizedByTheUsableProcessors) {
  WorkerPool& pool = WorkerPool::shared();
  EXPECT_EQ(&pool, &WorkerPool::shared());
  EXPECT_EQ(pool.maxThreads(), std::max<std::size_t>(2, usableProcessorCount()));
  std::atomic<bool> onPool{false};
  std::latch done(1);
  pool.executor()([&] {
    onPool = WorkerPool::shared().isPoolThread();
    done.count_down();
  });
  done.wait();
  EXPECT_TRUE(onPool);
  EXPECT_FALSE(pool.isPoolThread());
}

// The shared pool does bulk work below interactive threads, and what its threads start inherits
// that; a pool made for quick deliveries keeps its creator's priority.
TEST(WorkerPool, TheSharedPoolsThreadsAndWhatTheyStartRunBelowInteractiveWork) {
  // On Linux the nice value belongs to a thread, so asking with the thread id reads the calling
  // thread alone.
  auto niceOfThisThread = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
  const int mine = niceOfThisThread();
  struct Seen {
    // Outside the nice range of -20 to 19, so a value that was never written cannot pass for a
    // real one.
    int worker = -100;
    int started = -100;
  };
  auto observe = [&](WorkerPool& pool) {
    Seen seen;
    std::latch done(1);
    pool.submit([&] {
      seen.worker = niceOfThisThread();
      std::thread child([&] { seen.started = niceOfThisThread(); });
      child.join();
      done.count_down();
    });
    done.wait();
    return seen;
  };
  const Seen shared = observe(WorkerPool::shared());
  // A higher nice value means lower priority: a creator at 0 expects 10, one already at 15 expects
  // 15.
  EXPECT_EQ(shared.worker, std::max(mine, 10));
  EXPECT_EQ(shared.started, shared.worker);
  WorkerPool quick(1);
  EXPECT_EQ(observe(quick).worker, mine);
  EXPECT_EQ(niceOfThisThread(), mine) << "the caller's own thread is left as it was";
}

}  // namespace
}  // namespace kelvara::platform
