#pragma once
// The serial database queue: one SQLite connection and the only way to it.
//
// Every access runs a closure with the connection, one access at a time, whatever thread calls:
//   write(fn)                  fn runs inside an immediate transaction (BEGIN IMMEDIATE), which is
//                              committed when fn returns and rolled back when it throws.
//   read(fn)                   fn runs inside a read-only transaction (PRAGMA query_only): a
//                              statement that would write fails with SQLITE_READONLY.
//   writeWithoutTransaction(fn) fn runs without a transaction of ours; each statement commits
//                              on its own unless fn opens one (migrations need this).
// The caller's thread runs the closure while it holds the queue; the calls block until their
// turn comes. An access from inside another access on the same thread throws std::logic_error
// (it would otherwise deadlock). The Database& and everything prepared from it must not leave the
// closure; results must be values (a closure returning a reference does not compile).
//
// Connection configuration: SQLite's defaults (rollback journal) plus foreign-key enforcement
// when Configuration::foreignKeysEnabled (the default) and a busy timeout: the application and
// the command-line tool share one file, so an access that meets another process's lock waits for
// it (up to Configuration::busyTimeout, then SQLITE_BUSY) instead of failing at once; writes begin
// IMMEDIATE and reads never upgrade, so two waiting processes cannot deadlock. Opening a file
// creates it when missing, private to the user (mode 0600, which SQLite gives its journal too);
// its folder must exist.
//
// Value observation: observe(fetch, onChange) runs fetch once at the start and then again right
// after every commit that changed a table read by its previous run (tables read are recorded by
// SQLite's authorizer, changes by the update/commit/rollback hooks; the fetch never runs inside a
// hook). Each value is handed to onChange in commit order, one call at a time: one value per such
// commit, each showing the database as that commit left it, and never a value showing a
// rolled-back change. The first value is delivered the same way. Deliveries go through the
// executor given to observe() (the GUI passes one that posts to its event loop), or, without one,
// to a thread of the shared worker pool; never on the committing thread, never inside the queue.
// Commits of other connections to the same file (the command-line tool beside the application)
// have no hooks here: while observations exist, the queue checks the file's data version every
// Configuration::externalChangeCheck and, when another connection committed, re-runs every
// observation once (it cannot know which tables changed). A check never waits for the queue: it
// is skipped while an access runs and made at the next interval.
//
// Thread-safe. Destroying the queue cancels its observations and closes the connection; no access
// may be running then.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "Platform/Concurrency/Executor.h"
#include "Platform/Database/Database.h"
#include "Platform/Database/DatabaseObservation.h"
#include "Platform/Database/internal/ObservationCore.h"

namespace kelvara::platform {

namespace detail {
struct ConnectionState;
}

/// Connection settings; everything not listed stays at SQLite's default.
struct DatabaseConfiguration {
  bool foreignKeysEnabled = true;
  /// How long an access waits for another connection's lock before failing with SQLITE_BUSY.
  std::chrono::milliseconds busyTimeout{10000};
  /// How often observations look for commits of other connections; zero: never.
  std::chrono::milliseconds externalChangeCheck{500};
};

class DatabaseQueue {
  struct Passkey {};

 public:
  using Configuration = DatabaseConfiguration;

  /// Opens (creating when missing) the SQLite file at path. Throws DatabaseError when the file
  /// cannot be opened or is not a SQLite database.
  static std::shared_ptr<DatabaseQueue> open(const std::filesystem::path& path, Configuration configuration = {});
  /// A new private, empty in-memory database; it disappears with the queue.
  static std::shared_ptr<DatabaseQueue> openInMemory(Configuration configuration = {});

  DatabaseQueue(Passkey, const std::filesystem::path& path, bool inMemory, Configuration configuration);
  ~DatabaseQueue();
  DatabaseQueue(const DatabaseQueue&) = delete;
  DatabaseQueue& operator=(const DatabaseQueue&) = delete;

  /// The database file; empty for an in-memory database.
  const std::filesystem::path& path() const { return path_; }
  const Configuration& configuration() const { return configuration_; }

  template <class F>
  auto write(F&& fn) -> std::invoke_result_t<F&, Database&> {
    return transaction(fn, TransactionKind::write);
  }
  template <class F>
  auto read(F&& fn) -> std::invoke_result_t<F&, Database&> {
    return transaction(fn, TransactionKind::read);
  }
  template <class F>
  auto writeWithoutTransaction(F&& fn) -> std::invoke_result_t<F&, Database&> {
    using R = std::invoke_result_t<F&, Database&>;
    static_assert(!std::is_reference_v<R>, "a database access must return a value, not a reference");
    Access access(*this);
    return fn(access.database());
  }

  /// Starts observing fetch's value; see the header comment. fetch runs on the queue (keep it a
  /// pure read); onChange and onError run one at a time through `executor` (empty: the shared
  /// worker pool). A failure of the first fetch is thrown from observe(); a later failure is
  /// passed to onError (or logged) and ends the observation. What a callback throws is logged.
  template <class T>
  DatabaseObservation observe(std::function<T(Database&)> fetch, std::function<void(T)> onChange,
                              std::function<void(std::exception_ptr)> onError = {}, Executor executor = {}) {
    auto shared = std::make_shared<std::function<void(T)>>(std::move(onChange));
    detail::ObservationCore::Fetch erased = [fetch = std::move(fetch), shared](Database& db) {
      auto value = std::make_shared<T>(fetch(db));
      return std::function<void()>([shared, value] { (*shared)(std::move(*value)); });
    };
    return startObservation(std::move(erased), std::move(onError), std::move(executor));
  }
  /// Observes the rows of one statement.
  DatabaseObservation observe(std::string sql, StatementArguments arguments,
                              std::function<void(std::vector<Row>)> onChange,
                              std::function<void(std::exception_ptr)> onError = {}, Executor executor = {});

 private:
  enum class TransactionKind { read, write };

  class Access {
   public:
    explicit Access(DatabaseQueue& queue);
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    Database& database() { return *queue_.database_; }
    void begin(TransactionKind kind);
    void commit();
    void rollbackQuietly();

   private:
    DatabaseQueue& queue_;
    std::unique_lock<std::mutex> lock_;
    TransactionKind kind_ = TransactionKind::write;
    bool readOnly_ = false;
  };

  template <class F>
  auto transaction(F& fn, TransactionKind kind) -> std::invoke_result_t<F&, Database&> {
    using R = std::invoke_result_t<F&, Database&>;
    static_assert(!std::is_reference_v<R>, "a database access must return a value, not a reference");
    Access access(*this);
    access.begin(kind);
    try {
      if constexpr (std::is_void_v<R>) {
        fn(access.database());
        access.commit();
      } else {
        R result = fn(access.database());
        access.commit();
        return result;
      }
    } catch (...) {
      access.rollbackQuietly();
      throw;
    }
  }

  DatabaseObservation startObservation(detail::ObservationCore::Fetch fetch,
                                       std::function<void(std::exception_ptr)> onError, Executor executor);
  void processCommits();
  void ensureExternalChangeChecks();
  void checkExternalChanges();

  std::filesystem::path path_;
  Configuration configuration_;
  std::unique_ptr<detail::ConnectionState> state_;
  std::unique_ptr<Database> database_;
  std::shared_ptr<detail::ObservationRegistry> registry_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};

  // The data version other connections' commits move; touched only while the queue is held.
  std::int64_t dataVersion_ = 0;
  std::mutex checksMutex_;
  std::condition_variable checksWake_;
  bool stopping_ = false;
  std::thread checks_;  // last: started on the first observation, joined first
};

}  // namespace kelvara::platform
