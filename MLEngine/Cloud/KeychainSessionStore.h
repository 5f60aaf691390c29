#pragma once
// The session token's place in the keychain: one generic secret under (service, account), plus
// the legacy service under which an older installation kept it.
//
// A plain value (copies share the keychain object); every operation is a blocking keychain
// call, safe from any thread. Nothing throws and nothing prompts the user: a locked keyring or
// a missing item reads as absent without a log line; other read failures, and every save
// failure, are logged at error level with the keyring error's description.
//
// The service and account names are where existing installations keep their session: they
// never change.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Keychain/Keychain.h"

namespace kelvara {

struct KeychainSessionStore {
  std::string service;
  std::string legacyService;
  std::string account;
  /// Kept for the stored configuration's sake; the desktop keyring has no separate
  /// data-protection store, so it changes nothing here.
  bool useDataProtection = false;
  /// Where the items live; the desktop's Secret Service unless a test hands in another store.
  std::shared_ptr<platform::keychain::Keychain> keychain;

  /// The application's values, on the Secret Service.
  static KeychainSessionStore application();

  /// The token stored under service and this store's account; absent when there is none, the
  /// keyring is locked, the bytes are not UTF-8 text, or the read failed (logged).
  std::optional<std::string> loadToken(const std::string& service) const;
  /// Deletes the item under `service` (never the legacy one), then adds one holding the token.
  /// Returns whether the keychain holds it now; a failure is logged.
  bool saveToken(const std::string& token) const;
  /// Deletes the item under the given service; any failure is ignored.
  void deleteToken(const std::string& service) const;
};

}  // namespace kelvara
