#pragma once
// Structured concurrency for blocking C++ code.
//
// A Task runs a function on its own thread. Cancellation is cooperative: cancelling a task sets
// a flag that code running inside it sees through isCancelled() / checkCancellation(), and that
// blocking waits in this module (sleepFor, AsyncStream::next, TaskGroup::next) observe. Tasks
// started while another task runs (on its thread) are its children: cancelling the parent
// cancels them too. Code that is not running inside any task is never cancelled.
//
// All types are thread-safe. Nothing here holds a lock while running user code.
//
// Beside this header (each states its own contract):
//   WorkerPool.h          the shared bounded pool for processor-bound work
//   SerialQueue.h         jobs one at a time, in order, on a pool or a chosen thread
//   Executor.h            the "run this on that thread" hook (the GUI's event loop, a pool)
//   OrderedParallelMap.h  producer → K workers → in-order consumer, bounded in flight
//   BoundedConcurrentMap.h  a list through N child tasks at a time, results in completion order
//   TaskReaper.h          cancel a task without waiting for it
//   StreamSubscription.h  the handle of AsyncStream::deliver

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Concurrency/Executor.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/StreamSubscription.h"
#include "Platform/Errors/Errors.h"

namespace kelvara::platform {

/// The current task's stop token (a token that never stops outside any task).
std::stop_token currentStopToken();

/// True when the current task has been cancelled.
bool isCancelled();

/// Throws CancellationError when the current task has been cancelled.
void checkCancellation();

/// Rethrows `error` unchanged, except that a cancellation in any module's terms
/// (isCancellation()) — and any failure at all while the current task is cancelled — leaves as
/// CancellationError.
[[noreturn]] void rethrowTranslatingCancellation(const std::exception_ptr& error);

/// Runs fn; a cancellation reported in any module's terms (or any failure while the current task
/// is cancelled) leaves as CancellationError, other errors pass unchanged. For the boundaries
/// where a caller treats cancellation as a stop (pipeline passes, user flows).
template <class F>
decltype(auto) translatingCancellation(F&& fn) {
  try {
    return std::forward<F>(fn)();
  } catch (...) {
    rethrowTranslatingCancellation(std::current_exception());
  }
}

/// A monotonic clock that keeps counting while the machine is suspended (CLOCK_BOOTTIME).
struct ContinuousClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ContinuousClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

/// Sleeps for the duration measured on ContinuousClock. Throws CancellationError promptly when
/// the current task is cancelled before or during the sleep.
void sleepFor(std::chrono::nanoseconds duration);

/// How many processors this process may run on (its CPU affinity, which containers and
/// `taskset` narrow), at least 1. For sizing worker pools.
unsigned usableProcessorCount();

/// Hands the pages of memory this process has freed back to the system (malloc_trim). The
/// allocator keeps freed memory in per-thread arenas, where work that allocates and frees large
/// blocks on many threads (speech decoders, decoded frames) leaves it spread and unreusable for
/// the next step; called between such steps it keeps a long run's resident size to what the
/// current step holds. Costs a walk over the arenas (milliseconds); any thread.
void returnFreedMemory();

/// Makes the allocator hand memory back as it is freed: blocks from 128 KiB are mapped on their
/// own and unmapped when freed, and a thread arena's free top beyond 128 KiB is trimmed. Without
/// it glibc raises both limits each time a large block is freed (up to 32 and 64 MiB), so every
/// thread arena of a long run keeps tens of MiB of freed memory at its top, which
/// returnFreedMemory() cannot reach (malloc_trim trims only the main arena's top). Costs a map
/// and an unmap per large block (libraries that decode and encode frames pool theirs). For a
/// program's main, before it starts threads; a sanitizer's own allocator ignores it.
void returnFreedMemoryPromptly();

/// Puts the calling thread below interactive work (nice +10; on Linux the value is per thread):
/// the threads it starts from then on inherit it, so a pipeline run's encoder and detector
/// threads leave the window's GUI and render threads the processor first. It cannot be undone
/// without privileges; a failure is ignored.
void lowerCurrentThreadPriority();

namespace detail {
// Shared cancellation state of one task: its own stop source plus a link to its parent's.
struct TaskContext {
  std::stop_source source;
  std::shared_ptr<TaskContext> parent;
  std::optional<std::stop_callback<std::function<void()>>> parentLink;
};
std::shared_ptr<TaskContext> makeChildContext();
// A context with no parent: nothing but its own cancel() stops it.
std::shared_ptr<TaskContext> makeRootContext();
// The context of the task running on this thread (null outside any task). Work handed to other
// threads on the task's behalf runs in it (runInContext), so it sees the task's cancellation.
std::shared_ptr<TaskContext> currentContext();
// Runs fn with ctx installed as the thread's current task context.
void runInContext(const std::shared_ptr<TaskContext>& ctx, const std::function<void()>& fn);
// Blocks on cv until pred() or the current task's cancellation; returns pred().
bool waitCancellable(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                     const std::function<bool()>& pred);
}  // namespace detail

/// The outcome of a function: a value or the exception it threw.
template <class T>
class Result {
 public:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  static Result success(Stored v) { return Result(std::move(v)); }
  static Result failure(std::exception_ptr e) { return Result(std::move(e)); }
  bool ok() const { return std::holds_alternative<Stored>(state_); }
  std::exception_ptr error() const { return ok() ? nullptr : std::get<std::exception_ptr>(state_); }
  /// The value, or rethrows the stored exception.
  Stored get() const& {
    if (!ok()) std::rethrow_exception(std::get<std::exception_ptr>(state_));
    return std::get<Stored>(state_);
  }
  Stored get() && {
    if (!ok()) std::rethrow_exception(std::get<std::exception_ptr>(state_));
    return std::move(std::get<Stored>(state_));
  }

