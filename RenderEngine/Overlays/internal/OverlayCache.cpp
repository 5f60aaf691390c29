/*
 * Looks up drawn values by key, making missing ones once and dropping the least recently used when
 * their bytes exceed a budget. A map finds entries and a list orders their keys; both change
 * together under one mutex. Each entry has a second mutex for its making, so slow drawing blocks
 * only callers of that key. Values are handed out as shared pointers and therefore outlive
 * eviction while in use.
 */
#include "RenderEngine/Overlays/internal/OverlayCache.h"

#include <atomic>
#include <limits>

#include "RenderEngine/Overlays/internal/OverlayImage.h"

namespace kelvara::detail {

// The making mutex guards ready and value; bytes and position belong to the cache's mutex_. While
// bytes is 0 the value has not been counted in the total.
struct OverlayCache::Entry {
  std::mutex making;  // held while the value is made; later callers wait on it
  bool ready = false;
  std::shared_ptr<const void> value;
  std::size_t bytes = 0;
  std::list<Key>::iterator position;
};

OverlayCache& OverlayCache::shared() {
  // Never destroyed: overlays held by static objects may be destroyed after it would be.
  static OverlayCache* const cache = new OverlayCache(64u << 20);
  return *cache;
}

OverlayCache::OverlayCache(std::size_t byteBudget) : budget_(byteBudget) {}

// Finds or inserts the entry under mutex_, makes the value under the entry's own mutex, then takes
// mutex_ again to count it. The order is making before mutex_, and making is never awaited with
// mutex_ held, which would risk deadlock. The make callback must not request its own key, as it
// would wait on itself.
std::shared_ptr<const void> OverlayCache::getErased(const Key& key, const std::function<Made()>& make) {
  if (referenceDrawing()) return make().value;

  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
      entry = it->second;
      // Splicing moves the node without invalidating its iterator, so position stays correct.
      recency_.splice(recency_.begin(), recency_, entry->position);
    } else {
      entry = std::make_shared<Entry>();
      recency_.push_front(key);
      entry->position = recency_.begin();
      entries_.emplace(key, entry);
    }
  }

  std::shared_ptr<const void> value;
  std::size_t madeBytes = 0;
  bool made = false;
  {
    std::lock_guard making(entry->making);
    if (!entry->ready) {
      try {
        Made result = make();
        entry->value = std::move(result.value);
        madeBytes = result.bytes;
        entry->ready = true;
        made = true;
      } catch (...) {
        // The entry is removed only if it is still the one under this key; after an eviction
        // another caller may have inserted a new one. Callers already waiting on this entry find
        // ready false and try making it themselves.
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it != entries_.end() && it->second == entry) {
          recency_.erase(entry->position);
          entries_.erase(it);
        }
        throw;
      }
    }
    value = entry->value;
  }

  if (made) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it != entries_.end() && it->second == entry) {  // not evicted while it was being made
      entry->bytes = madeBytes;
      bytes_ += madeBytes;
      evictOverBudget();
    }
  }
  return value;
}

// The caller holds mutex_. With a budget of 64 MiB, 60 held and 10 added, dropping an oldest entry
// of 8 leaves 62 and stops. A value larger than the whole budget empties the cache, itself
// included, yet its caller still receives it. Entries still being made subtract 0.
void OverlayCache::evictOverBudget() {
  while (bytes_ > budget_ && !recency_.empty()) {
    const auto it = entries_.find(recency_.back());
    bytes_ -= it->second->bytes;
    entries_.erase(it);
    recency_.pop_back();
  }
}

void OverlayCache::evict(std::uint64_t owner) {
  std::lock_guard lock(mutex_);
  // Keys compare owner first, then width, height and state, so this smallest possible key lands on
  // the owner's first entry and the rest follow it directly.
  auto it = entries_.lower_bound(Key{owner, std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), {}});
  while (it != entries_.end() && it->first.owner == owner) {
    bytes_ -= it->second->bytes;
    recency_.erase(it->second->position);
    it = entries_.erase(it);
  }
}

std::size_t OverlayCache::byteCount() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t OverlayCache::entryCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

namespace {
// Ids start at 1, leaving 0 to a default Key. Relaxed order is enough, since only uniqueness
// matters.
std::atomic<std::uint64_t> nextOwner{1};
}

OverlayCacheOwner::OverlayCacheOwner() : id_(nextOwner.fetch_add(1, std::memory_order_relaxed)) {}
// The source's id is deliberately not copied: with a shared id, destroying one overlay would evict
// the other's entries. Moves come here too, as no move constructor is declared.
OverlayCacheOwner::OverlayCacheOwner(const OverlayCacheOwner&) : OverlayCacheOwner() {}
OverlayCacheOwner::~OverlayCacheOwner() { OverlayCache::shared().evict(id_); }


OverlayImagePointer cachedOverlayImage(const OverlayCacheOwner& owner, int width, int height, std::vector<std::int64_t> state,
                                       const std::function<OverlayImage()>& draw) {
  return OverlayCache::shared().get<OverlayImage>(
      OverlayCache::Key{owner.id(), width, height, std::move(state)},
      [&] { return std::make_shared<const OverlayImage>(draw()); }, [](const OverlayImage& image) { return image.byteCount(); });
}

}  // namespace kelvara::detail
