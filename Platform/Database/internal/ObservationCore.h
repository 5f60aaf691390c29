#pragma once
// Internals of value observation; include DatabaseQueue.h instead.
//
// An observation re-runs its fetch on the queue's connection right after every commit that
// changed one of the tables its previous fetch read, so each commit is seen in its own value and
// a rolled-back change never is. The fetched values are handed, in commit order, to the
// observation's own serial queue, which calls the user's callback through the observation's
// executor (by default on the shared worker pool).

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Concurrency/Executor.h"
#include "Platform/Concurrency/SerialQueue.h"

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

  /// Deliveries go through `executor`; an empty one means the shared worker pool.
  ObservationCore(Fetch fetch, ErrorHandler onError, std::weak_ptr<ObservationRegistry> registry,
                  Executor executor);
  /// Fetches on the connection (the caller holds the queue) and queues the value for delivery.
  /// A failure of the first fetch is rethrown; a later failure ends the observation and is
  /// delivered to the error handler.
  void refresh(Database& db, std::set<std::string>*& regionSlot, bool initial);
  /// True when one of the tables (lower-case names) is in the region of the last fetch.
  bool isInterestedIn(const std::set<std::string>& tables) const;
  /// Stops fetching and delivering. Waits for a fetch or a callback in progress, except when
  /// called from that callback itself; deliveries not yet made are dropped.
  void cancel();
  bool isActive() const;

 private:
  void push(std::function<void()> delivery);

  Fetch fetch_;
  ErrorHandler onError_;
  std::weak_ptr<ObservationRegistry> registry_;
  std::set<std::string> region_;  // touched only while the queue is held

  std::recursive_mutex fetchMutex_;
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  bool ended_ = false;
  SerialQueue deliveries_;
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
