#include "Platform/Keychain/InMemoryKeychain.h"

namespace kelvara::platform::keychain {

ReadResult InMemoryKeychain::read(const ItemKey& key) const {
  std::lock_guard lock(mutex_);
  if (unavailable_) return {Status::notAvailable, std::nullopt};
  auto it = items_.find({key.service, key.account});
  if (it == items_.end()) return {Status::itemNotFound, std::nullopt};
  if (locked_) return {Status::interactionNotAllowed, std::nullopt};
  return {Status::success, it->second};
}

Status InMemoryKeychain::save(const ItemKey& key, std::string_view secret, std::string_view) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return Status::notAvailable;
  if (locked_) return Status::interactionNotAllowed;
  if (saveFailure_) return *saveFailure_;
  items_[{key.service, key.account}] = std::string(secret);
  ++saves_;
  return Status::success;
}

Status InMemoryKeychain::remove(const ItemKey& key) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return Status::notAvailable;
  if (locked_) return Status::interactionNotAllowed;
  items_.erase({key.service, key.account});
  return Status::success;
}

void InMemoryKeychain::setLocked(bool locked) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
}

void InMemoryKeychain::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

void InMemoryKeychain::failSaves(std::optional<Status> status) {
  std::lock_guard lock(mutex_);
  saveFailure_ = status;
}

std::optional<std::string> InMemoryKeychain::peek(const ItemKey& key) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find({key.service, key.account});
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

std::size_t InMemoryKeychain::itemCount() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::size_t InMemoryKeychain::saveCount() const {
  std::lock_guard lock(mutex_);
  return saves_;
}

}  // namespace kelvara::platform::keychain
