#pragma once
// The stored form of the cached account state: one compact JSON object
// {"balance": <integer>, "cachedAt": <seconds since 2001-01-01 00:00:00 UTC>, "email": <text>},
// "email" left out when absent. Other keys are ignored on read.

#include <cstdint>
#include <optional>
#include <string>

namespace kelvara {

struct PersistedSnapshot {
  /// Seconds between the Unix epoch and the reference date the stored "cachedAt" counts from.
  static constexpr double kReferenceDateUnixSeconds = 978307200.0;

  std::int64_t balance = 0;
  /// When the balance was confirmed, in Unix seconds (1970-01-01 00:00:00 UTC is 0).
  double cachedAt = 0;
  std::optional<std::string> email;

  bool operator==(const PersistedSnapshot&) const = default;

  /// The compact JSON text. An integral "cachedAt" is written without a fraction
  /// (-978307200, not -978307200.0). Throws platform::JsonError for a value JSON cannot hold
  /// (a non-finite time, an e-mail that is not UTF-8).
  std::string encode() const;

  /// Reads the JSON text strictly: "balance" (an integer) and "cachedAt" (a number) are
  /// required, "email" must be a string when present. Throws platform::JsonError whose message
  /// names the key and the problem only, never any of the text's content, so it may be logged.
  static PersistedSnapshot decode(const std::string& text);
};

}  // namespace kelvara
