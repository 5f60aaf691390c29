#pragma once
// Test helpers that reach past the keychain's contract into the Secret Service itself: a
// throw-away collection of our own that can be locked and unlocked without any prompt (through
// gnome-keyring's master-password interface), so locked-keyring behaviour is tested without
// touching the default collection other tests use.

#include <memory>
#include <string>
#include <string_view>

namespace kelvara::testing {

class ScratchCollection {
 public:
  /// Creates a new unlocked collection; throws std::runtime_error when the daemon refuses.
  ScratchCollection();
  ~ScratchCollection();  // deletes the collection
  ScratchCollection(const ScratchCollection&) = delete;
  ScratchCollection& operator=(const ScratchCollection&) = delete;

  /// Stores an item with the keychain's schema and attributes in this collection.
  void addItem(const std::string& service, const std::string& account, std::string_view secret);
  void lock();
  void unlock();
  bool isLocked() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kelvara::testing
