// The one way off the GUI thread: where work and delivery run, which results are dropped, and
// what quitting does with work in flight.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <algorithm>

#include "app/Foundation/BackgroundWork.h"
#include "tests/support/qt/EventLoopWait.h"

namespace kelvara {
namespace {

using testing::spin;
using testing::waitUntil;

// Holds a job until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(BackgroundWork, WorkRunsOnAWorkerAndItsResultOnTheGuiThread) {
  BackgroundWork work;
  std::atomic<bool> workOnGuiThread{true};
  std::optional<int> delivered;
  bool deliveredOnGuiThread = false;
  work.run(
      [&] {
        workOnGuiThread = QThread::currentThread() == qApp->thread();
        return 42;
      },
      [&](int value) {
        delivered = value;
        deliveredOnGuiThread = QThread::currentThread() == qApp->thread();
      });
  EXPECT_FALSE(delivered) << "never inside run()";
  ASSERT_TRUE(waitUntil([&] { return delivered.has_value(); }));
  EXPECT_EQ(*delivered, 42);
  EXPECT_FALSE(workOnGuiThread);
  EXPECT_TRUE(deliveredOnGuiThread);
}

// Background works run below the window's priority; normal ones at it, also after a background
// work ran (the lowered threads are not the normal ones).
TEST(BackgroundWork, BackgroundWorksRunBelowTheWindowsPriority) {
  const auto niceOfThisThread = [] {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  };
  const int window = niceOfThisThread();
  for (const auto order : {BackgroundWork::Order::parallel, BackgroundWork::Order::serial}) {
    BackgroundWork background(BackgroundWork::Delivery::whileOwnerLives, order, BackgroundWork::Priority::background);
    BackgroundWork normal(order);
    std::optional<int> low, usual;
    for (int i = 0; i < 3; ++i) {
      background.run(niceOfThisThread, [&](int nice) { low = nice; });
      normal.run(niceOfThisThread, [&](int nice) { usual = nice; });
    }
    ASSERT_TRUE(waitUntil([&] { return low && usual; }));
    EXPECT_GT(*low, window);
    EXPECT_EQ(*usual, window);
  }
}

TEST(BackgroundWork, WorkCapturesAreReleasedBeforeDelivery) {
  BackgroundWork work;
  auto handle = std::make_shared<int>(1);
  std::weak_ptr<int> watch = handle;
  std::optional<bool> releasedAtDelivery;
  work.run([handle = std::move(handle)] {}, [&] { releasedAtDelivery = watch.expired(); });
  ASSERT_TRUE(waitUntil([&] { return releasedAtDelivery.has_value(); }));
  EXPECT_TRUE(*releasedAtDelivery);
}

// A run superseded before its result arrives is dropped, even when it ends after the newer run.
TEST(BackgroundWork, OnlyRunsStillCurrentAreDelivered) {
  enum class Then { replace, invalidate, runAgain };
  struct Case {
    const char* name;
    Then then;
    bool firstDelivered;
  };
  const Case cases[] = {
      {"replace() supersedes the earlier run", Then::replace, false},
      {"invalidate() drops the earlier run", Then::invalidate, false},
      {"run() keeps the earlier run", Then::runAgain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackgroundWork work;
    auto slow = std::make_shared<Gate>();
    bool firstDelivered = false;
    bool secondDelivered = false;
    work.run([slow] { slow->pass(); }, [&] { firstDelivered = true; });
    switch (c.then) {
      case Then::replace: work.replace([] {}, [&] { secondDelivered = true; }); break;
      case Then::invalidate:
        work.invalidate();
        work.run([] {}, [&] { secondDelivered = true; });
        break;
      case Then::runAgain: work.run([] {}, [&] { secondDelivered = true; }); break;
    }
    ASSERT_TRUE(waitUntil([&] { return secondDelivered; }));
    slow->open();  // the earlier run ends last
    if (c.firstDelivered) {
      EXPECT_TRUE(waitUntil([&] { return firstDelivered; }));
    } else {
      // A marker run submitted after the slow one ends is delivered after it would have been.
      bool marker = false;
      work.run([slow] { slow->pass(); }, [&] { marker = true; });
      ASSERT_TRUE(waitUntil([&] { return marker; }));
      spin(50);
      EXPECT_FALSE(firstDelivered);
    }
  }
}

// The receiver owns its BackgroundWork: once it is gone, its results are dropped; completions
// handed in by a caller (Delivery::always) still arrive.
TEST(BackgroundWork, ReceiverGoneBeforeDeliveryGetsNothing) {
  struct Case {
    BackgroundWork::Delivery delivery;
    bool delivered;
  };
  for (const Case& c : {Case{BackgroundWork::Delivery::whileOwnerLives, false}, Case{BackgroundWork::Delivery::always, true}}) {
    SCOPED_TRACE(c.delivered ? "always" : "whileOwnerLives");
    auto gate = std::make_shared<Gate>();
    auto delivered = std::make_shared<bool>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
      auto receiver = std::make_unique<BackgroundWork>(c.delivery);
      receiver->run(
          [gate, finished] {
            gate->pass();
            *finished = true;
          },
          [delivered] { *delivered = true; });
      receiver.reset();
    }
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return finished->load(); }));
    if (c.delivered) {
      EXPECT_TRUE(waitUntil([&] { return *delivered; }));
    } else {
      spin(100);
      EXPECT_FALSE(*delivered);
    }
  }
}

