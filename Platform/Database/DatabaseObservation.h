#pragma once
// Handle of a running value observation (DatabaseQueue::observe). Move-only. The observation
// runs until cancel() is called or the handle is destroyed, whichever comes first, or until its
// fetch fails.

#include <memory>

namespace kelvara::platform {

namespace detail {
class ObservationCore;
}

class [[nodiscard]] DatabaseObservation {
 public:
  DatabaseObservation() = default;
  explicit DatabaseObservation(std::shared_ptr<detail::ObservationCore> core) : core_(std::move(core)) {}
  DatabaseObservation(DatabaseObservation&&) noexcept = default;
  DatabaseObservation& operator=(DatabaseObservation&& other) noexcept {
    if (this != &other) {
      cancel();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  DatabaseObservation(const DatabaseObservation&) = delete;
  DatabaseObservation& operator=(const DatabaseObservation&) = delete;
  ~DatabaseObservation() { cancel(); }

  /// Stops the observation. When cancel() returns, no fetch and no callback of this observation
  /// runs any more, except a callback that is itself calling cancel(); values not yet delivered
  /// are dropped. Idempotent.
  /// Do not call it while holding the queue (inside read/write) if the observation's callback
  /// accesses the queue: cancel waits for a callback in progress.
  void cancel();
  /// False once cancelled or ended by a failed fetch.
  bool isActive() const;

 private:
  std::shared_ptr<detail::ObservationCore> core_;
};

}  // namespace kelvara::platform
