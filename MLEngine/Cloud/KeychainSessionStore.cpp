#include "MLEngine/Cloud/KeychainSessionStore.h"

#include <string_view>

#include "MLEngine/Cloud/internal/Utf8.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

using platform::keychain::KeychainError;

KeychainSessionStore KeychainSessionStore::application() {
  return {"com.kelvaraworks.session", "com.kelvaraworks.device", "device_token", true,
          platform::keychain::defaultKeychain()};
}

std::optional<std::string> KeychainSessionStore::loadToken(const std::string& fromService) const {
  const auto result = keychain->read({fromService, account});
  if (result.error) {
    switch (result.error->kind()) {
      case KeychainError::Kind::itemNotFound:
      case KeychainError::Kind::locked:
        return std::nullopt;
      default:
        KelvaraLog::mlEngine().error("KeychainSessionStore: load failed: %{public}s", result.error->localizedDescription());
        return std::nullopt;
    }
  }
  if (!result.secret || !wire::isValidUtf8(*result.secret)) return std::nullopt;
  return result.secret;
}

bool KeychainSessionStore::saveToken(const std::string& token) const {
  deleteToken(service);
  if (const auto error = keychain->save({service, account}, token, "Kelvara session")) {
    KelvaraLog::mlEngine().error("KeychainSessionStore: save failed: %{public}s", error->localizedDescription());
    return false;
  }
  return true;
}

void KeychainSessionStore::deleteToken(const std::string& fromService) const {
  (void)keychain->remove({fromService, account});
}

}  // namespace kelvara
