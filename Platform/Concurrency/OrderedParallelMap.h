#pragma once
// An ordered, bounded parallel map with back-pressure: a producer pulled on the calling thread,
// up to K transforms at once on the worker pool, results consumed on the calling thread strictly
// in input order. The shape of a decode → K workers → in-order encode pipeline whose memory stays
// flat however long the input is.
//
//   orderedParallelMap(options,
//       [&]() -> std::optional<Frame> { ... },        // produce: the next item, nullopt at the end
//       [&](Frame&& f) -> Picture { ... },            // transform: on pool threads, in parallel
//       [&](Picture&& p) { ... });                    // consume: calling thread, input order
//
// Contract
// - produce() and consume() run on the calling thread, never at the same time. produce() is
//   called only when there is room: fewer than maxInFlight items taken and not yet consumed, and
//   fewer than maxWaiting of them not yet started by a worker. So at most maxInFlight items (and
//   their results) exist at once, whatever the input length. Ready results are consumed before
//   the producer is asked for more.
// - transform(item) runs at most `workers` at a time on WorkerPool threads, inside the calling
//   task's context: isCancelled()/checkCancellation() there see the caller's cancellation, and
//   tasks it starts are the caller's children. When no transform of this map is running and the
//   caller would otherwise wait (the pool is busy with other work, or the map runs inside a pool
//   job), the calling thread runs the oldest waiting item itself, so the map always progresses.
// - With workers <= 1 nothing leaves the calling thread: produce, transform, consume, one item
//   after another.
// - Results are consumed in input order whatever order the transforms finish in. A transform
//   that throws has its exception rethrown at its item's turn, after every earlier result was
//   consumed; no later result is consumed then.
// - Cancellation of the calling task is checked before each produce() and ends every wait of
//   the calling thread with CancellationError.
// - On every way out (the end, a throwing produce/transform/consume, cancellation) the map stops
//   starting items, destroys the items not yet started and the results not consumed on the
//   calling thread, and waits (not cancellably) for the transforms already running; then it
//   returns or rethrows. Nothing of the map runs after it has returned.
//
// Blocking; any thread (inside or outside a task, also a pool job).

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/WorkerPool.h"

namespace kelvara::platform {

struct OrderedParallelMapOptions {
  /// Transforms running at once (0 counts as 1; 1 runs everything on the calling thread).
  std::size_t workers = 1;
  /// Items taken from the producer and not yet consumed; 0 means 2 × workers.
  std::size_t maxInFlight = 0;
  /// Of those, items not yet started by a worker; 0 means no bound beyond maxInFlight.
  std::size_t maxWaiting = 0;
  /// The pool the transforms run on; null means WorkerPool::shared().
  WorkerPool* pool = nullptr;
};

namespace detail {

template <class In, class Out>
struct OrderedMapState {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::deque<std::pair<std::size_t, In>> waiting;  // taken, not yet started
  std::deque<std::optional<Result<Out>>> window;   // taken, not yet consumed; front = `consumed`
  std::size_t consumed = 0;
  std::size_t produced = 0;
  std::size_t workers = 1;
  std::size_t running = 0;    // transforms in progress (workers and the calling thread)
  std::size_t scheduled = 0;  // worker jobs with the pool (waiting to start or running)
  bool callerRunning = false;
  bool closing = false;
  std::function<Result<Out>(In&&)> run;  // the caller's transform in the caller's context
  WorkerPool* pool = nullptr;

  // Runs the transform of one taken item and files its result; lock is held on entry and exit.
  void runTaken(std::unique_lock<std::mutex>& lock, std::size_t index, In item) {
    ++running;
    lock.unlock();
    std::optional<Result<Out>> out;
    {
      In mine = std::move(item);  // destroyed before the transform counts as finished
      out.emplace(run(std::move(mine)));
    }
    lock.lock();
    --running;
    window[index - consumed] = std::move(out);
    cv.notify_all();
  }

  // Worker jobs the pool should get now (lock held): one per waiting item, as far as the worker
  // budget allows; the calling thread, when it runs an item, takes a share of that budget.
  std::size_t jobsWanted() {
    const std::size_t caller = callerRunning ? 1 : 0;
    const std::size_t notStarted = scheduled - (running - caller);  // jobs the pool has yet to start
    const std::size_t busy = scheduled + caller;
    if (busy >= workers || waiting.size() <= notStarted) return 0;
    const std::size_t wanted = std::min(waiting.size() - notStarted, workers - busy);
    scheduled += wanted;
    return wanted;
  }

  static void submit(const std::shared_ptr<OrderedMapState>& self, std::size_t jobs) {
    for (std::size_t i = 0; i < jobs; ++i) self->pool->submit([self] { workOne(self); });
  }

