#include "MLEngine/Cloud/KeychainSessionStore.h"

#include <cstdint>
#include <string_view>

#include "MLEngine/Cloud/internal/Utf8.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

using platform::keychain::Status;

KeychainSessionStore KeychainSessionStore::application() {
  return {"com.kelvaraworks.session", "com.kelvaraworks.device", "device_token", true,
          platform::keychain::defaultKeychain()};
}

std::optional<std::string> KeychainSessionStore::loadToken(const std::string& fromService) const {
  const auto result = keychain->read({fromService, account});
  switch (result.status) {
    case Status::success:
      if (!result.secret) {
        KelvaraLog::mlEngine().error("KeychainSessionStore: load failed with OSStatus %d", 0);
        return std::nullopt;
      }
      if (!wire::isValidUtf8(*result.secret)) return std::nullopt;
      return result.secret;
    case Status::itemNotFound:
    case Status::interactionNotAllowed:
      return std::nullopt;
    default:
      KelvaraLog::mlEngine().error("KeychainSessionStore: load failed with OSStatus %d", platform::keychain::statusCode(result.status));
      return std::nullopt;
  }
}

bool KeychainSessionStore::saveToken(const std::string& token) const {
  deleteToken(service);
  const Status status = keychain->save({service, account}, token, "Kelvara session");
  if (status != Status::success) {
    KelvaraLog::mlEngine().error("KeychainSessionStore: save failed with OSStatus %d", platform::keychain::statusCode(status));
    return false;
  }
  return true;
}

void KeychainSessionStore::deleteToken(const std::string& fromService) const {
  (void)keychain->remove({fromService, account});
}

}  // namespace kelvara
