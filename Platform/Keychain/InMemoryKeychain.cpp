/*
 * Keeps each secret in a map under its service and account pair, with one mutex that every public
 * method holds for its whole body. The setters change switches that later read(), save() and
 * remove() calls test, so a test sets the state first and then makes the call. peek() and the two
 * counters ignore the switches.
 */
#include "Platform/Keychain/InMemoryKeychain.h"

namespace kelvara::platform::keychain {

namespace {
ReadResult failure(KeychainError::Kind kind) { return {std::nullopt, KeychainError(kind)}; }
}  // namespace

ReadResult InMemoryKeychain::read(const ItemKey& key) const {
  std::lock_guard lock(mutex_);
  if (unavailable_) return failure(KeychainError::Kind::serviceUnavailable);
  auto it = items_.find({key.service, key.account});
  // Looked up before the lock check, so a locked store still reports a missing item as
  // itemNotFound.
  if (it == items_.end()) return failure(KeychainError::Kind::itemNotFound);
  if (locked_) return failure(KeychainError::Kind::locked);
  return {it->second, std::nullopt};
}

WriteResult InMemoryKeychain::save(const ItemKey& key, std::string_view secret, std::string_view) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return KeychainError(KeychainError::Kind::serviceUnavailable);
  if (locked_) return KeychainError(KeychainError::Kind::locked);
  // Tested last: with setLocked(true) and failSaves(Kind::denied) both in force, a save reports
  // locked.
  if (saveFailure_) return KeychainError(*saveFailure_);
  items_[{key.service, key.account}] = std::string(secret);
  // Counts successful saves, replacements included: two saves of one key give saveCount() 2 and
  // itemCount() 1.
  ++saves_;
  return std::nullopt;
}

WriteResult InMemoryKeychain::remove(const ItemKey& key) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return KeychainError(KeychainError::Kind::serviceUnavailable);
  if (locked_) return KeychainError(KeychainError::Kind::locked);
  items_.erase({key.service, key.account});
  return std::nullopt;
}

void InMemoryKeychain::setLocked(bool locked) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
}

void InMemoryKeychain::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

void InMemoryKeychain::failSaves(std::optional<KeychainError::Kind> kind) {
  std::lock_guard lock(mutex_);
  saveFailure_ = kind;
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
