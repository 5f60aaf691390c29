/*
 * Turns a failure kind into the sentence shown to people and into the short name used in logs. The
 * constructor builds the sentence once and keeps it, so the pointer from what() stays valid as
 * long as the error object does.
 */
#include "Platform/Keychain/KeychainError.h"

namespace kelvara::platform::keychain {

namespace {

std::string describe(KeychainError::Kind kind) {
  switch (kind) {
    case KeychainError::Kind::itemNotFound: return "The keyring holds no such item.";
    case KeychainError::Kind::locked: return "The keyring is locked.";
    case KeychainError::Kind::serviceUnavailable: return "No keyring is available on this computer.";
    case KeychainError::Kind::denied: return "The keyring refused access.";
    case KeychainError::Kind::unexpectedData: return "The keyring returned an item that could not be read.";
    case KeychainError::Kind::failed: return "The keyring reported an error.";
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new kind lacks a sentence; toRaw() follows the same pattern.
  return "The keyring reported an error.";
}

}  // namespace

KeychainError::KeychainError(Kind kind) : kind_(kind), description_(describe(kind)) {}

std::string KeychainError::localizedDescription() const { return description_; }

std::string_view toRaw(KeychainError::Kind kind) {
  switch (kind) {
    case KeychainError::Kind::itemNotFound: return "itemNotFound";
    case KeychainError::Kind::locked: return "locked";
    case KeychainError::Kind::serviceUnavailable: return "serviceUnavailable";
    case KeychainError::Kind::denied: return "denied";
    case KeychainError::Kind::unexpectedData: return "unexpectedData";
    case KeychainError::Kind::failed: return "failed";
  }
  return "failed";
}

}  // namespace kelvara::platform::keychain