 private:
  explicit Result(Stored v) : state_(std::move(v)) {}
  explicit Result(std::exception_ptr e) : state_(std::move(e)) {}
  std::variant<Stored, std::exception_ptr> state_;
};

/// Runs fn and captures its result or exception.
template <class F>
auto capture(F&& fn) -> Result<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  try {
    if constexpr (std::is_void_v<T>) {
      fn();
      return Result<T>::success(std::monostate{});
    } else {
      return Result<T>::success(fn());
    }
  } catch (...) {
    return Result<T>::failure(std::current_exception());
  }
}

/// Marks a Task that does not inherit the cancellation of the task that starts it.
struct Detached {};
inline constexpr Detached detached{};

/// A unit of work on its own thread. Move-only. Destroying or move-assigning over a running Task
/// cancels it and waits for it (so a Task never outlives its owner); to cancel one without
/// waiting, hand it to a TaskReaper (Platform/Concurrency/TaskReaper.h). The function object and
/// its captures are destroyed on the task's thread before its result becomes available.
template <class T>
class Task {
 public:
  using Value = typename Result<T>::Stored;

  Task() = default;
  /// A child of the current task (cancelled with it).
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Task>)
  explicit Task(F&& fn) : Task(detail::makeChildContext(), std::forward<F>(fn)) {}
  /// Unrelated to the current task: only its own cancel() stops it.
  template <class F>
  Task(Detached, F&& fn) : Task(detail::makeRootContext(), std::forward<F>(fn)) {}

  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Task() { reset(); }

  bool valid() const { return state_ != nullptr; }
  void cancel() {
    if (state_) state_->context->source.request_stop();
  }
  bool isCancelled() const { return state_ && state_->context->source.stop_requested(); }
  bool isFinished() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->result.has_value();
  }
  /// Waits for the task to end (not cancellable: the task's own work decides when it ends).
  void wait() const {
    if (!state_) return;
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->result.has_value(); });
  }
  /// Waits and returns the value, or rethrows what the task threw.
  Value value() const {
    wait();
    std::lock_guard lock(state_->mutex);
    return state_->result->get();
  }
  Result<T> result() const {
    wait();
    std::lock_guard lock(state_->mutex);
    return *state_->result;
  }
  /// Runs fn once the task has ended: on the task's thread right after its result became
  /// available, or at once on the calling thread when it already has (or the Task is empty).
  /// fn must not throw, nor wait for this Task (it may run on the task's own thread).
  void whenFinished(std::function<void()> fn) const {
    if (state_) {
      std::unique_lock lock(state_->mutex);
      if (!state_->result) {
        state_->onFinished.push_back(std::move(fn));
        return;
      }
    }
    fn();
  }

 private:
  template <class F>
  Task(std::shared_ptr<detail::TaskContext> context, F&& fn) : state_(std::make_shared<State>()) {
    state_->context = std::move(context);
    auto state = state_;
    state_->thread = std::thread([state, f = std::optional<std::decay_t<F>>(std::forward<F>(fn))]() mutable {
      std::optional<Result<T>> out;
      detail::runInContext(state->context, [&] {
        out.emplace(capture(*f));
        f.reset();  // the captures go before anyone can see the result
      });
      std::vector<std::function<void()>> hooks;
      {
        std::lock_guard lock(state->mutex);
        state->result = std::move(out);
        hooks.swap(state->onFinished);
      }
      state->cv.notify_all();
      for (auto& hook : hooks) hook();
    });
  }

  struct State {
    std::shared_ptr<detail::TaskContext> context;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Result<T>> result;
    std::vector<std::function<void()>> onFinished;
    ~State() {
      if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
      }
    }
  };
  void reset() {
    if (!state_) return;
    cancel();
    if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id()) state_->thread.join();
    state_.reset();
  }
  std::shared_ptr<State> state_;
};

