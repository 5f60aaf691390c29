/*
 * Runs spawned tasks, task groups, streams, cancellation translation and the processor count on
 * real threads. Most interleavings are forced with latches and atomics: a body signals that it
 * runs, the test cancels or releases it, and value(), wait() or next() then makes its effects
 * readable. Locals that a task or group captures by reference are declared before it, so they
 * outlive its threads. Bodies that spin on isCancelled() end only when a cancellation reaches
 * them, so a lost one shows as a hang, not a failed check.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/tests/ConcurrencyTestSupport.h"

namespace kelvara::platform {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) for a condition that another thread makes true; fails instead of hanging.
template <class Pred>
bool eventually(Pred pred, std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock, so one that already holds passes whatever the limit.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(Task, DeliversValueOrRethrows) {
  auto ok = spawn([] { return 41 + 1; });
  EXPECT_EQ(ok.value(), 42);
  // The return type is spelled out because a body that only throws would be deduced as void.
  auto bad = spawn([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(bad.value(), std::runtime_error);
  auto none = spawn([] {});
  EXPECT_NO_THROW(none.value());
  EXPECT_TRUE(none.isFinished());
}

TEST(Task, CancellationIsSeenInsideAndPropagatesToChildren) {
  std::atomic<bool> childStarted{false};
  std::atomic<bool> childSawCancel{false};
  auto parent = spawn([&] {
    auto child = spawn([&] {
      childStarted = true;
      while (!isCancelled()) std::this_thread::yield();
      childSawCancel = true;
    });
    while (!isCancelled()) std::this_thread::yield();
    // The wait comes before checkCancellation() because that call throws: unwinding would destroy
    // the running child, which cancels it by itself and would hide a missing propagation.
    child.wait();
    checkCancellation();
  });
  ASSERT_TRUE(eventually([&] { return childStarted.load(); }));
  parent.cancel();
  EXPECT_THROW(parent.value(), CancellationError);
  EXPECT_TRUE(childSawCancel);
}

TEST(Task, DetachedTaskIgnoresItsStartersCancellation) {
  std::latch started(1);
  std::atomic<bool> release{false};
  platform::Task<bool> inner;
  auto starter = spawn([&] {
    inner = spawnDetached([&] {
      started.count_down();
      while (!release) std::this_thread::yield();
      return isCancelled();
    });
    while (!isCancelled()) std::this_thread::yield();
  });
  started.wait();
  starter.cancel();
  // After this the starter's write to inner is complete and can be read here. The detached task is
  // still held by release, so it outlasts its starter's cancellation.
  starter.wait();
  release = true;
  EXPECT_FALSE(inner.value());
}

TEST(Task, OutsideAnyTaskNothingIsCancelled) {
  EXPECT_FALSE(isCancelled());
  EXPECT_NO_THROW(checkCancellation());
  // Without a task there is no stop state behind the token at all, which is stronger than no stop
  // having been requested.
  EXPECT_FALSE(currentStopToken().stop_possible());
}

TEST(Task, DestroyingARunningTaskCancelsAndJoins) {
  std::atomic<bool> ended{false};
  {
    // Nobody calls cancel(): the end of the scope destroys t, and that alone ends the loop. The
    // check of ended does not wait, so the destructor must have joined too.
    auto t = spawn([&] {
      while (!isCancelled()) std::this_thread::yield();
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
}

// The function object's captures are gone once the result can be seen, and finish hooks run
// after the result is there: on the task's thread, or at once when the task has already ended.
TEST(Task, ReleasesItsFunctionBeforeItsResultAndRunsFinishHooks) {
  auto token = std::make_shared<int>(0);
  std::latch go(1);
  std::atomic<bool> hookSawResult{false};
  std::atomic<std::thread::id> hookThread{};
  std::atomic<std::thread::id> taskThread{};
  platform::Task<int> task = spawn([token, &go, &taskThread] {
    taskThread = std::this_thread::get_id();
    // Holds the task until its hook is registered. Otherwise the hook could find the task finished
    // and run on the test's thread.
    go.wait();
    return 5;
  });
  task.whenFinished([&] {
    hookSawResult = task.isFinished();
    hookThread = std::this_thread::get_id();
  });
  go.count_down();
  EXPECT_EQ(task.value(), 5);
  // The task's function held a copy of token, so a count of 1 means that copy has been released.
  EXPECT_EQ(token.use_count(), 1);
  // value() may return before the hook has run. The hook stores hookThread last, so once it is set
  // hookSawResult is valid too.
  ASSERT_TRUE(eventually([&] { return hookThread.load() != std::thread::id(); }));
  EXPECT_TRUE(hookSawResult);
  EXPECT_EQ(hookThread.load(), taskThread.load());

  bool ranAtOnce = false;
  task.whenFinished([&] { ranAtOnce = true; });
  EXPECT_TRUE(ranAtOnce);
  bool ranForEmpty = false;
  platform::Task<void>().whenFinished([&] { ranForEmpty = true; });
  EXPECT_TRUE(ranForEmpty);
}

TEST(SleepFor, EndsPromptlyOnCancellation) {
  // The cancel may land before the sleep or during it, and both must give CancellationError. If it
  // were ignored, value() would block for an hour.
  auto t = spawn([] { sleepFor(1h); });
  t.cancel();
  EXPECT_THROW(t.value(), CancellationError);

  const auto start = ContinuousClock::now();
  auto quick = spawn([] { sleepFor(20ms); });
  quick.value();
  // Only the lower bound is checked, since a busy machine can stretch a sleep but must not shorten
  // it.
  EXPECT_GE(ContinuousClock::now() - start, 20ms);
}

TEST(TaskGroup, NeverExceedsItsBoundAndReachesIt) {
  constexpr int kBound = 3;
  std::atomic<int> active{0};
  std::atomic<int> peak{0};
  std::latch firstWave(kBound);  // the first kBound children must all run at once
  TaskGroup<int> group(kBound);
  for (int i = 0; i < 12; ++i) {
    group.addTask([&, i] {
      const int now = ++active;
      int seen = peak.load();
      // A failed exchange reloads seen with the current peak. If now is 3 and another child has
      // just stored 3, seen becomes 3 and the loop stops.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      if (i < kBound) {
        // Children start in the order added, so 0, 1 and 2 take the three slots, and each waits
        // for the others. A group that ran fewer at once would time out here.
        firstWave.count_down();
        EXPECT_TRUE(eventually([&] { return firstWave.try_wait(); })) << "bound not reached";
      }
      --active;
      return i;
    });
  }
  // Completion order varies between runs, so the results go into a set; 12 distinct values show
  // that no child was lost.
  std::set<int> results;
  while (auto r = group.next()) results.insert(r->get());
  EXPECT_EQ(results.size(), 12u);
  EXPECT_EQ(peak.load(), kBound);
}

TEST(TaskGroup, DeliversInCompletionOrderAndReportsFailures) {
  std::latch slowMayFinish(1);
  TaskGroup<std::string> group;
  group.addTask([&] {
    // Added first but held until "fast" has been delivered, so delivery in the order of adding
    // would hang.
    slowMayFinish.wait();
    return std::string("slow");
  });
  group.addTask([] { return std::string("fast"); });
  auto first = group.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get(), "fast");
  slowMayFinish.count_down();
  EXPECT_EQ(group.next()->get(), "slow");
  // Both children are delivered and outstanding is 0, so next() returns empty instead of waiting.
  EXPECT_FALSE(group.next());

  TaskGroup<int> failing(2);
  failing.addTask([] { return 1; });
  failing.addTask([]() -> int { throw std::logic_error("bad child"); });
  // waitForAll() drains every result before it rethrows, so it does not matter which child ends
  // first.
  EXPECT_THROW(failing.waitForAll(), std::logic_error);
}

TEST(TaskGroup, CancelledGroupStartsNoQueuedChild) {
  std::atomic<int> started{0};
  std::latch running(1);
  TaskGroup<int> group(1);
  group.addTask([&] {
    ++started;
    running.count_down();
    while (!isCancelled()) std::this_thread::yield();
    return 0;
  });
  // The first child holds the only slot until the cancellation, so these five stay queued.
  for (int i = 0; i < 5; ++i) group.addTask([&] { return ++started; });
  running.wait();
  group.cancelAll();
  // The running child still delivers its result. The worker then sees the stop request and takes
  // the queued children off outstanding: 6 added, 1 delivered and 5 dropped leave 0, which ends
  // the loop.
  int delivered = 0;
  while (auto r = group.next()) ++delivered;
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(delivered, 1);
  group.addTask([&] { return ++started; });  // ignored once cancelled
  EXPECT_FALSE(group.next());
}

// A long-lived group holds no more threads than children it runs at once: threads that ran out
// of work are joined, not kept (with their stacks) until the group goes away.
TEST(TaskGroup, ALongLivedGroupDoesNotAccumulateThreads) {
  struct Case {
    const char* name;
    std::size_t bound;
    int perCycle;
  };
  for (const Case c : {Case{"bounded, one child per cycle", 2, 1}, Case{"bounded, bursts above the bound", 2, 5},
                       Case{"unbounded, bursts of four", 0, 4}}) {
    const std::size_t threadsBefore = testing::processThreadCount();
    std::size_t peakThreads = threadsBefore;
    TaskGroup<int> group(c.bound);
    int delivered = 0;
    std::size_t memoryAfterWarmUp = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
      // The first 20 cycles let the heap and the cached thread stacks settle, so the later
      // comparison shows growth per cycle.
      if (cycle == 20) memoryAfterWarmUp = testing::processVirtualMemoryBytes();
      for (int i = 0; i < c.perCycle; ++i) group.addTask([i] { return i; });
      // Draining the group each cycle lets its workers run out of work, so later cycles keep
      // starting new threads.
      for (int i = 0; i < c.perCycle; ++i) {
        ASSERT_TRUE(group.next()) << c.name;
        ++delivered;
      }
      peakThreads = std::max(peakThreads, testing::processThreadCount());
    }
    const std::size_t memoryAtEnd = testing::processVirtualMemoryBytes();
    EXPECT_EQ(delivered, 1000 * c.perCycle) << c.name;
    // A bound of 0 means unlimited, so a whole burst may run at once. That gives 4 here and 2 for
    // the bounded cases, allowing 18 and 10 extra threads below.
    const std::size_t atOnce = c.bound == 0 ? static_cast<std::size_t>(c.perCycle) : c.bound;
    // Running workers plus a few still returning from their last child.
    EXPECT_LE(peakThreads - threadsBefore, 4 * atOnce + 2) << c.name;
    // An unjoined thread keeps its stack (8 MiB by default) mapped: 980 more cycles would add
    // gigabytes. Joined stacks are reused.
    EXPECT_LT(memoryAtEnd, memoryAfterWarmUp + (std::size_t{256} << 20)) << c.name;
  }
}

TEST(TaskGroup, CancellingTheOwningTaskCancelsChildren) {
  std::latch childRunning(1);
  auto owner = spawn([&] {
    TaskGroup<int> group;
    group.addTask([&] {
      childRunning.count_down();
      while (!isCancelled()) std::this_thread::yield();
      checkCancellation();
      return 1;
    });
    // The owner's own wait may notice the cancellation, or the child's error may arrive first;
    // both leave as CancellationError. The group's destructor then joins the child.
    group.waitForAll();
  });
  childRunning.wait();
  owner.cancel();
  EXPECT_THROW(owner.value(), CancellationError);
}

TEST(AsyncStream, UnboundedOrderedAndFinishes) {
  AsyncStream<int> stream;
  int terminations = 0;
  stream.setOnTermination([&] { ++terminations; });
  auto producer = spawn([stream] {
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(stream.yield(i));
    stream.finish();
  });
  const auto all = stream.collect();
  // The producer calls finish() on its own thread and terminations is a plain int, so the producer
  // is joined before the count is read.
  producer.value();
  ASSERT_EQ(all.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(all[i], i);
  EXPECT_FALSE(stream.yield(5));  // ignored after finish
  // A repeated finish() must not run the termination handler again.
  stream.finish();
  EXPECT_FALSE(stream.next());
  EXPECT_EQ(terminations, 1);
}

TEST(AsyncStream, ManyProducersLoseNothing) {
  AsyncStream<int> stream;
  {
    TaskGroup<void> producers;
    for (int p = 0; p < 8; ++p) {
      producers.addTask([stream, p] {
        for (int i = 0; i < 500; ++i) stream.yield(p * 1000 + i);
      });
    }
    // All producers must have ended before finish(), because a later yield() is ignored and its
    // element lost.
    producers.waitForAll();
  }
  stream.finish();
  EXPECT_EQ(stream.collect().size(), 4000u);
}

TEST(AsyncStream, BlockedConsumerSeesItsCancellation) {
  AsyncStream<int> stream;
  std::atomic<bool> waiting{false};
  auto consumer = spawn([&] {
    // This only shows that the consumer is about to call next(). The cancel may come just before
    // the wait or during it, with the same outcome.
    waiting = true;
    return stream.next();
  });
  ASSERT_TRUE(eventually([&] { return waiting.load(); }));
  consumer.cancel();
  EXPECT_THROW(consumer.value(), CancellationError);
}

// An error that is not a CancellationError but can report itself as one, as chosen at
// construction.
class EngineError : public LocalizedError {
 public:
  explicit EngineError(bool cancelled) : cancelled_(cancelled) {}
  std::string localizedDescription() const override { return "engine text"; }
  bool isCancellation() const noexcept override { return cancelled_; }

 private:
  bool cancelled_;
};

// At a boundary that stops on cancellation, every form of cancellation arrives as one, other
// errors and values pass unchanged, and a failure seen while the task is cancelled (a transfer
// aborted mid-way, say) counts as the cancellation it is.
TEST(TranslatingCancellation, EveryFormOfCancellationLeavesAsOne) {
  EXPECT_EQ(translatingCancellation([] { return 7; }), 7);
  // isCancellation() decides, not the type: the same class passes unchanged below when it answers
  // false.
  EXPECT_THROW(translatingCancellation([]() -> int { throw EngineError(true); }), CancellationError);
  EXPECT_THROW(translatingCancellation([]() -> int { throw CancellationError(); }), CancellationError);
  EXPECT_THROW(translatingCancellation([]() -> int { throw EngineError(false); }), EngineError);
  EXPECT_THROW(translatingCancellation([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);

  std::atomic<bool> cancelled{false};
  auto task = spawn([&] {
    while (!isCancelled()) std::this_thread::yield();
    cancelled = true;
    // The same kind of error passed unchanged outside a task above; here the task is already
    // cancelled, so it must leave as CancellationError.
    translatingCancellation([]() -> int { throw std::runtime_error("aborted transfer"); });
  });
  task.cancel();
  EXPECT_THROW(task.value(), CancellationError);
  EXPECT_TRUE(cancelled);
}

TEST(ContinuousClock, IsMonotonic) {
  auto a = ContinuousClock::now();
  auto b = ContinuousClock::now();
  // Two readings may fall on the same tick, so equality is allowed.
  EXPECT_LE(a, b);
  EXPECT_GT(a.time_since_epoch().count(), 0);
}

// The count follows the process's affinity (as taskset or a container narrows it), not the
// machine's processor count. Checked on a thread of its own, whose mask can be narrowed freely.
TEST(UsableProcessorCount, FollowsTheAffinityMask) {
  std::thread([] {
    cpu_set_t all;
    // A pid of 0 means the calling thread, which inherited its mask from the thread that created
    // it.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usableProcessorCount(), static_cast<unsigned>(CPU_COUNT(&all)));
    // Processor 0 may be excluded, so the lowest allowed one is searched for: a mask of 2 and 3
    // gives first = 2.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usableProcessorCount(), 1u);
  }).join();
}

}  // namespace
}  // namespace kelvara::platform
