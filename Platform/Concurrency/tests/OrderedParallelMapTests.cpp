#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Concurrency/OrderedParallelMap.h"
#include "Platform/Concurrency/tests/ConcurrencyTestSupport.h"

namespace kelvara::platform {
namespace {

using testing::eventually;

// Spins for a while so that transforms finish out of order (the amount is per item, so a run is
// repeatable).
void busyWork(int units) {
  volatile int sink = 0;
  for (int i = 0; i < units * 2000; ++i) sink = sink + i;
}

// Results come out in input order whatever order the workers finish in, the producer is asked
// only when there is room, and the bounds hold over an input far longer than them.
TEST(OrderedParallelMap, ConsumesInInputOrderWithinItsBounds) {
  struct Case {
    const char* name;
    OrderedParallelMapOptions options;
    std::size_t inFlightBound;
    // Items a worker has taken count as waiting here until its transform has begun, so this may
    // exceed maxWaiting by the workers; it stays below maxInFlight all the same.
    std::size_t waitingBound;
  };
  WorkerPool pool(3);
  const std::vector<Case> cases = {
      {"4 workers, defaults", {.workers = 4}, 8, 8},
      {"6 workers, 12 in flight, 2 waiting", {.workers = 6, .maxInFlight = 12, .maxWaiting = 2}, 12, 2 + 6},
      {"workers above a 3-thread pool", {.workers = 8, .maxInFlight = 5, .pool = &pool}, 5, 5},
  };
  for (const auto& c : cases) {
    constexpr int kItems = 3000;
    std::mt19937 random(7);
    std::vector<int> work(kItems);
    for (auto& w : work) w = static_cast<int>(random() % 20);
    std::atomic<int> started{0};
    std::atomic<int> active{0};
    testing::Peak parallel;
    int produced = 0;
    int consumed = 0;
    std::size_t peakInFlight = 0;
    std::size_t peakWaiting = 0;
    std::vector<int> out;
    orderedParallelMap(
        c.options,
        [&]() -> std::optional<int> {
          if (produced == kItems) return std::nullopt;
          // Counted when the producer is asked: this item is about to be in flight and waiting.
          peakInFlight = std::max<std::size_t>(peakInFlight, static_cast<std::size_t>(produced - consumed + 1));
          peakWaiting = std::max<std::size_t>(peakWaiting, static_cast<std::size_t>(produced - started.load() + 1));
          return produced++;
        },
        [&](int i) {
          ++started;
          parallel.see(++active);
          busyWork(work[static_cast<std::size_t>(i)]);
          --active;
          return std::to_string(i);
        },
        [&](std::string s) {
          out.push_back(std::stoi(s));
          ++consumed;
        });
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kItems)) << c.name;
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(out[i], i) << c.name;
    EXPECT_LE(peakInFlight, c.inFlightBound) << c.name;
    EXPECT_LE(peakWaiting, c.waitingBound) << c.name;
    EXPECT_GT(parallel.get(), 1) << c.name;
    EXPECT_LE(parallel.get(), static_cast<int>(std::min(c.options.workers, c.inFlightBound))) << c.name;
  }
}

// K workers really run at once: the first K items only finish when all K have started.
TEST(OrderedParallelMap, ReachesItsWorkerCount) {
  constexpr int kWorkers = 4;
  WorkerPool pool(kWorkers);
  std::latch together(kWorkers);
  int next = 0;
  std::vector<int> out;
  orderedParallelMap(
      {.workers = kWorkers, .pool = &pool},
      [&]() -> std::optional<int> { return next < 20 ? std::optional<int>(next++) : std::nullopt; },
      [&](int i) {
        if (i < kWorkers) {
          together.count_down();
          EXPECT_TRUE(eventually([&] { return together.try_wait(); })) << "only some of the workers ran";
        }
        return i * 2;
      },
      [&](int v) { out.push_back(v); });
  ASSERT_EQ(out.size(), 20u);
  EXPECT_EQ(out.back(), 38);
}

// Workers run inside the caller's task: they see its cancellation, the map ends with
// CancellationError, and nothing of it runs afterwards.
TEST(OrderedParallelMap, WorkersSeeTheCallersCancellation) {
  std::atomic<int> started{0};
  std::atomic<int> sawCancel{0};
  std::atomic<int> running{0};
  std::atomic<int> runningAfterReturn{-1};
  std::atomic<int> produced{0};
  WorkerPool pool(3);
  auto caller = spawn([&] {
    try {
      orderedParallelMap(
          {.workers = 3, .maxInFlight = 6, .pool = &pool},
          [&]() -> std::optional<int> { return produced++; },  // endless
          [&](int) {
            ++running;
            ++started;
            while (!isCancelled()) std::this_thread::yield();
            ++sawCancel;
            --running;
            return 0;
          },
          [](int) {});
    } catch (...) {
      runningAfterReturn = running.load();
      throw;
    }
  });
  ASSERT_TRUE(eventually([&] { return started.load() == 3; }));
  caller.cancel();
  EXPECT_THROW(caller.value(), CancellationError);
  EXPECT_EQ(runningAfterReturn.load(), 0);
  EXPECT_EQ(sawCancel.load(), started.load());
  EXPECT_LE(produced.load(), 7);  // at most maxInFlight taken (plus the producer's end check)
}

