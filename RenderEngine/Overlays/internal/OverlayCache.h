#pragma once
// The process-wide cache of drawn overlay states (OverlayImage.h) and other per-frame-size work
// of the overlays, bounded in bytes.
//
// - Key: the overlay that owns the entry (an OverlayCacheOwner id), the frame size and the
//   overlay's own description of the state (e.g. the marked words and the pop-in step of a
//   caption). Equal keys must mean identical pixels: a key holds everything the drawing reads
//   that can change between calls.
// - Bounded: entries are evicted least recently used first once their bytes exceed the budget,
//   and an overlay's entries go when the overlay is destroyed. Memory therefore stays flat
//   however long the clip: captions whose lines have passed are evicted.
// - Threads: get() may be called from any number of threads at once. Callers asking for the
//   same missing key wait for the one that makes it, so a state is drawn once, not once per
//   compositor worker. make() runs without the cache's lock; when it throws, nothing is cached
//   and the exception reaches the caller (a later call tries again).
// - In reference drawing (OverlayImage.h) nothing is cached: get() is make().

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/Overlays/internal/OverlayImage.h"

namespace kelvara::detail {

class OverlayCache {
 public:
  struct Key {
    std::uint64_t owner = 0;
    int width = 0;
    int height = 0;
    std::vector<std::int64_t> state;
    auto operator<=>(const Key&) const = default;
  };

  /// A made value and what it costs.
  struct Made {
    std::shared_ptr<const void> value;
    std::size_t bytes = 0;
  };

  /// The one cache the overlays use (64 MiB).
  static OverlayCache& shared();
  explicit OverlayCache(std::size_t byteBudget);
  OverlayCache(const OverlayCache&) = delete;
  OverlayCache& operator=(const OverlayCache&) = delete;

  template <class T>
  std::shared_ptr<const T> get(const Key& key, const std::function<std::shared_ptr<const T>()>& make,
                               const std::function<std::size_t(const T&)>& bytes) {
    return std::static_pointer_cast<const T>(getErased(key, [&] {
      std::shared_ptr<const T> value = make();
      const std::size_t size = value ? bytes(*value) : 0;
      return Made{std::move(value), size};
    }));
  }

  /// Drops every entry of the owner.
  void evict(std::uint64_t owner);
  /// Bytes of the values held now, and their number (tests, diagnostics).
  std::size_t byteCount() const;
  std::size_t entryCount() const;

 private:
  struct Entry;
  std::shared_ptr<const void> getErased(const Key& key, const std::function<Made()>& make);
  void evictOverBudget();

  const std::size_t budget_;
  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<Entry>> entries_;
  std::list<Key> recency_;  ///< most recently used first
  std::size_t bytes_ = 0;
};

/// Gives an overlay its cache identity: a new id for every overlay object (copies included) and
/// the eviction of the overlay's entries when it is destroyed.
class OverlayCacheOwner {
 public:
  OverlayCacheOwner();
  OverlayCacheOwner(const OverlayCacheOwner&);
  OverlayCacheOwner& operator=(const OverlayCacheOwner&) = delete;
  ~OverlayCacheOwner();
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
};

/// The owner's overlay image for a frame size and state: cached, or drawn by `draw` and cached.
OverlayImagePointer cachedOverlayImage(const OverlayCacheOwner& owner, int width, int height, std::vector<std::int64_t> state,
                                       const std::function<OverlayImage()>& draw);

/// Runs an overlay's compositing; a failure to draw (allocation, the 2D library, an invalid time)
/// leaves the frame as it was, as the overlay contract says.
template <class Fn>
void compositeLeavingFrameOnFailure(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception&) {
  }
}

}  // namespace kelvara::detail