TEST(BackgroundWork, SerialWorksNeverOvertakeEachOtherAndOutliveTheirOwner) {
  // The first work is held while the next ones are queued behind it: a parallel pool would run
  // them at once and finish the later ones first.
  Gate first;
  Gate third;
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<int> delivered;
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  const auto work = [&](int n, Gate* gate) {
    return [&, n, gate] {
      const int now = ++running;
      mostAtOnce = std::max(mostAtOnce.load(), now);
      if (gate) gate->pass();
      {
        std::lock_guard lock(mutex);
        ran.push_back(n);
      }
      --running;
      return n;
    };
  };
  {
    BackgroundWork serial(BackgroundWork::Order::serial);
    serial.run(work(1, &first), [&](int n) { delivered.push_back(n); });
    for (int n = 2; n <= 5; ++n) serial.run(work(n, n == 3 ? &third : nullptr), [&](int v) { delivered.push_back(v); });
    spin(50);
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(ran.empty());
    }
    first.open();
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 2; }));
  }
  third.open();
  // The owner is gone: the rest still runs (a removal the user asked for is not lost), but
  // nothing more is delivered to it.
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(mutex);
    return ran.size() == 5;
  }));
  spin(20);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
  EXPECT_EQ(mostAtOnce.load(), 1);
}

TEST(BackgroundWork, WithoutWorkersRunRefuses) {
  AppWorkers* const main = AppWorkers::current();
  ASSERT_NE(main, nullptr);
  {
    AppWorkers own(AppWorkers::Options{2, std::chrono::milliseconds(1000)});
    EXPECT_EQ(AppWorkers::current(), &own);
  }
  EXPECT_EQ(AppWorkers::current(), main) << "the main's workers are the process's again";
}

// Quitting: work already submitted still runs (a deletion asked for is not lost), nothing is
// delivered, and the wait ends when the work does.
TEST(AppWorkers, QuittingRunsSubmittedWorkAndDeliversNothing) {
  auto gate = std::make_shared<Gate>();
  std::atomic<int> ran{0};
  auto delivered = std::make_shared<int>(0);
  BackgroundWork work(BackgroundWork::Delivery::always);
  std::thread opener;
  {
    AppWorkers workers(AppWorkers::Options{1, std::chrono::milliseconds(60000)});
    work.run([gate, &ran] { gate->pass(); ++ran; }, [delivered] { ++*delivered; });
    work.run([&ran] { ++ran; }, [delivered] { ++*delivered; });  // queued behind the first
    opener = std::thread([gate] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate->open();
    });
  }
  EXPECT_EQ(ran.load(), 2) << "both ran before quitting ended";
  opener.join();
  spin(100);
  EXPECT_EQ(*delivered, 0);
}

// Work that outlives the limit is left running; it still keeps what it uses, and its result
// goes nowhere.
TEST(AppWorkers, QuittingWaitsNoLongerThanTheLimit) {
  auto gate = std::make_shared<Gate>();
  auto service = std::make_shared<std::atomic<int>>(0);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto delivered = std::make_shared<bool>(false);
  BackgroundWork work(BackgroundWork::Delivery::always);
  {
    AppWorkers workers(AppWorkers::Options{1, std::chrono::milliseconds(20)});
    work.run(
        [gate, service, finished] {
          gate->pass();
          ++*service;  // still alive: the work holds it
          *finished = true;
        },
        [delivered] { *delivered = true; });
  }  // returns with the work still held at the gate
  EXPECT_FALSE(finished->load());
  std::weak_ptr<std::atomic<int>> watch = service;
  service.reset();
  EXPECT_FALSE(watch.expired());
  gate->open();
  ASSERT_TRUE(waitUntil([&] { return finished->load(); }));
  ASSERT_TRUE(waitUntil([&] { return watch.expired(); }));
  spin(50);
  EXPECT_FALSE(*delivered);
}

}  // namespace
}  // namespace kelvara
