/*
 * Supplies the device identifier and session token, looking in memory first and then in the file
 * or keychain. Token reads from the keychain go through loadMigrating(), so a legacy item is moved
 * whichever call meets it first. The instance operations hold mutex_ from the cache check to the
 * last store call, which keeps cache and storage changes in step. When no device file is usable,
 * the identifier is recovered from the token's claim before a random one is made.
 */
#include "MLEngine/Cloud/DeviceRegistration.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "Platform/Json/Base64.h"
#include "Platform/Json/Json.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

// The token under the current service, else the legacy one, moved to the current service. The
// legacy item goes only once the move succeeded: a failed save keeps the session where it was.
std::optional<std::string> loadMigrating(const KeychainSessionStore& store) {
  if (auto token = store.loadToken(store.service)) return token;
  auto legacy = store.loadToken(store.legacyService);
  // The legacy token is returned whether or not the save worked, so the session stays usable, and
  // a later call that reaches the keychain tries the move again.
  if (legacy && store.saveToken(*legacy)) store.deleteToken(store.legacyService);
  return legacy;
}

}  // namespace

DeviceRegistration::DeviceRegistration()
    : DeviceRegistration(DeviceIDStore::defaultStore(), KeychainSessionStore::application()) {}

DeviceRegistration::DeviceRegistration(std::string keychainService)
    : DeviceRegistration(DeviceIDStore::defaultStore(),
                         KeychainSessionStore{keychainService, keychainService + ".legacy", "device_token", false,
                                              platform::keychain::defaultKeychain()}) {}

DeviceRegistration::DeviceRegistration(DeviceIDStore deviceIDStore, KeychainSessionStore sessionStore)
    : deviceIDStore_(std::move(deviceIDStore)), sessionStore_(std::move(sessionStore)) {
  // A store handed over without a keychain gets the default one, so the other members can use it
  // without a null check.
  if (!sessionStore_.keychain) sessionStore_.keychain = platform::keychain::defaultKeychain();
}

std::string DeviceRegistration::deviceId() {
  std::lock_guard lock(mutex_);
  if (cachedDeviceId_) return *cachedDeviceId_;
  if (auto stored = deviceIDStore_.load()) {
    cachedDeviceId_ = stored;
    return *stored;
  }
  // Straight from the keychain: this neither consults nor fills the token cache.
  std::optional<std::string> identifier;
  // Calling sessionToken() here would lock mutex_ a second time on the same thread, and std::mutex
  // does not allow that.
  if (auto token = loadMigrating(sessionStore_)) identifier = deviceIdFromSessionToken(*token);
  if (!identifier) identifier = Uuid::random().uuidString();
  // The result is ignored on purpose of continuity: even if the write fails, the cached identifier
  // stays the same for the rest of this process.
  deviceIDStore_.save(*identifier);
  cachedDeviceId_ = identifier;
  KelvaraLog::mlEngine().info("DeviceRegistration: generated device UUID and stored in Application Support");
  return *identifier;
}

std::optional<std::string> DeviceRegistration::sessionToken() {
  std::lock_guard lock(mutex_);
  if (cachedToken_) return cachedToken_;
  cachedToken_ = loadMigrating(sessionStore_);
  return cachedToken_;
}

bool DeviceRegistration::storeSessionToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  const bool stored = sessionStore_.saveToken(token);
  // Set even when the keychain refused the token, so later calls in this process use the new token
  // and not an older stored one.
  cachedToken_ = token;
  return stored;
}

void DeviceRegistration::clearSessionToken() {
  std::lock_guard lock(mutex_);
  // Both items must go: a leftover legacy token would be picked up by loadMigrating() on the next
  // read and bring the session back.
  sessionStore_.deleteToken(sessionStore_.service);
  sessionStore_.deleteToken(sessionStore_.legacyService);
  cachedToken_.reset();
}

bool DeviceRegistration::clearSessionTokenIfCurrent(const std::string& token) {
  std::lock_guard lock(mutex_);
  // The cached token takes precedence over the keychain, because after a failed save only the
  // cache holds the newest one.
  const std::optional<std::string> current = cachedToken_ ? cachedToken_ : loadMigrating(sessionStore_);
  // With no token at all, control falls through to the deletes and returns true.
  if (current && *current != token) {
    cachedToken_ = current;
    return false;
  }
  sessionStore_.deleteToken(sessionStore_.service);
  sessionStore_.deleteToken(sessionStore_.legacyService);
  cachedToken_.reset();
  return true;
}

bool DeviceRegistration::hasStoredSession() { return hasStoredSession(KeychainSessionStore::application()); }

bool DeviceRegistration::hasStoredSession(const KeychainSessionStore& store) {
  // This is not a pure query: finding a legacy token also tries to move it.
  return loadMigrating(store).has_value();
}

std::optional<std::string> deviceIdFromSessionToken(std::string_view token) {
  std::vector<std::string_view> pieces;
  // Empty pieces are skipped, so "a..b" splits into "a" and "b". At the last piece dot equals the
  // size, start becomes size + 1 and the loop ends.
  for (std::size_t start = 0; start <= token.size();) {
    const std::size_t dot = std::min(token.find('.', start), token.size());
    if (dot > start) pieces.push_back(token.substr(start, dot - start));
    start = dot + 1;
  }
  if (pieces.size() < 2) return std::nullopt;

  std::string base64(pieces[1]);
  std::replace(base64.begin(), base64.end(), '-', '+');
  std::replace(base64.begin(), base64.end(), '_', '/');
  // Restores the padding that base64url omits: 10 characters need (4 - 2) % 4 = 2 signs. The outer
  // % 4 makes a length of 12 add none instead of four.
  base64.append((4 - base64.size() % 4) % 4, '=');
  const auto bytes = platform::base64::decode(base64);
  if (!bytes) return std::nullopt;
  try {
    // The decoded bytes carry no terminator, so the length is passed along with the pointer.
    const auto claims = platform::json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!claims.is_object()) return std::nullopt;
    const auto member = claims.find("deviceId");
    if (member == claims.end() || !member->is_string()) return std::nullopt;
    auto deviceId = member->get<std::string>();
    if (!Uuid::parse(deviceId)) return std::nullopt;
    return deviceId;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kelvara
