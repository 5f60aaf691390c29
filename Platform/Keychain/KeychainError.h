#pragma once
// Why a keyring operation did not do what was asked, in this program's own terms: the Secret
// Service's D-Bus and libsecret errors are sorted into these kinds by the store that met them.
// localizedDescription() (also what()) is a plain sentence for people, without codes.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Errors/Errors.h"

namespace kelvara::platform::keychain {

class KeychainError : public LocalizedError {
 public:
  enum class Kind {
    /// No item with the key (a read only; removing nothing is success).
    itemNotFound,
    /// The item or the default keyring is locked; reaching it would need the user (an unlock
    /// prompt, which these stores never show).
    locked,
    /// No keyring can be reached: no session bus, no Secret Service, or no default keyring.
    serviceUnavailable,
    /// The keyring refused this program (access denied, a prompt dismissed).
    denied,
    /// The keyring answered with something that is not a readable item (no secret, a wrong
    /// type, a broken reply).
    unexpectedData,
    /// Any other failure the keyring reported.
    failed,
  };

  explicit KeychainError(Kind kind);

  Kind kind() const { return kind_; }
  std::string localizedDescription() const override;
  const char* what() const noexcept override { return description_.c_str(); }
  bool operator==(const KeychainError& other) const { return kind_ == other.kind_; }

 private:
  Kind kind_;
  std::string description_;
};

/// The kind's name ("itemNotFound", …), for test output and logs.
std::string_view toRaw(KeychainError::Kind kind);

/// The kind of a failure, none for success: what comparisons in callers and tests read.
inline std::optional<KeychainError::Kind> kindOf(const std::optional<KeychainError>& error) {
  if (!error) return std::nullopt;
  return error->kind();
}

}  // namespace kelvara::platform::keychain