/// Starts fn as a task; the returned Task owns it.
template <class F>
auto spawn(F&& fn) -> Task<std::invoke_result_t<F>> {
  return Task<std::invoke_result_t<F>>(std::forward<F>(fn));
}

/// Starts fn as a task that does not inherit the current task's cancellation.
template <class F>
auto spawnDetached(F&& fn) -> Task<std::invoke_result_t<F>> {
  return Task<std::invoke_result_t<F>>(detached, std::forward<F>(fn));
}

/// A set of child tasks that run at most maxConcurrency at a time (0 = no bound). Results are
/// delivered in completion order by next(). Cancelling the group (or the task that owns it)
/// cancels every child; tasks not yet started are then never started. The destructor cancels
/// and waits for all children.
///
/// Threads: each running child has a thread of the group's own (children may block for as long
/// as they like); a thread runs queued children one after another and ends when none is left.
/// Ended threads are joined by the next addTask()/next() (and the destructor), so a long-lived
/// group holds no more threads than children it runs at once.
template <class T>
class TaskGroup {
 public:
  explicit TaskGroup(std::size_t maxConcurrency = 0);
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  /// Queues a child; it starts as soon as a slot is free.
  void addTask(std::function<T()> fn);
  /// The next finished child's result in completion order; nullopt once every added child has
  /// been delivered. Blocks; throws CancellationError when the calling task is cancelled.
  std::optional<Result<T>> next();
  /// Waits for every child and rethrows the first failure (in completion order).
  void waitForAll();
  void cancelAll();
  bool isCancelled() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

/// An unbounded multi-producer, single-consumer stream. yield() never blocks and is ignored
/// after finish(); next() blocks until an element arrives or the stream is finished and drained
/// (nullopt). Copies share one stream. next() throws CancellationError when the consuming task is
/// cancelled. The termination handler runs once, on finish() or when the last handle goes away
/// (a delivery's subscription counts as a handle).
///
/// Instead of pulling with next(), the consumer may have the elements pushed to it on a thread of
/// its choosing with deliver(executor, onElement, onFinished): see there.
template <class T>
class AsyncStream {
 public:
  AsyncStream() : state_(std::make_shared<State>()) {}

