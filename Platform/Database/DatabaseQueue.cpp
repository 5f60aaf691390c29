/*
 * Owns one SQLite connection, lends it to one thread at a time and re-runs observed fetches after
 * commits that touch the tables they read. SQLite's hooks gather the changed tables of each
 * commit, while the authorizer gathers the tables a fetch reads. After a commit, processCommits()
 * matches the two and refreshes the observations concerned, whose results go to their own delivery
 * queues. A background thread polls for commits made by other connections and feeds them into the
 * same path. Connection and observation state are used under the queue's lock; cancellation has
 * locks of its own.
 */
#include "Platform/Database/DatabaseQueue.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Platform/Database/internal/ConnectionState.h"
#include "Platform/Log/Log.h"

namespace kelvara::platform {
namespace {

// The change entry of a commit made by another connection: its tables are unknown.
constexpr const char* anyTable = "*";

const Logger& logger() {
  static const Logger log("com.kelvaraworks", "Database");
  return log;
}

// SQLite matches table names without regard to ASCII case, but the sets here compare exact
// strings. Changed and read names both pass through this function, so "Album" and "album" meet as
// one; null becomes an empty string.
std::string lowercased(const char* name) {
  std::string s = name ? name : "";
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// SQLite calls this once per changed row; the set reduces a thousand updates of one table to a
// single name.
void updateHook(void* context, int /*operation*/, const char* /*database*/, const char* table, sqlite3_int64) {
  static_cast<detail::ConnectionState*>(context)->pendingTables.insert(lowercased(table));
}

// Closes the set of tables for this commit and starts an empty one, so each commit keeps an entry
// of its own. A transaction that changed no rows adds none. A nonzero return would make SQLite
// turn the commit into a rollback.
int commitHook(void* context) {
  auto* state = static_cast<detail::ConnectionState*>(context);
  if (!state->pendingTables.empty()) {
    state->committedChanges.push_back(std::move(state->pendingTables));
    state->pendingTables.clear();
  }
  return 0;  // let the commit proceed
}

// Rolled-back changes must not be reported with the next commit.
void rollbackHook(void* context) { static_cast<detail::ConnectionState*>(context)->pendingTables.clear(); }

// SQLite calls this while it compiles a statement, not while it runs one. The tables of a fetch
// are thus known from its SQL even when it returns no rows.
int authorizer(void* context, int action, const char* first, const char* /*second*/, const char* /*database*/,
               const char* /*trigger*/) {
  auto* state = static_cast<detail::ConnectionState*>(context);
  // SQLite empties a table with "DELETE FROM t" (no WHERE) without calling the update hook: that
  // truncation shortcut is turned off (SQLITE_IGNORE on the DELETE of a plain DELETE statement
  // does exactly that), so observers see such deletions too. DROP TABLE/VIEW authorises a DELETE
  // of the dropped object as well, where SQLITE_IGNORE would silently cancel the drop; SQLite's
  // own tables are left alone.
  switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
      state->preparingDrop = true;
      return SQLITE_OK;
    default:
      break;
  }
  if (action == SQLITE_DELETE && !state->preparingDrop && first != nullptr && std::strncmp(first, "sqlite_", 7) != 0) {
    return SQLITE_IGNORE;
  }
  // The slot is set only while an observation fetches; at other times reads are not recorded.
  if (action == SQLITE_READ && state->readRegion != nullptr && first != nullptr) {
    state->readRegion->insert(lowercased(first));
  }
  return SQLITE_OK;
}

// A user callback: what it throws is logged, the observation goes on.
template <class F>
void runCallback(const F& callback) {
  try {
    callback();
  } catch (const std::exception& e) {
    logger().error("Database observation callback threw: %{public}s", e.what());
  } catch (...) {
    logger().error("Database observation callback threw");
  }
}

}  // namespace

// ---- ObservationCore --------------------------------------------------------------------------

namespace detail {

// The registry is held weakly because it owns the cores; a strong reference would form a cycle.
ObservationCore::ObservationCore(Fetch fetch, ErrorHandler onError, std::weak_ptr<ObservationRegistry> registry,
                                 Executor executor)
    : fetch_(std::move(fetch)),
      onError_(std::move(onError)),
      registry_(std::move(registry)),
      deliveries_(std::move(executor)) {}

// Runs the fetch on the thread holding the queue and records the tables it reads. The slot points
// at a local set, so both the normal and the failing path must clear it before returning. The
// fetch lock is held throughout, which is what lets cancel() wait for a fetch in progress.
void ObservationCore::refresh(Database& db, std::set<std::string>*& regionSlot, bool initial) {
  std::lock_guard fetching(fetchMutex_);
  {
    std::lock_guard lock(mutex_);
    if (cancelled_ || ended_) return;
  }
  std::set<std::string> region;
  regionSlot = &region;
  std::exception_ptr error;
  try {
    auto delivery = fetch_(db);
    regionSlot = nullptr;
    // Replaced after every successful fetch, so a fetch that picks its tables from the data is
    // followed to the new ones.
    region_ = std::move(region);
    push(std::move(delivery));
    return;
  } catch (...) {
    regionSlot = nullptr;
    // The first fetch fails to the caller of startObservation(): the core is not registered yet
    // and the error handler is not called.
    if (initial) throw;
    error = std::current_exception();
  }
  // Handed over only after the catch block has let go of the exception, and moved, so the
  // delivering thread holds the last reference and nothing here touches the object again.
  {
    auto handler = onError_;
    {
      // Ending and cancelling share this lock, so an error is not queued once cancel() has set its
      // flag.
      std::lock_guard lock(mutex_);
      ended_ = true;
      if (!cancelled_) {
        deliveries_.async([handler, error = std::move(error)] {
          if (handler) {
            runCallback([&] { handler(error); });
            return;
          }
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            logger().error("Database observation ended by a failed fetch: %{public}s", e.what());
          } catch (...) {
            logger().error("Database observation ended by a failed fetch");
          }
        });
      }
    }
    if (auto registry = registry_.lock()) registry->remove(this);
  }
}

// A commit of {"album"} concerns a region of {"album", "track"}, while one of {"settings"} does
// not. The wildcard concerns every region, even an empty one.
bool ObservationCore::isInterestedIn(const std::set<std::string>& tables) const {
  if (tables.contains(std::string(anyTable))) return true;
  return std::any_of(tables.begin(), tables.end(), [&](const std::string& t) { return region_.count(t) != 0; });
}

void ObservationCore::push(std::function<void()> delivery) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return;
  // Queued under the lock, so values reach the queue in the order they were fetched.
  deliveries_.async([delivery = std::move(delivery)] { runCallback(delivery); });
}

