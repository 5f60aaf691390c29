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
//    fails with locked; a missing keyring or service with serviceUnavailable; no item with
//    itemNotFound.
//  - save() replaces the item with the same key in the store's default keyring. It never
//    prompts either: a locked keyring makes it fail with locked.
//  - remove() deletes every item with the key; removing nothing is success.
//  - Secrets are byte strings, returned exactly as saved.
//  - Failures are KeychainError values, returned (never thrown).
//  - All operations are blocking, thread-safe and may be called from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Keychain/KeychainError.h"

namespace kelvara::platform::keychain {

struct ItemKey {
  std::string service;
  std::string account;
  bool operator==(const ItemKey&) const = default;
};

struct ReadResult {
  /// The stored bytes; absent exactly when `error` is set.
  std::optional<std::string> secret;
  std::optional<KeychainError> error;

  std::optional<KeychainError::Kind> errorKind() const { return kindOf(error); }
};

/// What save() and remove() report: none on success.
using WriteResult = std::optional<KeychainError>;

class Keychain {
 public:
  virtual ~Keychain() = default;

  virtual ReadResult read(const ItemKey& key) const = 0;
  /// label: what keyring managers show for the item; empty gives "<service> (<account>)".
  virtual WriteResult save(const ItemKey& key, std::string_view secret, std::string_view label = {}) = 0;
  virtual WriteResult remove(const ItemKey& key) = 0;
};

}  // namespace kelvara::platform::keychain
