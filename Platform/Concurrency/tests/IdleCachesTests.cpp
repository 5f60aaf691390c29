// The registry of caches kept for reuse: who is released, and a registration's end against a
// release that runs at the same time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "Platform/Concurrency/IdleCaches.h"

namespace kelvara::platform {
namespace {

TEST(IdleCaches, EveryLiveRegistrationIsReleasedAndAnEndedOneNever) {
  int a = 0, b = 0, c = 0;
  auto first = registerIdleCache([&] { ++a; });
  std::optional<IdleCacheRegistration> second = registerIdleCache([&] { ++b; });
  IdleCacheRegistration moved = registerIdleCache([&] { ++c; });
  IdleCacheRegistration target = std::move(moved);  // the cache follows its registration
  auto throwing = registerIdleCache([] { throw std::runtime_error("a release that fails"); });

  releaseIdleCaches();
  second.reset();
  releaseIdleCaches();

  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  target = IdleCacheRegistration();
  releaseIdleCaches();
  EXPECT_EQ(c, 2);
}

// An owner ends its registration before it frees what the release touches: the end must wait
// for a release in progress.
TEST(IdleCaches, EndingARegistrationWaitsForItsReleaseInProgress) {
  std::mutex m;
  std::condition_variable cv;
  bool inRelease = false, letGo = false;
  std::atomic<bool> releaseDone{false}, endedBeforeDone{false};
  std::optional<IdleCacheRegistration> registration = registerIdleCache([&] {
    std::unique_lock lock(m);
    inRelease = true;
    cv.notify_all();
    cv.wait(lock, [&] { return letGo; });
    releaseDone = true;
  });
  std::thread releaser([] { releaseIdleCaches(); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return inRelease; });
  }
  std::thread ender([&] {
    registration.reset();
    endedBeforeDone = !releaseDone;
  });
  // The ender is now blocked on the release (or about to be); letting it go ends both.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(m);
    letGo = true;
  }
  cv.notify_all();
  ender.join();
  releaser.join();
  EXPECT_FALSE(endedBeforeDone);
  EXPECT_TRUE(releaseDone);
}

}  // namespace
}  // namespace kelvara::platform
