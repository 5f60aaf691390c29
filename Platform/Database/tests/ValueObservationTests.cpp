/*
 * Drives DatabaseQueue::observe with real database files and checks which values reach the
 * callback, in what order and on which thread. Most tests follow one path: makeQueue creates the
 * tables, countItems is the fetch, insertItem makes a commit and a Collector stores what is
 * delivered. Values arrive on a thread other than the test's, so a test first blocks until an
 * expected count or last value is there, then compares the whole list. Proving that nothing
 * arrived needs a later event to wait for, such as a further commit seen by a second observation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "Platform/Database/DatabaseQueue.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::platform {
namespace {

// Collects delivered values; waits for a condition (the deadline only guards against a hang).
template <class T>
class Collector {
 public:
  // The returned function keeps a pointer to this collector, which therefore has to outlive every
  // delivery; the tests declare it ahead of the observation handle.
  std::function<void(T)> callback() {
    return [this](T v) {
      {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(v));
        threads_.push_back(std::this_thread::get_id());
      }
      cv_.notify_all();
    };
  }
  // Returns false if the condition still fails at the deadline. Values that came before the call
  // count too. The condition runs with mutex_ held and must use the vector it is given: calling
  // values() from it would lock the same mutex twice.
  bool waitFor(const std::function<bool(const std::vector<T>&)>& pred) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return pred(values_); });
  }
  bool waitForCount(std::size_t n) {
    return waitFor([n](const std::vector<T>& v) { return v.size() >= n; });
  }
  std::vector<T> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<T> values_;
  std::vector<std::thread::id> threads_;
};

std::shared_ptr<DatabaseQueue> makeQueue() {
  auto queue = DatabaseQueue::open(testing::makeTempDir("observe") / "db.sqlite");
  queue->write([](Database& db) {
    db.execute("CREATE TABLE item (id INTEGER PRIMARY KEY, kind TEXT NOT NULL); CREATE TABLE other (x)");
  });
  return queue;
}

// COUNT(*) yields one row even for an empty table, so the result can be dereferenced. With a kind,
// the lambda keeps the bare pointer, so the text must outlive the observation.
std::function<std::int64_t(Database&)> countItems(const char* kind = nullptr) {
  if (kind == nullptr) return [](Database& db) { return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM item"); };
  return [kind](Database& db) {
    return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM item WHERE kind = ?", {std::string(kind)});
  };
}

void insertItem(DatabaseQueue& q, const char* kind = "good") {
  q.write([&](Database& db) { db.execute("INSERT INTO item (kind) VALUES (?)", {std::string(kind)}); });
}

// Expected list: 1 is the row present at the start, the write to other adds nothing, one insert
// gives 2, two inserts in one write give 4 and the delete gives 0.
TEST(ValueObservationTest, DeliversTheStartValueThenOneValuePerCommitOfItsTables) {
  auto queue = makeQueue();
  insertItem(*queue);
  Collector<std::int64_t> seen;
  auto observation = queue->observe<std::int64_t>(countItems(), seen.callback());
  ASSERT_TRUE(seen.waitForCount(1));
  EXPECT_EQ(seen.values(), std::vector<std::int64_t>{1});

  queue->write([](Database& db) { db.execute("INSERT INTO other VALUES (1)"); });  // not observed
  insertItem(*queue);
  queue->write([](Database& db) {  // two changes, one commit, one value
    db.execute("INSERT INTO item (kind) VALUES ('good')");
    db.execute("INSERT INTO item (kind) VALUES ('good')");
  });
  // SQLite can empty a table without visiting its rows when a DELETE has no WHERE, and then calls
  // no update hook, so this commit must be noticed by other means than per-row hooks.
  queue->write([](Database& db) { db.execute("DELETE FROM item"); });  // the truncation path, too
  ASSERT_TRUE(seen.waitForCount(4));
  EXPECT_EQ(seen.values(), (std::vector<std::int64_t>{1, 2, 4, 0}));
  for (const auto& t : seen.threads()) EXPECT_NE(t, std::this_thread::get_id());  // never the committer's
}

// With an executor every value arrives on the thread it chooses (a GUI's event loop), in commit
// order, one at a time; a callback may use the queue. Cancelling drops values the loop has not
// delivered yet.
TEST(ValueObservationTest, AnExecutorChoosesTheDeliveryThread) {
  auto queue = makeQueue();
  // A stand-in for the GUI thread: one thread running posted jobs in order.
  std::mutex loopMutex;
  std::condition_variable loopCv;
  std::deque<std::function<void()>> jobs;
  bool quit = false;
  // Runs each job with the mutex released, so a job may block while others still post. The loop
  // ends only when quit is set and no job is left, so jobs posted before that still run.
  std::thread loop([&] {
    std::unique_lock lock(loopMutex);
    for (;;) {
      loopCv.wait(lock, [&] { return quit || !jobs.empty(); });
      if (jobs.empty()) return;
      auto job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  });
  const auto post = [&](std::function<void()> job) {
    {
      std::lock_guard lock(loopMutex);
      jobs.push_back(std::move(job));
    }
    loopCv.notify_all();
  };

  Collector<std::int64_t> seen;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<std::int64_t> readBack{-1};
  auto record = seen.callback();
  auto observation = queue->observe<std::int64_t>(
      countItems(),
      [&](std::int64_t v) {
        if (++inside > 1) overlapped = true;
        if (v == 3) readBack = queue->read([](Database& db) { return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM item"); });
        record(v);
        --inside;
      },
      {}, post);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) insertItem(*queue);
    });
  }
  for (auto& w : writers) w.join();
  // 4 writers times 25 inserts make 100 commits, plus the start value 0: 101 values. Each commit
  // adds one row, so the value at position i has to be i.
  ASSERT_TRUE(seen.waitForCount(101));
  const auto values = seen.values();
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], static_cast<std::int64_t>(i));
  for (const auto& t : seen.threads()) EXPECT_EQ(t, loop.get_id());
  EXPECT_FALSE(overlapped);
  EXPECT_GE(readBack.load(), 3);

  // Hold the loop, commit, cancel: the value already handed to the loop is not delivered.
  std::promise<void> held;
  std::promise<void> release;
  // Occupies the loop until release is set. Waiting on held makes sure the loop is inside this job
  // before the next commit, whose value then cannot be delivered ahead of the cancel.
  post([&] {
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  insertItem(*queue);
  observation.cancel();
  release.set_value();
  std::promise<void> drained;
  // Jobs run in posting order, so once this one runs, any delivery queued before it has had its
  // turn and the count of 101 can be checked.
  post([&] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_EQ(seen.values().size(), 101u);

  {
    // quit changes under the mutex so that the loop cannot miss the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard lock(loopMutex);
    quit = true;
  }
  loopCv.notify_all();
  loop.join();
}

TEST(ValueObservationTest, RolledBackChangesAreNeverDelivered) {
  auto queue = makeQueue();
  Collector<std::int64_t> seen;
  auto observation = queue->observe<std::int64_t>(countItems(), seen.callback());
  EXPECT_THROW(queue->write([](Database& db) {
    db.execute("INSERT INTO item (kind) VALUES ('bad')");
    throw std::runtime_error("abandon");
  }),
               std::runtime_error);
  EXPECT_THROW(queue->write([](Database& db) {
    db.execute("INSERT INTO item (kind) VALUES ('bad')");
    // The row inserted just above already took id 1, the first id of an empty table, so this
    // breaks the primary key and the whole write is rolled back.
    db.execute("INSERT INTO item (id, kind) VALUES (1, 'bad'), (1, 'bad')");  // constraint failure
  }),
               DatabaseError);
  insertItem(*queue);
  ASSERT_TRUE(seen.waitFor([](const auto& v) { return !v.empty() && v.back() == 1; }));
  EXPECT_EQ(seen.values(), (std::vector<std::int64_t>{0, 1}));
}

// Without a transaction each statement commits by itself, so two inserts give two values after the
// empty start list. The hidden row changes the table but not the result, and the equal list is
// still delivered again.
TEST(ValueObservationTest, RowObservationAndAutocommitWrites) {
  auto queue = makeQueue();
  Collector<std::vector<Row>> seen;
  auto observation = queue->observe("SELECT kind FROM item WHERE kind <> ? ORDER BY id", {"hidden"}, seen.callback());
  queue->writeWithoutTransaction([](Database& db) {
    db.execute("INSERT INTO item (kind) VALUES ('a')");
    db.execute("INSERT INTO item (kind) VALUES ('hidden')");
  });
  ASSERT_TRUE(seen.waitForCount(3));
  const auto values = seen.values();
  EXPECT_TRUE(values[0].empty());
  ASSERT_EQ(values[1].size(), 1u);
  EXPECT_EQ(values[1][0].get<std::string>("kind"), "a");
  EXPECT_EQ(values[2], values[1]);
}

TEST(ValueObservationTest, ConcurrentWritersAreSeenCommitByCommit) {
  auto queue = makeQueue();
  struct Snapshot {
    std::int64_t good = 0;
    std::int64_t bad = 0;
  };
  Collector<Snapshot> seen;
  auto observation = queue->observe<Snapshot>(
      [](Database& db) {
        return Snapshot{*db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM item WHERE kind = 'good'"),
                        *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM item WHERE kind = 'bad'")};
      },
      seen.callback());

  constexpr int kThreads = 8;
  constexpr int kWrites = 40;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kWrites; ++i) {
        insertItem(*queue);
        try {
          queue->write([](Database& db) {
            db.execute("INSERT INTO item (kind) VALUES ('bad')");
            throw std::runtime_error("rolled back");
          });
        } catch (const std::runtime_error&) {
        }
        if ((t + i) % 7 == 0) queue->write([](Database& db) { db.execute("INSERT INTO other VALUES (1)"); });
      }
    });
  }
  for (auto& th : threads) th.join();
  constexpr std::int64_t total = kThreads * kWrites;
  // 8 threads times 40 good inserts are 320 commits, so 321 values with the start value. The 320
  // writes that throw and the commits to other must add none.
  ASSERT_TRUE(seen.waitFor([](const auto& v) { return !v.empty() && v.back().good == total; }));
  const auto values = seen.values();
  // One value per committed insert, in commit order, none showing a rolled-back row.
  ASSERT_EQ(values.size(), static_cast<std::size_t>(total + 1));
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].good, static_cast<std::int64_t>(i));
    EXPECT_EQ(values[i].bad, 0);
  }
}

TEST(ValueObservationTest, CancelStopsDeliveriesIncludingFromTheCallback) {
  auto queue = makeQueue();
  Collector<std::int64_t> seen;
  auto observation = queue->observe<std::int64_t>(countItems(), seen.callback());
  ASSERT_TRUE(seen.waitForCount(1));
  observation.cancel();
  EXPECT_FALSE(observation.isActive());
  insertItem(*queue);
  // A second observation proves the commit was processed; the cancelled one stayed silent.
  Collector<std::int64_t> probe;
  auto second = queue->observe<std::int64_t>(countItems(), probe.callback());
  insertItem(*queue);
  ASSERT_TRUE(probe.waitFor([](const auto& v) { return !v.empty() && v.back() == 2; }));
  EXPECT_EQ(seen.values(), std::vector<std::int64_t>{0});

  // Cancelling from inside the callback.
  std::atomic<int> calls{0};
  std::latch cancelled(1);
  DatabaseObservation self;
  std::mutex selfMutex;
  {
    std::lock_guard lock(selfMutex);
    // The handle must be assigned before the callback uses it, which selfMutex orders between the
    // two threads. Only the value 3 takes the lock, so delivering the start value 2 does not wait
    // for it.
    self = queue->observe<std::int64_t>(countItems(), [&](std::int64_t v) {
      calls.fetch_add(1);
      if (v == 3) {
        std::lock_guard inner(selfMutex);
        self.cancel();
        cancelled.count_down();
      }
    });
  }
  insertItem(*queue);
  // The next commit must come after the cancel; probe seeing 4 then shows that this commit was
  // processed while calls stayed at 2.
  cancelled.wait();
  insertItem(*queue);
  ASSERT_TRUE(probe.waitFor([](const auto& v) { return !v.empty() && v.back() == 4; }));
  EXPECT_EQ(calls.load(), 2);  // the start value 2, then 3
}

// The first fetch gives 0. The second, caused by the insert, tries to write and fails: the handler
// gets the error, the observation ends and the next insert causes no third fetch.
TEST(ValueObservationTest, AFailedFetchEndsTheObservationThroughItsErrorHandler) {
  auto queue = makeQueue();
  std::atomic<int> fetches{0};
  Collector<std::int64_t> seen;
  Collector<std::string> errors;
  auto onError = errors.callback();
  auto observation = queue->observe<std::int64_t>(
      [&](Database& db) {
        if (fetches.fetch_add(1) == 1) db.execute("INSERT INTO other VALUES (1)");  // writes are refused here
        return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM item");
      },
      seen.callback(),
      [onError](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const DatabaseError& error) {
          onError(error.message());
        }
      });
  insertItem(*queue);
  ASSERT_TRUE(errors.waitForCount(1));
  EXPECT_FALSE(observation.isActive());
  insertItem(*queue);
  EXPECT_EQ(seen.values(), std::vector<std::int64_t>{0});
  EXPECT_EQ(fetches.load(), 2);
  // The failed fetch changed nothing and the queue goes on.
  EXPECT_EQ(queue->read([](Database& db) { return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM other"); }), 0);

  // When the very first fetch fails, here on an unknown column, observe itself throws, so no error
  // handler is needed to learn of it.
  EXPECT_THROW(queue->observe<std::int64_t>([](Database& db) { return *db.fetchValue<std::int64_t>("SELECT nope FROM item"); },
                                            [](std::int64_t) {}),
               DatabaseError);
}

// Another connection to the file (the command-line tool beside the application) commits without
// our hooks seeing it: the observation still catches up. A queue with the check turned off hears
// nothing of it.
TEST(ValueObservationTest, CommitsOfAnotherConnectionReachTheObservation) {
  const auto file = testing::makeTempDir("observe-other") / "db.sqlite";
  auto mine = DatabaseQueue::open(file);
  mine->write([](Database& db) { db.execute("CREATE TABLE item (id INTEGER PRIMARY KEY, kind TEXT NOT NULL)"); });
  DatabaseConfiguration deaf;
  deaf.externalChangeCheck = std::chrono::milliseconds(0);
  auto unchecked = DatabaseQueue::open(file, deaf);
  Collector<std::int64_t> seen;
  Collector<std::int64_t> unheard;
  auto observation = mine->observe<std::int64_t>(countItems(), seen.callback());
  auto other = unchecked->observe<std::int64_t>(countItems(), unheard.callback());
  ASSERT_TRUE(seen.waitForCount(1));

  auto theirs = DatabaseQueue::open(file);
  insertItem(*theirs);
  insertItem(*theirs);
  // Waits for the last value only, so it holds whether the two outside commits arrive as two
  // values or together as one.
  ASSERT_TRUE(seen.waitFor([](const std::vector<std::int64_t>& v) { return !v.empty() && v.back() == 2; }));
  EXPECT_EQ(unheard.values(), std::vector<std::int64_t>{0});

  // Its own commits are still seen as before.
  insertItem(*mine);
  ASSERT_TRUE(seen.waitFor([](const std::vector<std::int64_t>& v) { return v.back() == 3; }));
}

// The handle outlives its queue: it must report itself inactive, and a late cancel() must still
// return normally.
TEST(ValueObservationTest, DestroyingTheQueueEndsItsObservations) {
  auto queue = makeQueue();
  Collector<std::int64_t> seen;
  auto observation = queue->observe<std::int64_t>(countItems(), seen.callback());
  ASSERT_TRUE(seen.waitForCount(1));
  queue.reset();
  EXPECT_FALSE(observation.isActive());
  observation.cancel();
}

}  // namespace
}  // namespace kelvara::platform
