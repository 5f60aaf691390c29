#pragma once
// The device identifier and the session token that every cloud request carries.
//
// One instance is made at launch and shared (std::shared_ptr) by the language-model client and
// the account client. The identifier comes from the device identity file; when that is missing
// or defective, from the "deviceId" claim of a stored session token; otherwise it is a new
// random UUID (upper-case text), which is written to the file at once. Both values are kept in
// memory for the life of the process once known. An absent token is not remembered: the next
// sessionToken() asks the keychain again (so a keyring unlocked later is seen).
//
// A token found only under the legacy keychain service is moved to the current one on first
// sight; the legacy item is deleted only once the move has succeeded, so a failed save never
// loses the session.
//
// Thread safety: every member function may be called from any thread; the four operations run
// one at a time (they hold one lock across their file and keychain calls, which never call back
// into this class). Nothing throws; failures are logged and then treated as absent. Neither the
// token nor the identifier ever appears in a log line.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "MLEngine/Cloud/DeviceIDStore.h"
#include "MLEngine/Cloud/KeychainSessionStore.h"

namespace kelvara {

class DeviceRegistration {
 public:
  /// The application's default device file and keychain locations.
  DeviceRegistration();
  /// The default device file with keychain service `keychainService`, legacy service
  /// `keychainService + ".legacy"`, account "device_token", on the Secret Service.
  explicit DeviceRegistration(std::string keychainService);
  DeviceRegistration(DeviceIDStore deviceIDStore, KeychainSessionStore sessionStore);

  DeviceRegistration(const DeviceRegistration&) = delete;
  DeviceRegistration& operator=(const DeviceRegistration&) = delete;

  /// The device identifier (a UUID text); never fails. Blocking on the first call.
  std::string deviceId();
  /// The stored session token, or absent when signed out (or the keyring cannot be read).
  std::optional<std::string> sessionToken();
  /// Stores a new token in the keychain and remembers it. Returns whether the keychain took it;
  /// when not (logged), the token still serves from memory for the rest of the run.
  bool storeSessionToken(const std::string& token);
  /// Removes the token from both keychain services and forgets it. The device identifier, the
  /// device file and their cache are untouched.
  void clearSessionToken();
  /// clearSessionToken() only while the stored token is still `token` (checked and cleared under
  /// one lock): an answer to a request made with an old token must not sign out the session that
  /// replaced it. Returns whether the stored session is gone afterwards (also true when none was
  /// stored); false when a different token is kept.
  bool clearSessionTokenIfCurrent(const std::string& token);

  /// Whether a session token is stored (moving a legacy one on the way), with the application's
  /// keychain values. Independent of any instance; called once at launch.
  static bool hasStoredSession();
  /// The same against the given store.
  static bool hasStoredSession(const KeychainSessionStore& store);

  const DeviceIDStore& deviceIDStore() const { return deviceIDStore_; }
  const KeychainSessionStore& sessionStore() const { return sessionStore_; }

 private:
  std::mutex mutex_;
  std::optional<std::string> cachedDeviceId_;
  std::optional<std::string> cachedToken_;
  DeviceIDStore deviceIDStore_;
  KeychainSessionStore sessionStore_;
};

/// The "deviceId" claim of a session token: the second non-empty "."-separated piece, read as
/// base64url JSON, whose "deviceId" member is a UUID string (returned unchanged). Absent for any
/// other shape. The claim is unverified: it only seeds a lost device file, and must never be
/// taken as proof of anything.
std::optional<std::string> deviceIdFromSessionToken(std::string_view token);

}  // namespace kelvara