  /// Returns false (and drops the element) once finished.
  bool yield(T value) const {
    std::function<void()> notify;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->finished) return false;
      state_->buffer.push_back(std::move(value));
      notify = state_->notify;
    }
    state_->cv.notify_all();
    if (notify) notify();
    return true;
  }
  void finish() const {
    std::function<void()> handler;
    std::function<void()> notify;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->finished) return;
      state_->finished = true;
      handler = std::move(state_->onTermination);
      state_->onTermination = nullptr;
      notify = state_->notify;
    }
    state_->cv.notify_all();
    if (notify) notify();
    if (handler) handler();
  }
  std::optional<T> next() const {
    std::unique_lock lock(state_->mutex);
    const bool ready =
        detail::waitCancellable(lock, state_->cv, [&] { return !state_->buffer.empty() || state_->finished; });
    if (!ready) throw CancellationError();
    if (state_->buffer.empty()) return std::nullopt;
    T value = std::move(state_->buffer.front());
    state_->buffer.pop_front();
    return value;
  }
  /// Non-blocking: an element if one is buffered.
  std::optional<T> tryNext() const {
    std::lock_guard lock(state_->mutex);
    if (state_->buffer.empty()) return std::nullopt;
    T value = std::move(state_->buffer.front());
    state_->buffer.pop_front();
    return value;
  }
  bool isFinished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
  }
  void setOnTermination(std::function<void()> handler) const {
    std::lock_guard lock(state_->mutex);
    state_->onTermination = std::move(handler);
  }
  /// Drains the stream to the end (for tests and simple consumers).
  std::vector<T> collect() const {
    std::vector<T> out;
    while (auto v = next()) out.push_back(std::move(*v));
    return out;
  }

  /// Becomes the stream's consumer by delivery: every element, in order, is handed to onElement
  /// through `executor` (an empty one: the shared worker pool), one call at a time and never on
  /// the producer's thread; once the stream is finished and drained, onFinished runs once the
  /// same way. Elements yielded before the call are delivered too. Do not call next(), tryNext()
  /// or deliver() again on a stream with a delivery. Callbacks must not throw. Deliveries stop
  /// when the returned subscription is cancelled or destroyed (see StreamSubscription).
  StreamSubscription deliver(Executor executor, std::function<void(T)> onElement,
                             std::function<void()> onFinished = {}) const {
    auto queue = std::make_shared<SerialQueue>(std::move(executor));
    auto delivery = std::make_shared<Delivery>();
    delivery->state = state_;
    delivery->onElement = std::move(onElement);
    delivery->onFinished = std::move(onFinished);
    auto stopped = delivery->stopped;
    {
      std::lock_guard lock(state_->mutex);
      state_->notify = [queue = std::weak_ptr<SerialQueue>(queue), weak = std::weak_ptr<Delivery>(delivery)] {
        Delivery::schedule(queue, weak);
      };
    }
    Delivery::schedule(queue, delivery);  // what is buffered already, or the end
    return StreamSubscription(std::move(delivery), std::move(queue), std::move(stopped));
  }

 private:
  struct State;
  // The push side of deliver(): drains the buffer on the subscription's serial queue.
  struct Delivery {
    std::shared_ptr<State> state;
    std::function<void(T)> onElement;
    std::function<void()> onFinished;
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> drainQueued{false};
    bool endDelivered = false;  // touched only by drains, which never overlap

    static void schedule(const std::weak_ptr<SerialQueue>& weakQueue, const std::weak_ptr<Delivery>& weak) {
      auto queue = weakQueue.lock();
      auto self = weak.lock();
      if (!queue || !self || self->drainQueued.exchange(true)) return;
      queue->async([self] { self->drain(); });
    }
    void drain() {
      drainQueued.store(false);  // what is yielded from here on queues another drain
      while (!stopped->load()) {
        std::optional<T> value;
        {
          std::lock_guard lock(state->mutex);
          if (!state->buffer.empty()) {
            value.emplace(std::move(state->buffer.front()));
            state->buffer.pop_front();
          } else if (!state->finished || endDelivered) {
            return;
          }
        }
        if (value) {
          onElement(std::move(*value));
          continue;
        }
        endDelivered = true;
        if (onFinished) onFinished();
        return;
      }
    }
  };

  struct State {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::deque<T> buffer;
    bool finished = false;
    std::function<void()> onTermination;
    std::function<void()> notify;  // set by deliver(); holds no strong reference
    ~State() {
      if (onTermination) onTermination();
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace kelvara::platform

namespace kelvara {
// Cancellation is vocabulary of every layer: also reachable without the platform prefix.
using platform::checkCancellation;
using platform::currentStopToken;
using platform::isCancelled;
using platform::translatingCancellation;
}  // namespace kelvara

#include "Platform/Concurrency/internal/TaskGroupImpl.h"
