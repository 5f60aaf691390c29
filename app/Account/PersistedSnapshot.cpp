#include "app/Account/PersistedSnapshot.h"

#include <cmath>
#include <limits>

#include "Platform/Json/Json.h"

namespace kelvara {

using platform::Json;
using platform::JsonError;

std::string PersistedSnapshot::encode() const {
  const double reference = cachedAt - kReferenceDateUnixSeconds;
  if (!std::isfinite(reference)) throw JsonError("cachedAt: not a finite time");
  Json j = Json::object();
  j["balance"] = balance;
  // Whole seconds as an integer, as other writers of this document produce them.
  if (std::trunc(reference) == reference && std::fabs(reference) < 9.0e15) {
    j["cachedAt"] = static_cast<std::int64_t>(reference);
  } else {
    j["cachedAt"] = reference;
  }
  if (email) j["email"] = *email;
  return platform::json::write(j);
}

PersistedSnapshot PersistedSnapshot::decode(const std::string& text) {
  Json j;
  try {
    j = platform::json::parse(text);
  } catch (const JsonError&) {
    // The parser's own message quotes the bytes it read, which may hold the e-mail address.
    throw JsonError("the data is not valid JSON");
  }
  platform::json::requireObject(j, "snapshot");
  PersistedSnapshot s;
  s.balance = platform::json::require<std::int64_t>(j, "balance");
  s.cachedAt = platform::json::require<double>(j, "cachedAt") + kReferenceDateUnixSeconds;
  s.email = platform::json::optional<std::string>(j, "email");
  return s;
}

}  // namespace kelvara
