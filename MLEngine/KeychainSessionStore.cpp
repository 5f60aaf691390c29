/*
 * Keeps a session token in the keychain under a service name and an account. Loading and deleting
 * take the service from the caller, while saving writes to the store's own service after clearing
 * it. Keychain statuses become an empty optional or false, and the unexpected ones are logged on
 * load and save.
 */
#include "MLEngine/KeychainSessionStore.h"

#include <cstdint>
#include <string_view>

#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

using platform::keychain::Status;

const platform::Logger& log() {
  static const platform::Logger logger("com.kelvaraworks", "MLEngine");
  return logger;
}

// Applies the same rules as kelvara::wire::isValidUtf8, so a change to one needs the same change
// in the other. Empty text counts as valid.
bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

KeychainSessionStore KeychainSessionStore::application() {
  return {"com.kelvaraworks.session", "com.kelvaraworks.device", "device_token", true,
          platform::keychain::defaultKeychain()};
}

std::optional<std::string> KeychainSessionStore::loadToken(const std::string& fromService) const {
  const auto result = keychain->read({fromService, account});
  switch (result.status) {
    case Status::success:
      // A success status without a secret still counts as a failed load; this test also guards the
      // dereference below.
      if (!result.secret) {
        log().error("KeychainSessionStore: load failed with OSStatus %d", 0);
        return std::nullopt;
      }
      // Bytes that are not UTF-8 are reported as no token, with no log line.
      if (!isValidUtf8(*result.secret)) return std::nullopt;
      return result.secret;
    // A missing item and a refused interaction look alike to the caller: no token, and nothing
    // logged.
    case Status::itemNotFound:
    case Status::interactionNotAllowed:
      return std::nullopt;
    default:
      log().error("KeychainSessionStore: load failed with OSStatus %d", platform::keychain::statusCode(result.status));
      return std::nullopt;
  }
}

bool KeychainSessionStore::saveToken(const std::string& token) const {
  // The old item goes first and the outcome of the removal is not checked. After a successful
  // removal, a failed save leaves no token under this service.
  deleteToken(service);
  const Status status = keychain->save({service, account}, token, "Kelvara session");
  if (status != Status::success) {
    log().error("KeychainSessionStore: save failed with OSStatus %d", platform::keychain::statusCode(status));
    return false;
  }
  return true;
}

void KeychainSessionStore::deleteToken(const std::string& fromService) const {
  (void)keychain->remove({fromService, account});
}

}  // namespace kelvara
