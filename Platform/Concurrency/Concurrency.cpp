/*
 * Keeps the current task's cancellation state in a per-thread pointer and builds the cancellable
 * waits on it, next to a few process and thread tuning calls. A context is made first, linked to
 * the creating thread's task or standing alone, and runInContext then installs it on the thread
 * that does the work. From there the cancellation checks, sleepFor and waitCancellable read it
 * without being handed a token.
 */
#include "Platform/Concurrency/Concurrency.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <cerrno>
#include <thread>

namespace kelvara::platform {
namespace {
// Null outside any task. A new thread starts with null too, so work moved to another thread sees
// its task's cancellation only through runInContext.
thread_local std::shared_ptr<detail::TaskContext> tCurrent;
}  // namespace

std::stop_token currentStopToken() { return tCurrent ? tCurrent->source.get_token() : std::stop_token{}; }

bool isCancelled() { return tCurrent && tCurrent->source.stop_requested(); }

void checkCancellation() {
  if (isCancelled()) throw CancellationError();
}

void rethrowTranslatingCancellation(const std::exception_ptr& error) {
  if (isCancellation(error) || isCancelled()) throw CancellationError();
  std::rethrow_exception(error);
}

ContinuousClock::time_point ContinuousClock::now() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

// A zero or negative duration returns without waiting, but still throws if the task is already
// cancelled. A 600 ms sleep waits in slices of about 250, 250 and 100 ms.
void sleepFor(std::chrono::nanoseconds duration) {
  checkCancellation();
  const auto deadline = ContinuousClock::now() + duration;
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  const auto token = currentStopToken();
  for (;;) {
    const auto now = ContinuousClock::now();
    if (now >= deadline) return;
    // Wait in bounded slices on the steady clock and re-read the continuous clock, so time spent
    // suspended counts towards the deadline.
    const auto slice = std::min<std::chrono::nanoseconds>(deadline - now, std::chrono::milliseconds(250));
    // Nothing notifies this local cv and the predicate stays false, so only the end of the slice
    // or a stop request ends the wait.
    cv.wait_for(lock, token, slice, [] { return false; });
    if (token.stop_requested()) throw CancellationError();
  }
}

unsigned usableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

void returnFreedMemory() { ::malloc_trim(0); }

void returnFreedMemoryPromptly() {
  // Setting either limit also stops glibc from raising them; these are its starting values.
  constexpr int kLimit = 128 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, kLimit);
  ::mallopt(M_TRIM_THRESHOLD, kLimit);
}

void lowerCurrentThreadPriority() {
  constexpr int kBackgroundNice = 10;
  const auto tid = static_cast<id_t>(::gettid());
  // getpriority can return -1 as a valid nice value, so only errno, cleared beforehand, tells a
  // failure apart.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno != 0 || current >= kBackgroundNice) return;
  (void)::setpriority(PRIO_PROCESS, tid, kBackgroundNice);
}

namespace detail {

std::shared_ptr<TaskContext> makeChildContext() {
  auto ctx = std::make_shared<TaskContext>();
  if (tCurrent) {
    ctx->parent = tCurrent;
    // If the parent is already stopped, the callback runs during this construction and the child
    // starts cancelled. It captures the stop source rather than ctx, because ctx owns the callback
    // and would otherwise keep itself alive.
    ctx->parentLink.emplace(tCurrent->source.get_token(),
                            std::function<void()>([source = ctx->source]() mutable { source.request_stop(); }));
  }
  return ctx;
}

std::shared_ptr<TaskContext> makeRootContext() { return std::make_shared<TaskContext>(); }

std::shared_ptr<TaskContext> currentContext() { return tCurrent; }

void runInContext(const std::shared_ptr<TaskContext>& ctx, const std::function<void()>& fn) {
  auto previous = std::exchange(tCurrent, ctx);
  // Restores the previous context even when fn throws, so nested calls unwind to the outer task.
  struct Restore {
    std::shared_ptr<TaskContext>& slot;
    std::shared_ptr<TaskContext> previous;
    ~Restore() { slot = std::move(previous); }
  } restore{tCurrent, std::move(previous)};
  fn();
}

// The caller must hold the lock, and holds it again on return. A true pred() wins over a stop
// request, so false means cancelled with nothing ready; AsyncStream::next turns that into
// CancellationError.
bool waitCancellable(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                     const std::function<bool()>& pred) {
  return cv.wait(lock, currentStopToken(), pred);
}

}  // namespace detail
}  // namespace kelvara::platform
