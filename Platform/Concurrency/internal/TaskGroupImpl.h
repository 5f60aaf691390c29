#pragma once
// TaskGroup's implementation (included by Concurrency.h; not for direct use).

#include <algorithm>

namespace kelvara::platform {

template <class T>
struct TaskGroup<T>::Shared {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::deque<std::function<T()>> pending;
  std::deque<Result<T>> completed;
  std::vector<std::thread> workers;  // running (or about to end)
  std::vector<std::thread> ended;    // done with their last child: to be joined
  std::size_t maxConcurrency = 0;
  std::size_t activeWorkers = 0;  // threads started and not yet ended
  std::size_t busyWorkers = 0;    // of those, the ones running a child
  std::size_t outstanding = 0;  // added but not yet delivered by next()
  std::shared_ptr<detail::TaskContext> context;

  // Joins the threads that ran out of work (each is at most returning, so this is quick).
  void joinEnded() {
    std::vector<std::thread> done;
    {
      std::lock_guard lock(mutex);
      done.swap(ended);
    }
    for (auto& t : done) t.join();
  }

  // Runs queued work until the queue is empty. One worker per concurrency slot.
  static void work(const std::shared_ptr<Shared>& self) {
    for (;;) {
      std::function<T()> fn;
      {
        std::lock_guard lock(self->mutex);
        if (self->context->source.stop_requested()) {
          // Cancelled: queued children never start.
          self->outstanding -= self->pending.size();
          self->pending.clear();
        }
        if (self->pending.empty()) {
          --self->activeWorkers;
          const auto me = std::find_if(self->workers.begin(), self->workers.end(),
                                       [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
          if (me != self->workers.end()) {
            self->ended.push_back(std::move(*me));
            self->workers.erase(me);
          }
          self->cv.notify_all();
          return;
        }
        fn = std::move(self->pending.front());
        self->pending.pop_front();
        ++self->busyWorkers;
      }
      std::optional<Result<T>> out;
      detail::runInContext(self->context, [&] {
        out.emplace(capture(fn));
        fn = nullptr;
      });
      {
        std::lock_guard lock(self->mutex);
        --self->busyWorkers;
        self->completed.push_back(std::move(*out));
      }
      self->cv.notify_all();
    }
  }
};

template <class T>
TaskGroup<T>::TaskGroup(std::size_t maxConcurrency) : shared_(std::make_shared<Shared>()) {
  shared_->maxConcurrency = maxConcurrency;
  shared_->context = detail::makeChildContext();
}

template <class T>
TaskGroup<T>::~TaskGroup() {
  cancelAll();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(shared_->mutex);
    workers.swap(shared_->workers);
    for (auto& t : shared_->ended) workers.push_back(std::move(t));
    shared_->ended.clear();
  }
  for (auto& w : workers) w.join();
}

template <class T>
void TaskGroup<T>::addTask(std::function<T()> fn) {
  shared_->joinEnded();
  std::lock_guard lock(shared_->mutex);
  if (shared_->context->source.stop_requested()) return;  // a cancelled group starts nothing new
  shared_->pending.push_back(std::move(fn));
  ++shared_->outstanding;
  // A worker between two children takes the next queued one; start a thread only for children
  // no such worker will take, as far as the bound allows.
  const std::size_t between = shared_->activeWorkers - shared_->busyWorkers;
  if (shared_->pending.size() > between &&
      (shared_->maxConcurrency == 0 || shared_->activeWorkers < shared_->maxConcurrency)) {
    ++shared_->activeWorkers;
    auto self = shared_;
    shared_->workers.emplace_back([self] { Shared::work(self); });
  }
}

template <class T>
std::optional<Result<T>> TaskGroup<T>::next() {
  std::unique_lock lock(shared_->mutex);
  const bool ready = detail::waitCancellable(lock, shared_->cv, [&] {
    return !shared_->completed.empty() || shared_->outstanding == 0;
  });
  if (!ready) throw CancellationError();
  if (shared_->completed.empty()) {
    lock.unlock();
    shared_->joinEnded();
    return std::nullopt;
  }
  Result<T> r = std::move(shared_->completed.front());
  shared_->completed.pop_front();
  --shared_->outstanding;
  lock.unlock();
  shared_->joinEnded();
  return r;
}

template <class T>
void TaskGroup<T>::waitForAll() {
  std::exception_ptr first;
  while (auto r = next()) {
    if (!r->ok() && !first) first = r->error();
  }
  if (first) std::rethrow_exception(first);
}

template <class T>
void TaskGroup<T>::cancelAll() {
  shared_->context->source.request_stop();
  shared_->cv.notify_all();
}

template <class T>
bool TaskGroup<T>::isCancelled() const {
  return shared_->context->source.stop_requested();
}

}  // namespace kelvara::platform
