#pragma once
// Internals of value observation; include DatabaseQueue.h instead.
//
// An observation re-runs its fetch on the queue's connection right after every commit that
// changed one of the tables its previous fetch read, so each commit is seen in its own value and
// a rolled-back change never is. The fetched values are handed, in commit order, to the
// observation's own delivery thread, which calls the user's callback.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kelvara::platform {
class Database;
}

namespace kelvara::platform::detail {

class ObservationRegistry;

class ObservationCore : public std::enable_shared_from_this<ObservationCore> {
 public:
  /// Runs the user's fetch and returns the delivery of its value to the user's callback.
  using Fetch = std::function<std::function<void()>(Database&)>;
  using ErrorHandler = std::function<void(std::exception_ptr)>;

  ObservationCore(Fetch fetch, ErrorHandler onError, std::weak_ptr<ObservationRegistry> registry);
  ~ObservationCore();

  /// Starts the delivery thread.
  void start();
  /// Fetches on the connection (the caller holds the queue) and queues the value for delivery.
  /// A failure of the first fetch is rethrown; a later failure ends the observation and is
  /// delivered to the error handler.
  void refresh(Database& db, std::set<std::string>*& regionSlot, bool initial);
  /// True when one of the tables (lower-case names) is in the region of the last fetch.
  bool isInterestedIn(const std::set<std::string>& tables) const;
  /// Stops fetching and delivering. Waits for a fetch or a callback in progress, except when
  /// called from that callback itself.
  void cancel();
  bool isActive() const;

 private:
  void runDeliveries();
  void push(std::function<void()> delivery);

  Fetch fetch_;
  ErrorHandler onError_;
  std::weak_ptr<ObservationRegistry> registry_;
  std::set<std::string> region_;  // touched only while the queue is held

  std::recursive_mutex fetchMutex_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> pending_;
  bool cancelled_ = false;
  bool ended_ = false;
  std::thread worker_;
  std::thread::id workerId_;
};

/// The observations of one queue.
class ObservationRegistry {
 public:
  void add(const std::shared_ptr<ObservationCore>& core);
  void remove(const ObservationCore* core);
  std::vector<std::shared_ptr<ObservationCore>> snapshot() const;
  void cancelAll();

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ObservationCore>> cores_;
};

}  // namespace kelvara::platform::detail
