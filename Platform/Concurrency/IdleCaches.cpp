/*
 * Keeps a process-wide list of weak references to release callbacks and runs the live ones on
 * request. Each registration owns its entry and the list only observes it, so ending a
 * registration never touches the list. The registry's lock guards the list, while each entry's own
 * lock guards its callback.
 */
#include "Platform/Concurrency/IdleCaches.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara::platform {

struct IdleCacheRegistration::Entry {
  std::mutex mutex;  // held while the release runs, and by the registration's end
  std::function<void()> release;  // empty once unregistered
};

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::weak_ptr<IdleCacheRegistration::Entry>> entries;
};

Registry& registry() {
  static Registry* instance = new Registry();  // never destroyed: registrations may end during static destruction
  return *instance;
}

}  // namespace

IdleCacheRegistration registerIdleCache(std::function<void()> release) {
  auto entry = std::make_shared<IdleCacheRegistration::Entry>();
  entry->release = std::move(release);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Ended registrations leave expired pointers behind; sweeping them here keeps the list from
  // growing with every registration ever made.
  std::erase_if(r.entries, [](const auto& e) { return e.expired(); });
  r.entries.push_back(entry);
  return IdleCacheRegistration(std::move(entry));
}

void IdleCacheRegistration::reset() noexcept {
  if (!entry_) return;
  {
    // Blocks while releaseIdleCaches() runs this callback, so a release must not end its own
    // registration: the mutex is not recursive.
    std::lock_guard lock(entry_->mutex);
    entry_->release = nullptr;
  }
  entry_.reset();
}

IdleCacheRegistration& IdleCacheRegistration::operator=(IdleCacheRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

IdleCacheRegistration::~IdleCacheRegistration() { reset(); }

void releaseIdleCaches() {
  // Shared ownership keeps an entry and its mutex valid even if its registration ends before the
  // loop below reaches it.
  std::vector<std::shared_ptr<IdleCacheRegistration::Entry>> live;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& e : r.entries) {
      if (auto entry = e.lock()) live.push_back(std::move(entry));
    }
  }
  for (const auto& entry : live) {
    std::lock_guard lock(entry->mutex);
    if (!entry->release) continue;
    try {
      entry->release();
    } catch (...) {
    }
  }
  returnFreedMemory();
}

}  // namespace kelvara::platform
