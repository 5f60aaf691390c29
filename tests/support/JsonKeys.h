#pragma once
// The keys of a JSON object in their stored (sorted) order, for tests that pin a document's
// exact key set.

#include <string>
#include <vector>

#include "Platform/Json/Json.h"

namespace kelvara::test {

inline std::vector<std::string> keysOf(const platform::Json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

}  // namespace kelvara::test
