#pragma once
// Per-connection state shared by the queue, the Database facade and the SQLite hooks. Touched
// only by the thread that holds the queue.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace kelvara::platform::detail {

class ObservationRegistry;

struct ConnectionState {
  sqlite3* handle = nullptr;
  /// Tables changed by the open transaction (lower-case names), collected by the update hook.
  std::set<std::string> pendingTables;
  /// One entry per commit not yet processed: the tables it changed.
  std::vector<std::set<std::string>> committedChanges;
  /// While an observation fetches: where the authorizer records the tables it reads.
  std::set<std::string>* readRegion = nullptr;
  bool processingCommits = false;
  /// Set by the authorizer while a DROP TABLE/VIEW is being prepared (reset before each prepare).
  bool preparingDrop = false;
  /// Runs the observations affected by committedChanges (set by the queue).
  std::function<void()> onCommitted;
};

}  // namespace kelvara::platform::detail
