#pragma once
// boundedConcurrentMap(items, maxConcurrent, transform): applies transform to every item with a
// fixed number of transformations in flight, and returns the results in the order the
// transformations finished (not the order of the items: callers that need the item order match
// results to items themselves, e.g. by an id the result carries).
//
// Contract
// - An empty list returns an empty list at once: no task is started, transform is never called.
// - The first min(items, limit) items start at once, in list order, where limit is
//   max(maxConcurrent, 1); after that a new item starts, in list order, only when one has
//   finished, so the number in flight stays at the limit while work remains.
// - Each transformation is a child task of the calling task, on a thread of its own (they may
//   block for long: network requests). When the caller is cancelled the children are cancelled
//   with it; the map itself checks no cancellation, so it still starts every remaining item
//   (those children start cancelled and see it through isCancelled()/checkCancellation()) and
//   waits for every one of them. The waits are not cancellable.
// - transform(const Item&) is called from several threads at once and reads its item from the
//   caller's unchanging list. It is not meant to fail: each caller turns a failed request into a
//   result of its own. Should one throw all the same, the map still runs and waits for every
//   item, then rethrows the first exception (in completion order) instead of returning.
// - The result list is built on the calling thread only.
//
// Blocking; returns when every transformation has ended and its thread has been joined.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara::platform {

template <class Item, class Transform>
auto boundedConcurrentMap(const std::vector<Item>& items, int maxConcurrent, Transform&& transform)
    -> std::vector<std::invoke_result_t<Transform&, const Item&>> {
  using R = std::invoke_result_t<Transform&, const Item&>;
  static_assert(!std::is_void_v<R>, "the transform must return a result");
  std::vector<R> results;
  if (items.empty()) return results;
  results.reserve(items.size());

  const std::size_t limit = std::min(items.size(), static_cast<std::size_t>(std::max(maxConcurrent, 1)));
  std::vector<std::optional<R>> outputs(items.size());  // each child writes only its own entry
  std::vector<std::exception_ptr> failures(items.size());
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::size_t> finished;  // indices of items whose transformation ended
  std::vector<Task<void>> children;  // declared last: destroyed (cancelled and joined) first
  children.reserve(items.size());

  auto start = [&](std::size_t index) {
    children.emplace_back([&, index] {
      try {
        outputs[index].emplace(transform(items[index]));
      } catch (...) {
        failures[index] = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        finished.push_back(index);
      }
      cv.notify_one();
    });
  };

  std::size_t next = 0;
  for (; next < limit; ++next) start(next);
  std::exception_ptr firstFailure;
  for (std::size_t done = 0; done < items.size(); ++done) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return !finished.empty(); });
      index = finished.front();
      finished.pop_front();
    }
    children[index].wait();
    children[index] = Task<void>();  // joins its thread now rather than at the end
    if (failures[index]) {
      if (!firstFailure) firstFailure = failures[index];
    } else {
      results.push_back(std::move(*outputs[index]));
      outputs[index].reset();
    }
    if (next < items.size()) start(next++);
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
  return results;
}

}  // namespace kelvara::platform
