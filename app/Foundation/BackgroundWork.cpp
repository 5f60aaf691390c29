#include "app/Foundation/BackgroundWork.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Platform/Concurrency/WorkerPool.h"

namespace kelvara {
namespace {

std::atomic<AppWorkers*> currentWorkers{nullptr};

// Pools whose jobs outlived the quit limit: kept reachable (never destroyed) so their threads
// may end on their own while the process exits.
std::mutex abandonedMutex;
// (never destroyed either, so they stay reachable to the end).
std::vector<platform::WorkerPool*>& abandonedPools() {
  static auto* pools = new std::vector<platform::WorkerPool*>;
  return *pools;
}

}  // namespace

struct AppWorkers::Shared {
  std::mutex mutex;
  std::condition_variable settled;
  std::size_t outstanding = 0;  // submitted and not yet finished
  bool quitting = false;
};

AppWorkers::AppWorkers(Options options)
    : shutdownLimit_(options.shutdownLimit),
      shared_(std::make_shared<Shared>()),
      pool_(std::make_unique<platform::WorkerPool>(options.threads)),
      backgroundPool_(std::make_unique<platform::WorkerPool>(std::max<std::size_t>(options.backgroundThreads, 1),
                                                              platform::WorkerPool::Priority::background)) {
  replaced_ = currentWorkers.exchange(this);
}

AppWorkers::~AppWorkers() {
  currentWorkers.store(replaced_);
  bool settled = false;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->quitting = true;
    settled = shared_->settled.wait_for(lock, shutdownLimit_, [&] { return shared_->outstanding == 0; });
  }
  if (settled) {
    pool_.reset();
    backgroundPool_.reset();
  } else {
    std::lock_guard lock(abandonedMutex);
    abandonedPools().push_back(pool_.release());
    abandonedPools().push_back(backgroundPool_.release());
  }
}

AppWorkers* AppWorkers::current() { return currentWorkers.load(); }

void AppWorkers::submit(std::function<std::function<void()>()> job, std::function<void()> thenOnWorker, Lane lane) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->quitting) return;
    ++shared_->outstanding;
  }
  platform::WorkerPool& pool = lane == Lane::background ? *backgroundPool_ : *pool_;
  pool.submit([shared = shared_, job = std::move(job), thenOnWorker = std::move(thenOnWorker)]() mutable {
    std::function<void()> delivery = job();
    job = nullptr;  // the work's captures (service handles) go before the result is seen
    {
      std::lock_guard lock(shared->mutex);
      // Posted under the lock: once quitting has begun, nothing reaches the application object.
      QCoreApplication* app = QCoreApplication::instance();
      if (delivery && app && !shared->quitting) {
        QMetaObject::invokeMethod(app, std::move(delivery), Qt::QueuedConnection);
        delivery = nullptr;
      }
    }
    delivery = nullptr;  // a dropped delivery's captures go outside the lock
    if (thenOnWorker) thenOnWorker();
    thenOnWorker = nullptr;
    std::lock_guard lock(shared->mutex);
    if (--shared->outstanding == 0) shared->settled.notify_all();
  });
}

// The queue of a serial BackgroundWork. The next job is handed to the workers once the previous
// one's delivery has been posted, so both the works and their deliveries keep their order, and
// the line moves on without the GUI thread (which may be waiting for it).
struct BackgroundWork::SerialLine : std::enable_shared_from_this<SerialLine> {
  using Job = std::function<std::function<void()>()>;
  explicit SerialLine(AppWorkers::Lane lane) : lane(lane) {}
  const AppWorkers::Lane lane;
  std::mutex mutex;
  std::deque<Job> pending;
  bool busy = false;

  void enqueue(Job job) {
    {
      std::lock_guard lock(mutex);
      pending.push_back(std::move(job));
      if (busy) return;
      busy = true;
    }
    submitNext();
  }

  void submitNext() {
    Job job;
    {
      std::lock_guard lock(mutex);
      if (pending.empty()) {
        busy = false;
        return;
      }
      job = std::move(pending.front());
      pending.pop_front();
    }
    AppWorkers* workers = AppWorkers::current();
    if (!workers) return;  // quitting: the line ends here
    workers->submit(std::move(job), [line = shared_from_this()] { line->submitNext(); }, lane);
  }
};

BackgroundWork::BackgroundWork(Delivery delivery, Order order, Priority priority)
    : delivery_(delivery),
      lane_(priority == Priority::background ? AppWorkers::Lane::background : AppWorkers::Lane::interactive),
      channel_(std::make_shared<Channel>()),
      line_(order == Order::serial ? std::make_shared<SerialLine>(lane_) : nullptr) {}

BackgroundWork::~BackgroundWork() {
  if (delivery_ == Delivery::whileOwnerLives) channel_->ownerAlive = false;
}

void BackgroundWork::invalidate() { ++channel_->generation; }

void BackgroundWork::start(std::function<std::function<void()>()> job) {
  AppWorkers* workers = AppWorkers::current();
  if (!workers) throw std::logic_error("BackgroundWork: no AppWorkers in this process");
  auto guarded = [job = std::move(job), channel = channel_, generation = channel_->generation]() mutable {
    std::function<void()> delivery = job();
    job = nullptr;
    // Runs on the GUI thread, where the channel is written.
    return std::function<void()>([channel = std::move(channel), generation, delivery = std::move(delivery)] {
      if (channel->generation == generation && channel->ownerAlive) delivery();
    });
  };
  if (line_) {
    line_->enqueue(std::move(guarded));
  } else {
    workers->submit(std::move(guarded), {}, lane_);
  }
}

void postToGuiThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void postToGuiThread(const QPointer<QObject>& receiver, std::function<void()> fn) {
  if (!receiver) return;
  postToGuiThread([receiver, fn = std::move(fn)] {
    if (receiver) fn();
  });
}

}  // namespace kelvara