// The order matters: the flag turns away later fetches and deliveries, then the running fetch is
// waited for, and only then is the delivery queue cancelled. The state lock is released before
// that wait because refresh() takes it while holding the fetch lock; keeping it would deadlock.
void ObservationCore::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  // Waits out a fetch running on the queue's thread (a fetch cancelling itself re-enters).
  { std::lock_guard fetching(fetchMutex_); }
  if (auto registry = registry_.lock()) registry->remove(this);
  deliveries_.cancel();  // drops what is queued; waits for a callback in progress, unless it is ours
}

bool ObservationCore::isActive() const {
  std::lock_guard lock(mutex_);
  return !cancelled_ && !ended_;
}

void ObservationRegistry::add(const std::shared_ptr<ObservationCore>& core) {
  std::lock_guard lock(mutex_);
  cores_.push_back(core);
}

void ObservationRegistry::remove(const ObservationCore* core) {
  std::lock_guard lock(mutex_);
  std::erase_if(cores_, [&](const auto& c) { return c.get() == core; });
}

// Copies the shared pointers so the caller can loop without this lock, even when a refresh removes
// its own core from the registry.
std::vector<std::shared_ptr<ObservationCore>> ObservationRegistry::snapshot() const {
  std::lock_guard lock(mutex_);
  return cores_;
}

