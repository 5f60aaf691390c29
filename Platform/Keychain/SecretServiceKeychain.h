#pragma once
// The keychain over the freedesktop Secret Service (libsecret; gnome-keyring, KWallet, …).
//
// Items are passwords of the schema "com.kelvaraworks.Password" with the string attributes
// "service" and "account", so `secret-tool lookup service S account A` finds them. save() puts
// the item into the collection behind the "default" alias.
//
// Reads search without the unlock flag, so a locked collection is never opened (and never
// prompts): its items fail to read with locked. The Secret Service cannot restrict an item
// to this device or to this program: any process of the same user on the session bus can read
// it, as with any desktop keyring.
//
// Notes of the store itself (locked keyring, no service) go to the debug level of the log,
// category "Keychain"; no secret, service or account name is ever logged.

#include <memory>
#include <mutex>

#include "Platform/Keychain/Keychain.h"

namespace kelvara::platform::keychain {

class SecretServiceKeychain final : public Keychain {
 public:
  SecretServiceKeychain() = default;

  /// The process-wide instance.
  static std::shared_ptr<SecretServiceKeychain> shared();

  /// True when a Secret Service answers on the session bus and has an unlocked default
  /// collection (what save() needs). Used by tests to skip when run outside a keyring session.
  static bool isUsable();

  ReadResult read(const ItemKey& key) const override;
  WriteResult save(const ItemKey& key, std::string_view secret, std::string_view label = {}) override;
  WriteResult remove(const ItemKey& key) override;

 private:
  // Serialises this process's calls so a save's replace and a read never interleave.
  mutable std::mutex mutex_;
};

/// The keychain the application uses: the shared Secret Service store.
std::shared_ptr<Keychain> defaultKeychain();

}  // namespace kelvara::platform::keychain
