#pragma once
// Generic secret items, keyed by a service and an account name.
//
// This is the application's only place for secrets. The real store is the desktop's Secret
// Service (SecretServiceKeychain); InMemoryKeychain implements the same contract for unit tests.
// There is no plaintext fallback of any kind: when no keyring can be used, reads find nothing
// and saves fail, and the caller keeps the secret in memory for the run at most.
//
// Contract shared by every implementation:
//  - read() never prompts the user and never unlocks anything. An item in a locked keyring
//    answers interactionNotAllowed; a missing keyring or service answers notAvailable.
//  - save() replaces the item with the same key in the store's default keyring. It never
//    prompts either: a locked keyring makes it fail with interactionNotAllowed.
//  - remove() deletes every item with the key; removing nothing is success.
//  - Secrets are byte strings, returned exactly as saved.
//  - All operations are blocking, thread-safe and may be called from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace kelvara::platform::keychain {

/// Outcome of an operation. The numbers are the keychain status codes that the application's
/// log lines print ("OSStatus %d"), so a log reads the same whichever store produced it.
enum class Status : int {
  success = 0,
  itemNotFound = -25300,
  /// The item is in a locked keyring; reaching it would need the user (an unlock prompt).
  interactionNotAllowed = -25308,
  /// No Secret Service is reachable (no session bus, no daemon) or it has no default keyring.
  notAvailable = -25291,
  /// Any other failure the store reports.
  internalError = -2070,
};

constexpr int statusCode(Status status) { return static_cast<int>(status); }

struct ItemKey {
  std::string service;
  std::string account;
  bool operator==(const ItemKey&) const = default;
};

struct ReadResult {
  Status status = Status::itemNotFound;
  /// The stored bytes. Present only with success (and absent there only when the store returned
  /// an item without readable data).
  std::optional<std::string> secret;
};

class Keychain {
 public:
  virtual ~Keychain() = default;

  virtual ReadResult read(const ItemKey& key) const = 0;
  /// label: what keyring managers show for the item; empty gives "<service> (<account>)".
  virtual Status save(const ItemKey& key, std::string_view secret, std::string_view label = {}) = 0;
  virtual Status remove(const ItemKey& key) = 0;
};

}  // namespace kelvara::platform::keychain