// A failing transform is rethrown at its item's turn: every earlier result is consumed, no later
// one; a throwing consumer stops the map the same way. Either way the transforms already running
// have ended when the error arrives.
TEST(OrderedParallelMap, FailuresArriveAtTheirTurnAndStopTheMap) {
  struct Case {
    const char* name;
    bool transformFails;
  };
  for (const Case c : {Case{"transform throws at item 5", true}, Case{"consumer throws at item 5", false}}) {
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    int next = 0;
    std::vector<int> consumed;
    try {
      orderedParallelMap(
          {.workers = 4},
          [&]() -> std::optional<int> { return next < 1000 ? std::optional<int>(next++) : std::nullopt; },
          [&](int i) {
            ++running;
            ++started;
            busyWork(i % 3 == 0 ? 10 : 1);
            --running;
            if (c.transformFails && i == 5) throw std::runtime_error("item 5");
            return i;
          },
          [&](int i) {
            if (!c.transformFails && i == 5) throw std::runtime_error("item 5");
            consumed.push_back(i);
          });
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 5") << c.name;
    }
    EXPECT_EQ(running.load(), 0) << c.name;
    EXPECT_EQ(consumed, (std::vector<int>{0, 1, 2, 3, 4})) << c.name;
    EXPECT_LE(started.load(), 5 + 8) << c.name;  // the window past item 5, no more
  }
}

TEST(OrderedParallelMap, OneWorkerKeepsEverythingOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  std::vector<std::string> events;
  int next = 0;
  orderedParallelMap(
      {.workers = 1},
      [&]() -> std::optional<int> {
        if (next == 3) return std::nullopt;
        events.push_back("produce " + std::to_string(next));
        return next++;
      },
      [&](int i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        events.push_back("transform " + std::to_string(i));
        return i;
      },
      [&](int i) { events.push_back("consume " + std::to_string(i)); });
  const std::vector<std::string> expected = {"produce 0", "transform 0", "consume 0", "produce 1", "transform 1",
                                             "consume 1", "produce 2", "transform 2", "consume 2"};
  EXPECT_EQ(events, expected);
}

// Maps inside the jobs of a pool that those maps also use: every pool thread runs an outer
// transform that waits for an inner map, so the inner items can only run on their callers. The
// map must make progress there instead of waiting for a pool thread that never frees up.
TEST(OrderedParallelMap, ProgressesWhenThePoolIsTakenByItsOwnCallers) {
  WorkerPool pool(2);
  int next = 0;
  std::vector<int> sums;
  orderedParallelMap(
      {.workers = 2, .pool = &pool},
      [&]() -> std::optional<int> { return next < 6 ? std::optional<int>(next++) : std::nullopt; },
      [&](int outer) {
        int inner = 0;
        int sum = 0;
        orderedParallelMap(
            {.workers = 2, .pool = &pool},
            [&]() -> std::optional<int> { return inner < 50 ? std::optional<int>(inner++) : std::nullopt; },
            [outer](int i) { return outer * 100 + i; }, [&](int v) { sum += v; });
        return sum;
      },
      [&](int sum) { sums.push_back(sum); });
  ASSERT_EQ(sums.size(), 6u);
  for (int outer = 0; outer < 6; ++outer) EXPECT_EQ(sums[outer], outer * 100 * 50 + 49 * 50 / 2);
}

// Move-only items and results, and nothing left behind: every item and result is destroyed by
// the time the map returns, also when it stops early.
TEST(OrderedParallelMap, MoveOnlyValuesAreAllReleasedOnReturn) {
  auto token = std::make_shared<int>(0);
  int next = 0;
  try {
    orderedParallelMap(
        {.workers = 3, .maxInFlight = 9},
        [&]() -> std::optional<std::unique_ptr<std::shared_ptr<int>>> {
          if (next == 200) return std::nullopt;
          ++next;
          return std::make_unique<std::shared_ptr<int>>(token);
        },
        [&](std::unique_ptr<std::shared_ptr<int>> item) { return std::make_unique<std::shared_ptr<int>>(*item); },
        [&](std::unique_ptr<std::shared_ptr<int>>) {
          if (next > 100) throw std::runtime_error("stop");
        });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace kelvara::platform
