#pragma once
// Handle of an AsyncStream delivery (AsyncStream::deliver). Move-only. Deliveries go on until
// cancel() or the handle's destruction, whichever comes first; after the stream's end has been
// delivered nothing more happens.

#include <atomic>
#include <memory>
#include <utility>

#include "Platform/Concurrency/SerialQueue.h"

namespace kelvara::platform {

class [[nodiscard]] StreamSubscription {
 public:
  StreamSubscription() = default;
  /// `delivery` is kept alive with the handle (it holds the stream and the callbacks).
  StreamSubscription(std::shared_ptr<void> delivery, std::shared_ptr<SerialQueue> queue,
                     std::shared_ptr<std::atomic<bool>> stopped)
      : delivery_(std::move(delivery)), queue_(std::move(queue)), stopped_(std::move(stopped)) {}
  StreamSubscription(StreamSubscription&&) noexcept = default;
  StreamSubscription& operator=(StreamSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      delivery_ = std::move(other.delivery_);
      queue_ = std::move(other.queue_);
      stopped_ = std::move(other.stopped_);
    }
    return *this;
  }
  StreamSubscription(const StreamSubscription&) = delete;
  StreamSubscription& operator=(const StreamSubscription&) = delete;
  ~StreamSubscription() { cancel(); }

  /// Stops the deliveries. When it returns no callback of this subscription runs any more,
  /// except one that is itself calling cancel(); elements not delivered stay unread. It waits for
  /// a callback in progress on another thread. Idempotent.
  void cancel() {
    if (!queue_) return;
    stopped_->store(true);
    queue_->cancel();
    queue_.reset();
    delivery_.reset();
  }

 private:
  std::shared_ptr<void> delivery_;
  std::shared_ptr<SerialQueue> queue_;
  std::shared_ptr<std::atomic<bool>> stopped_;
};

}  // namespace kelvara::platform
