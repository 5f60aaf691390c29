#pragma once
// The save-and-load check of the document harnesses (fuzz/ only): a value that reads must write,
// and read back to the same value (same JSON text; also operator== where the type has one).

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json/Json.h"
#include "fuzz/harnesses/HarnessSupport.h"

namespace kelvara::fuzz {

template <class T>
void requireRoundTrip(std::string_view harness, const T& value) {
  std::string first, second;
  try {
    first = platform::json::write(platform::json::from(value));
    const T again = platform::json::as<T>(platform::json::parse(first));
    second = platform::json::write(platform::json::from(again));
    if constexpr (std::equality_comparable<T>) {
      if (!(again == value)) violated(harness, "value changed on a write and read: " + first);
    }
  } catch (const platform::JsonError& e) {
    violated(harness, std::string("a value that was read does not write and read again: ") + e.what() + "\n" + first);
  }
  if (first != second) violated(harness, "JSON changed on a write and read:\n" + first + "\n" + second);
}

/// Reads T from the value; when that succeeds, checks the round trip. Reading errors are the
/// reader's documented failure and are ignored.
template <class T>
void readAndRoundTrip(std::string_view harness, const platform::Json& value) {
  std::optional<T> read;
  try {
    read = platform::json::as<T>(value);
  } catch (const platform::JsonError&) {
    return;
  }
  requireRoundTrip(harness, *read);
}

}  // namespace kelvara::fuzz
