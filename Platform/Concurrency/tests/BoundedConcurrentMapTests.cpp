#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Concurrency/BoundedConcurrentMap.h"
#include "Platform/Concurrency/tests/ConcurrencyTestSupport.h"

namespace kelvara::platform {
namespace {

using testing::eventually;

// Three items with a limit of 2: the first two run at once, the third starts only once one of
// them has finished, and there are three results.
TEST(BoundedConcurrentMap, ThreeItemsWithALimitOfTwo) {
  std::latch firstTwo(2);
  std::atomic<int> finished{0};
  std::atomic<int> finishedWhenThirdStarted{-1};
  const std::vector<int> items = {0, 1, 2};
  const auto results = boundedConcurrentMap(items, 2, [&](const int& i) {
    if (i < 2) {
      firstTwo.count_down();
      EXPECT_TRUE(eventually([&] { return firstTwo.try_wait(); })) << "the first two did not run at once";
    } else {
      finishedWhenThirdStarted = finished.load();
    }
    ++finished;
    return i * 10;
  });
  EXPECT_EQ(results.size(), 3u);
  EXPECT_GE(finishedWhenThirdStarted.load(), 1);
  EXPECT_EQ(std::set<int>(results.begin(), results.end()), (std::set<int>{0, 10, 20}));
}

// The limit holds over many items and is reached; a limit below 1 runs the items one at a time,
// in list order; one item gives one call and one result.
TEST(BoundedConcurrentMap, RunsAtMostTheLimitAtOnce) {
  struct Case {
    const char* name;
    int items;
    int maxConcurrent;
    int expectedPeak;
  };
  const std::vector<Case> cases = {
      {"twenty items, limit 3", 20, 3, 3}, {"limit 0 counts as 1", 6, 0, 1}, {"a negative limit counts as 1", 4, -5, 1},
      {"one item, limit 2", 1, 2, 1},      {"a limit above the item count", 3, 10, 3},
  };
  for (const auto& c : cases) {
    std::vector<int> items(static_cast<std::size_t>(c.items));
    for (int i = 0; i < c.items; ++i) items[static_cast<std::size_t>(i)] = i;
    std::atomic<int> active{0};
    std::atomic<int> calls{0};
    testing::Peak peak;
    std::latch wave(std::min(c.items, c.expectedPeak));
    std::mutex mutex;
    std::vector<int> startOrder;
    const auto results = boundedConcurrentMap(items, c.maxConcurrent, [&](const int& i) {
      {
        std::lock_guard lock(mutex);
        startOrder.push_back(i);
      }
      peak.see(++active);
      ++calls;
      if (i < c.expectedPeak) {  // the first wave must all be running together
        wave.count_down();
        EXPECT_TRUE(eventually([&] { return wave.try_wait(); })) << c.name;
      }
      --active;
      return std::to_string(i);
    });
    EXPECT_EQ(results.size(), items.size()) << c.name;
    EXPECT_EQ(calls.load(), c.items) << c.name;
    EXPECT_EQ(peak.get(), c.expectedPeak) << c.name;
    if (c.expectedPeak == 1) {
      EXPECT_EQ(startOrder, items) << c.name;
    }
  }
}

// Results stand in completion order: items that finish in reverse give reversed results.
TEST(BoundedConcurrentMap, ResultsAreInCompletionOrder) {
  const std::vector<std::string> items = {"a", "b", "c", "d"};
  std::atomic<int> finished{0};
  const auto results = boundedConcurrentMap(items, 4, [&](const std::string& item) {
    const int position = item[0] - 'a';
    // Each item waits until every later item has finished, and lets the map see that ending
    // before its own (the settling time is no measurement; it only orders the two endings).
    EXPECT_TRUE(eventually([&] { return finished.load() >= 3 - position; }));
    if (position < 3) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ++finished;
    return item + "!";
  });
  EXPECT_EQ(results, (std::vector<std::string>{"d!", "c!", "b!", "a!"}));
}

TEST(BoundedConcurrentMap, AnEmptyListCallsNothing) {
  int calls = 0;
  const auto results = boundedConcurrentMap(std::vector<int>{}, 2, [&](const int&) { return ++calls; });
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(calls, 0);
}

// A cancelled caller: every item still starts (cancelled, as its caller's child) and the map
// waits for every one of them.
TEST(BoundedConcurrentMap, ACancelledCallersItemsStillAllRunCancelled) {
  std::atomic<int> calls{0};
  std::atomic<int> sawCancel{0};
  std::latch firstStarted(1);
  std::atomic<bool> callerCancelled{false};
  auto caller = spawn([&] {
    const std::vector<int> items = {0, 1, 2, 3, 4, 5, 6};
    return boundedConcurrentMap(items, 2, [&](const int& i) {
      ++calls;
      if (i < 2) {  // the first two hold their slots until the caller is cancelled
        if (i == 0) firstStarted.count_down();
        while (!isCancelled()) std::this_thread::yield();
      }
      if (isCancelled()) ++sawCancel;
      if (i > 1) {
        EXPECT_TRUE(callerCancelled.load()) << "item " << i << " started before the cancellation";
      }
      return i;
    });
  });
  firstStarted.wait();
  callerCancelled = true;
  caller.cancel();
  const auto results = caller.value();
  EXPECT_EQ(results.size(), 7u);
  EXPECT_EQ(calls.load(), 7);
  EXPECT_EQ(sawCancel.load(), 7);
}

// The transform is not meant to fail; one that throws anyway does not cut the map short.
TEST(BoundedConcurrentMap, AThrowingTransformIsRethrownAfterEveryItemRan) {
  std::atomic<int> calls{0};
  const std::vector<int> items = {0, 1, 2, 3, 4};
  EXPECT_THROW(boundedConcurrentMap(items, 2,
                                    [&](const int& i) {
                                      ++calls;
                                      if (i == 1) throw std::runtime_error("one");
                                      return i;
                                    }),
               std::runtime_error);
  EXPECT_EQ(calls.load(), 5);
}

}  // namespace
}  // namespace kelvara::platform
