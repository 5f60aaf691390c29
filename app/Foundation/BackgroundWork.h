#pragma once
// The application's one way off the GUI thread: work (a database read or write, file removal, a
// keyring or account call, waiting for a run to stop, decoding a picture) runs on the
// application's worker threads, and its result comes back to the GUI thread only while it is
// still wanted.
//
//   class SomeViewModel : public QObject {
//     BackgroundWork loads_;                       // a member: its deliveries die with the model
//     void reload() {
//       loads_.replace([db = services_.database] { return readRows(db); },   // worker thread
//                      [this](Rows rows) { apply(std::move(rows)); });       // GUI thread
//     }
//   };
//
// AppWorkers (one per process, owned by main and by each test executable's main)
// - A platform::WorkerPool of a few threads. Jobs start in submission order; several run at once.
// - Quitting (its destructor, after the QML engine and before the application container): from
//   then on nothing is delivered; every job already submitted still runs, and the destructor
//   waits for them at most `shutdownLimit` in all. A job still running then is left to end on
//   its own while the process exits. Work therefore holds shared ownership of every service it
//   uses (the service handles are shared pointers) and never a raw pointer to a view model or
//   the container, so a late job never meets a destroyed service.
//
// BackgroundWork (a member of the object that receives the results; GUI thread only)
// - run(work, deliver) returns at once. `work()` runs on a worker, never inside the call; then
//   `deliver(result)` (or `deliver()` for work returning void) runs on the GUI thread, later.
//   The work's captures are released on the worker before delivery.
// - A delivery is dropped when invalidate() was called after its run(), when this object is
//   gone (with the default `Delivery::whileOwnerLives`), or when the application is quitting.
//   replace() is invalidate() then run(): only the newest result of a series is applied.
// - `Delivery::always`: deliveries also run after this object is gone (not after invalidate()).
//   For completions handed in by a caller, who guards its own state.
// - `Order::serial`: this object's works run one at a time, in the order of their run() calls,
//   and their deliveries come in that order (the next work starts once the previous delivery
//   has been posted). For works that must not overtake each other (a scan, then the removal of
//   what it listed). Works already queued still run after this object is gone.
// - `Priority::background`: the works run on the workers' lowered threads (nice +10), so a long
//   batch (stills of fifty clips) never takes the CPU the window needs to draw.
// - `work` must not throw (it captures its own errors, e.g. with platform::capture, and hands
//   them to `deliver`). Without an AppWorkers, run() throws std::logic_error.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kelvara::platform {
class WorkerPool;
}

namespace kelvara {

class AppWorkers {
 public:
  struct Options {
    std::size_t threads = 4;
    std::chrono::milliseconds shutdownLimit{2000};
    /// Threads for work the user does not wait on (below the window's priority).
    std::size_t backgroundThreads = 2;
  };
  /// Which threads a job runs on: the ones at the window's priority, or the lowered ones.
  enum class Lane { interactive, background };

  /// Becomes the process's workers until it is destroyed (GUI thread); the workers it replaced,
  /// if any (a test's own beside its main's), are the process's again after it.
  explicit AppWorkers(Options options);
  AppWorkers() : AppWorkers(Options{}) {}
  /// See "Quitting" in the header comment.
  ~AppWorkers();
  AppWorkers(const AppWorkers&) = delete;
  AppWorkers& operator=(const AppWorkers&) = delete;

  /// The process's workers, or null when none exists (thread-safe).
  static AppWorkers* current();

  /// Queues `job`; it returns the delivery to post to the GUI thread (or an empty function).
  /// `thenOnWorker`, when given, runs on the worker after the delivery was posted (or dropped).
  /// Thread-safe; dropped once quitting has begun.
  void submit(std::function<std::function<void()>()> job, std::function<void()> thenOnWorker = {},
              Lane lane = Lane::interactive);

 private:
  struct Shared;
  AppWorkers* replaced_ = nullptr;
  std::chrono::milliseconds shutdownLimit_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<platform::WorkerPool> pool_;
  std::unique_ptr<platform::WorkerPool> backgroundPool_;
};

class BackgroundWork {
 public:
  enum class Delivery { whileOwnerLives, always };
  enum class Order { parallel, serial };
  /// `background`: the works run below the window's priority (long work nobody waits on, which
  /// must not take the CPU from the window), on threads of their own.
  enum class Priority { normal, background };

  explicit BackgroundWork(Delivery delivery = Delivery::whileOwnerLives, Order order = Order::parallel,
                          Priority priority = Priority::normal);
  explicit BackgroundWork(Order order) : BackgroundWork(Delivery::whileOwnerLives, order) {}
  explicit BackgroundWork(Priority priority) : BackgroundWork(Delivery::whileOwnerLives, Order::parallel, priority) {}
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  template <class Work, class Deliver>
  void run(Work work, Deliver deliver);

  template <class Work, class Deliver>
  void replace(Work work, Deliver deliver) {
    invalidate();
    run(std::move(work), std::move(deliver));
  }

  /// Drops every delivery of the runs made so far.
  void invalidate();

 private:
  struct Channel {
    std::uint64_t generation = 0;
    bool ownerAlive = true;
  };
  // Submits `job`, which runs the work and returns the delivery; the delivery is dropped unless
  // this run is still current when it reaches the GUI thread.
  void start(std::function<std::function<void()>()> job);

  struct SerialLine;

  Delivery delivery_;
  AppWorkers::Lane lane_;
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<SerialLine> line_;  // serial order only
};

template <class Work, class Deliver>
void BackgroundWork::run(Work work, Deliver deliver) {
  using Result = std::invoke_result_t<Work&>;
  start([work = std::move(work), deliver = std::move(deliver)]() mutable -> std::function<void()> {
    if constexpr (std::is_void_v<Result>) {
      work();
      return [deliver = std::move(deliver)]() mutable { deliver(); };
    } else {
      auto result = std::make_shared<Result>(work());
      return [deliver = std::move(deliver), result]() mutable { deliver(std::move(*result)); };
    }
  });
}

/// Values pushed from another thread rather than asked for (a subscription's events, a database
/// observation's values, a build's result): runs `fn` on the GUI thread later, never inside the
/// call, in the order of the calls, and only while `receiver` still exists then (a receiver
/// already gone drops it at once). The one way besides BackgroundWork to reach the GUI thread.
void postToGuiThread(const QPointer<QObject>& receiver, std::function<void()> fn);
/// The same for a value that belongs to no object: runs while the application object exists.
void postToGuiThread(std::function<void()> fn);

template <class Receiver>
  requires(!std::is_same_v<Receiver, QObject>)
void postToGuiThread(const QPointer<Receiver>& receiver, std::function<void()> fn) {
  postToGuiThread(QPointer<QObject>(receiver.data()), std::move(fn));
}

}  // namespace kelvara