  // One worker step: one item, then back to the end of the pool's queue, so maps and other
  // users of the pool share it fairly.
  static void workOne(const std::shared_ptr<OrderedMapState>& self) {
    std::unique_lock lock(self->mutex);
    if (self->closing || self->waiting.empty() || self->running >= self->workers) {
      --self->scheduled;  // whoever holds the budget hands out new jobs when it is done
      self->cv.notify_all();
      return;
    }
    auto [index, item] = std::move(self->waiting.front());
    self->waiting.pop_front();
    self->cv.notify_all();  // room for the producer
    self->runTaken(lock, index, std::move(item));
    const bool again = !self->closing && !self->waiting.empty();
    if (!again) --self->scheduled;
    lock.unlock();
    if (again) self->pool->submit([self] { workOne(self); });
  }
};

}  // namespace detail

template <class Produce, class Transform, class Consume>
void orderedParallelMap(const OrderedParallelMapOptions& options, Produce&& produce, Transform&& transform,
                        Consume&& consume) {
  using Produced = std::invoke_result_t<Produce&>;
  using In = typename Produced::value_type;
  static_assert(std::is_same_v<Produced, std::optional<In>>, "produce() must return std::optional<Item>");
  using Out = std::invoke_result_t<Transform&, In&&>;
  static_assert(!std::is_void_v<Out>, "transform must return a result");

  const std::size_t workers = std::max<std::size_t>(1, options.workers);
  if (workers == 1) {
    for (;;) {
      checkCancellation();
      std::optional<In> item = produce();
      if (!item) return;
      consume(std::invoke(transform, std::move(*item)));
    }
  }
  const std::size_t maxInFlight = options.maxInFlight > 0 ? options.maxInFlight : 2 * workers;
  const std::size_t maxWaiting = options.maxWaiting > 0 ? options.maxWaiting : maxInFlight;

  using State = detail::OrderedMapState<In, Out>;
  auto state = std::make_shared<State>();
  state->pool = options.pool ? options.pool : &WorkerPool::shared();
  state->workers = workers;
  state->run = [&transform, context = detail::currentContext()](In&& item) {
    std::optional<Result<Out>> out;
    detail::runInContext(context, [&] { out.emplace(capture([&]() -> Out { return std::invoke(transform, std::move(item)); })); });
    return std::move(*out);
  };

  // Stops the map: nothing starts any more, running transforms are waited for, and what is left
  // is destroyed here rather than on a pool thread.
  auto close = [&] {
    std::deque<std::pair<std::size_t, In>> waiting;
    std::deque<std::optional<Result<Out>>> window;
    {
      std::unique_lock lock(state->mutex);
      state->closing = true;
      state->cv.wait(lock, [&] { return state->running == 0; });
      waiting.swap(state->waiting);
      window.swap(state->window);
      state->run = nullptr;
    }
  };

  try {
    bool exhausted = false;
    for (;;) {
      std::optional<Result<Out>> ready;
      {
        std::unique_lock lock(state->mutex);
        auto frontDone = [&] { return !state->window.empty() && state->window.front().has_value(); };
        auto room = [&] {
          return !exhausted && state->window.size() < maxInFlight && state->waiting.size() < maxWaiting;
        };
        auto unattended = [&] { return state->running == 0 && !state->waiting.empty(); };
        if (exhausted && state->window.empty()) break;
        if (!frontDone() && !room() &&
            !detail::waitCancellable(lock, state->cv, [&] { return frontDone() || room() || unattended(); })) {
          throw CancellationError();
        }
        if (frontDone()) {
          ready = std::move(state->window.front());
          state->window.pop_front();
          ++state->consumed;
        } else if (!room()) {
          // Nothing of ours runs: take the oldest waiting item on this thread.
          auto [index, item] = std::move(state->waiting.front());
          state->waiting.pop_front();
          state->callerRunning = true;
          state->runTaken(lock, index, std::move(item));
          state->callerRunning = false;
          const std::size_t jobs = state->closing ? 0 : state->jobsWanted();
          lock.unlock();
          State::submit(state, jobs);
          continue;
        }
      }
      if (ready) {
        consume(std::move(*ready).get());
        continue;
      }
      checkCancellation();
      std::optional<In> item = produce();
      if (!item) {
        exhausted = true;
        continue;
      }
      std::size_t jobs = 0;
      {
        std::lock_guard lock(state->mutex);
        state->waiting.emplace_back(state->produced++, std::move(*item));
        state->window.emplace_back();
        jobs = state->jobsWanted();
      }
      State::submit(state, jobs);
    }
  } catch (...) {
    close();
    throw;
  }
  close();
}

}  // namespace kelvara::platform
