#pragma once
// Standard Base64 (RFC 4648 alphabet, padded). Decoding is strict: no whitespace, no missing
// padding, no characters outside the alphabet.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::platform::base64 {

using Bytes = std::vector<std::uint8_t>;

std::string encode(const Bytes& bytes);
std::string encode(std::string_view bytes);

/// nullopt for anything that is not canonical padded Base64.
std::optional<Bytes> decode(std::string_view text);

}  // namespace kelvara::platform::base64
