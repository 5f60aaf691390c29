#pragma once
// A keychain held in process memory, for unit tests: the same contract as the Secret Service
// store, plus switches that make it behave like a locked or missing keyring, or fail saves.
// Thread-safe.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/Keychain/Keychain.h"

namespace kelvara::platform::keychain {

class InMemoryKeychain final : public Keychain {
 public:
  ReadResult read(const ItemKey& key) const override;
  WriteResult save(const ItemKey& key, std::string_view secret, std::string_view label = {}) override;
  WriteResult remove(const ItemKey& key) override;

  /// Locked: stored items fail to read with locked; saves and removes fail with it.
  void setLocked(bool locked);
  /// Unavailable: every operation fails with serviceUnavailable.
  void setUnavailable(bool unavailable);
  /// Every later save fails with this kind (and changes nothing) until cleared with nullopt.
  void failSaves(std::optional<KeychainError::Kind> kind);

  /// The secret stored under key, bypassing every switch (for assertions).
  std::optional<std::string> peek(const ItemKey& key) const;
  std::size_t itemCount() const;
  std::size_t saveCount() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  bool locked_ = false;
  bool unavailable_ = false;
  std::optional<KeychainError::Kind> saveFailure_;
  std::size_t saves_ = 0;
};

}  // namespace kelvara::platform::keychain