// The list is taken out and the lock released first, because each cancel() calls remove(), which
// takes this lock.
void ObservationRegistry::cancelAll() {
  std::vector<std::shared_ptr<ObservationCore>> cores;
  {
    std::lock_guard lock(mutex_);
    cores.swap(cores_);
  }
  for (auto& core : cores) core->cancel();
}

}  // namespace detail

// A default-constructed or moved-from handle has no core, and cancelling it does nothing.
void DatabaseObservation::cancel() {
  if (core_) core_->cancel();
}

bool DatabaseObservation::isActive() const { return core_ && core_->isActive(); }

// ---- DatabaseQueue ----------------------------------------------------------------------------

std::shared_ptr<DatabaseQueue> DatabaseQueue::open(const std::filesystem::path& path, Configuration configuration) {
  return std::make_shared<DatabaseQueue>(Passkey{}, path, false, configuration);
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::openInMemory(Configuration configuration) {
  return std::make_shared<DatabaseQueue>(Passkey{}, std::filesystem::path(), true, configuration);
}

DatabaseQueue::DatabaseQueue(Passkey, const std::filesystem::path& path, bool inMemory, Configuration configuration)
    : path_(inMemory ? std::filesystem::path() : path),
      configuration_(configuration),
      state_(std::make_unique<detail::ConnectionState>()),
      registry_(std::make_shared<detail::ObservationRegistry>()) {
  const std::string name = inMemory ? std::string(":memory:") : path.string();
  if (!inMemory) {
    // SQLite would create the file (and so its journals) 0644; an empty file is a new database.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_EXCL makes the open fail when the file already exists, so an existing database keeps its
    // permissions. A failure is not reported here, as the SQLite open below makes its own attempt.
    if (fd >= 0) {
      const int restricted = ::fchmod(fd, 0600);  // whatever the umask
      (void)restricted;  // SQLite reports a file it cannot use
      ::close(fd);
    }
  }
  sqlite3* handle = nullptr;
  // NOMUTEX: the queue's own lock already gives the connection to one thread at a time.
  const int rc = sqlite3_open_v2(name.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  // SQLite usually supplies a handle even when opening fails, and it must be closed. The message
  // is copied out before that; without a handle the text comes from the code alone, and closing
  // null does nothing.
  if (rc != SQLITE_OK) {
    const int code = handle ? sqlite3_extended_errcode(handle) : rc;
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    throw DatabaseError(code, message + " (opening " + name + ")");
  }
  state_->handle = handle;
  try {
    sqlite3_extended_result_codes(handle, 1);
    // Clamped before narrowing to int: a negative timeout becomes 0, which means no waiting, and
    // 3000000000 becomes 2147483647.
    const auto timeout = std::clamp<std::int64_t>(configuration_.busyTimeout.count(), 0, std::numeric_limits<int>::max());
    sqlite3_busy_timeout(handle, static_cast<int>(timeout));
    // The hooks keep this raw pointer, so the state object must outlive the handle. They are
    // installed before the first statement so that none escapes them.
    sqlite3_update_hook(handle, updateHook, state_.get());
    sqlite3_commit_hook(handle, commitHook, state_.get());
    sqlite3_rollback_hook(handle, rollbackHook, state_.get());
    sqlite3_set_authorizer(handle, authorizer, state_.get());
    database_.reset(new Database(*state_));
    state_->onCommitted = [this] { processCommits(); };
    // Reading the schema fails right away for a file that is not a SQLite database.
    database_->execute("SELECT count(*) FROM sqlite_master");
    // This is the baseline for later polls. SQLite changes the value when another connection
    // commits, not for commits made on this one.
    dataVersion_ = database_->fetchValue<std::int64_t>("PRAGMA data_version").value_or(0);
    if (configuration_.foreignKeysEnabled) {
      database_->execute("PRAGMA foreign_keys = ON");
      if (database_->fetchValue<std::int64_t>("PRAGMA foreign_keys").value_or(0) != 1) {
        throw DatabaseError(SQLITE_ERROR, "this SQLite build cannot enforce foreign keys");
      }
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the handle has to be closed here.
    database_.reset();
    sqlite3_close_v2(handle);
    state_->handle = nullptr;
    throw;
  }
}

// The polling thread is stopped and joined first, so it cannot touch a closed connection.
// Observations are cancelled before the queue is locked: cancelling waits for a running callback,
// which may itself be waiting for the queue. Taking the lock then waits for an access still in
// progress before the handle is closed.
DatabaseQueue::~DatabaseQueue() {
  {
    std::lock_guard lock(checksMutex_);
    stopping_ = true;
  }
  checksWake_.notify_all();
  if (checks_.joinable()) checks_.join();
  registry_->cancelAll();
  std::lock_guard lock(mutex_);
  database_.reset();
  if (state_->handle != nullptr) sqlite3_close_v2(state_->handle);
  state_->handle = nullptr;
}

DatabaseQueue::Access::Access(DatabaseQueue& queue) : queue_(queue) {
  // Checked before locking, since waiting for a mutex this thread already holds would never end.
  // Reading the owner without the lock is enough: it can equal this thread's id only if this
  // thread stored it.
  if (queue_.owner_.load() == std::this_thread::get_id()) {
    throw std::logic_error("DatabaseQueue: an access was started from inside another access on the same thread");
  }
  lock_ = std::unique_lock(queue_.mutex_);
  queue_.owner_.store(std::this_thread::get_id());
}

DatabaseQueue::Access::~Access() {
  if (readOnly_) {
    try {
      database().execute("PRAGMA query_only = 0");
    } catch (...) {
    }
  }
  // Cleared while lock_ is still held, as members are destroyed after this body. Clearing it later
  // could erase the id of the next owner.
  queue_.owner_.store(std::thread::id());
}

void DatabaseQueue::Access::begin(TransactionKind kind) {
  kind_ = kind;
  if (kind == TransactionKind::write) {
    database().execute("BEGIN IMMEDIATE TRANSACTION");
  } else {
    database().execute("PRAGMA query_only = 1");
    readOnly_ = true;
    database().execute("BEGIN DEFERRED TRANSACTION");
  }
}

void DatabaseQueue::Access::commit() { database().execute("COMMIT TRANSACTION"); }

// Failures are logged and not thrown, so the exception that led to the rollback still reaches the
// caller.
void DatabaseQueue::Access::rollbackQuietly() {
  if (!database().isInsideTransaction()) return;
  try {
    database().execute("ROLLBACK TRANSACTION");
  } catch (const std::exception& e) {
    logger().error("Database rollback failed: %{public}s", e.what());
  }
}

// Works through the gathered commits one by one, on the thread that holds the queue. Two commits
// that both touch what three observations read cause six fetches, each reading the database as it
// is at that moment. Every refresh gets its own read-only transaction, so a fetch with several
// statements sees one consistent state.
void DatabaseQueue::processCommits() {
  auto& state = *state_;
  state.processingCommits = true;
  auto changes = std::move(state.committedChanges);
  state.committedChanges.clear();
  const auto cores = registry_->snapshot();
  Database& db = *database_;
  for (const auto& tables : changes) {
    for (const auto& core : cores) {
      // Asked again for each commit, since an earlier refresh may have ended the observation or
      // changed its region.
      if (!core->isActive() || !core->isInterestedIn(tables)) continue;
      try {
        db.execute("PRAGMA query_only = 1");
        db.execute("BEGIN DEFERRED TRANSACTION");
        core->refresh(db, state.readRegion, false);
        db.execute("COMMIT TRANSACTION");
      } catch (const std::exception& e) {
        // Only the transaction statements can fail here; the fetch reports its own failures.
        logger().error("Database observation refresh failed: %{public}s", e.what());
      }
      // Reached with an open transaction when a step after BEGIN failed; left open, it would make
      // the next BEGIN fail.
      if (db.isInsideTransaction()) {
        try {
          db.execute("ROLLBACK TRANSACTION");
        } catch (...) {
        }
      }
      try {
        db.execute("PRAGMA query_only = 0");
      } catch (...) {
      }
    }
  }
  state.processingCommits = false;
}

// Runs the first fetch before returning, on the calling thread, so its failure is thrown here and
// no handle is created. Access refuses a call made from inside another access on the same thread.
DatabaseObservation DatabaseQueue::startObservation(detail::ObservationCore::Fetch fetch,
                                                    std::function<void(std::exception_ptr)> onError,
                                                    Executor executor) {
  auto core = std::make_shared<detail::ObservationCore>(std::move(fetch), std::move(onError), registry_,
                                                        std::move(executor));
  {
    Access access(*this);
    access.begin(TransactionKind::read);
    try {
      core->refresh(access.database(), state_->readRegion, true);
      access.commit();
    } catch (...) {
      access.rollbackQuietly();
      throw;
    }
    // Registered while the access is still held, so no commit through this queue can fall between
    // the first fetch and the registration.
    registry_->add(core);
  }
  ensureExternalChangeChecks();
  return DatabaseObservation(core);
}

void DatabaseQueue::ensureExternalChangeChecks() {
  // An in-memory database has an empty path and no other process to watch; an interval of zero or
  // less turns polling off.
  if (path_.empty() || configuration_.externalChangeCheck.count() <= 0) return;
  std::lock_guard lock(checksMutex_);
  if (checks_.joinable() || stopping_) return;
  checks_ = std::thread([this] {
    std::unique_lock lock(checksMutex_);
    // The wait returns false when the interval passes and true once stopping is requested. The
    // lock is dropped during a check so that the destructor can set the flag meanwhile.
    while (!checksWake_.wait_for(lock, configuration_.externalChangeCheck, [this] { return stopping_; })) {
      lock.unlock();
      checkExternalChanges();
      lock.lock();
    }
  });
}

void DatabaseQueue::checkExternalChanges() {
  std::unique_lock held(mutex_, std::try_to_lock);
  if (!held.owns_lock()) return;  // an access is running: the next check sees the change
  // Marks this thread as owner, so a fetch that starts a nested access gets the logic_error
  // instead of blocking on itself.
  owner_.store(std::this_thread::get_id());
  try {
    const auto version = database_->fetchValue<std::int64_t>("PRAGMA data_version").value_or(0);
    // With 4 stored and 5 read, another connection has committed. The new value is stored even
    // with no observations, so one started later is not refreshed for an old change.
    if (version != dataVersion_) {
      dataVersion_ = version;
      if (!registry_->snapshot().empty()) {
        state_->committedChanges.push_back({std::string(anyTable)});
        processCommits();
      }
    }
  } catch (const std::exception& e) {
    logger().error("Database change check failed: %{public}s", e.what());
  }
  owner_.store(std::thread::id());
}

// The closure owns the SQL and its arguments because the query runs again long after this call has
// returned.
DatabaseObservation DatabaseQueue::observe(std::string sql, StatementArguments arguments,
                                           std::function<void(std::vector<Row>)> onChange,
                                           std::function<void(std::exception_ptr)> onError, Executor executor) {
  return observe<std::vector<Row>>(
      [sql = std::move(sql), arguments = std::move(arguments)](Database& db) { return db.fetchAll(sql, arguments); },
      std::move(onChange), std::move(onError), std::move(executor));
}

}  // namespace kelvara::platform
