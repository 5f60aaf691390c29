#pragma once
// What the process keeps only for reuse — idle speech decoders, loaded classifiers — dropped
// together when it moves on to work that needs none of it (a pipeline run's Render pass).
//
// Contract
// - registerIdleCache(release): release() is called by every releaseIdleCaches() until the
//   returned registration is destroyed. It frees what the cache keeps idle, never what is in
//   use; the cache builds again on demand, so releasing costs only that rebuilding.
// - releaseIdleCaches() calls every registered release (any thread; in no fixed order), then
//   returnFreedMemory(). A release that throws is ignored.
// - Destroying a registration waits for a release of it that is running, and none starts after:
//   an owner destroys its registration before what the release touches.
// - Thread-safe. No lock of the registry is held while a release runs.

#include <functional>
#include <memory>

namespace kelvara::platform {

class IdleCacheRegistration {
 public:
  IdleCacheRegistration() = default;
  IdleCacheRegistration(IdleCacheRegistration&&) noexcept = default;
  IdleCacheRegistration& operator=(IdleCacheRegistration&& other) noexcept;
  ~IdleCacheRegistration();

  struct Entry;

 private:
  friend IdleCacheRegistration registerIdleCache(std::function<void()> release);
  explicit IdleCacheRegistration(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  void reset() noexcept;
  std::shared_ptr<Entry> entry_;
};

[[nodiscard]] IdleCacheRegistration registerIdleCache(std::function<void()> release);

void releaseIdleCaches();

}  // namespace kelvara::platform
