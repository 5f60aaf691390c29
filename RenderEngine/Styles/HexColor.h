#pragma once
// The render engine's one reading of hex colour texts ("#FFD700", "141414E6") into colours.
//
// Rule: blanks and line breaks are trimmed from both ends and one leading "#" is dropped; the
// rest is scanned as a hexadecimal number from its start (an optional "0x" prefix, then as many
// hex digits as there are; what follows is ignored; no digits scan as 0; a number too large for
// 64 bits scans as all ones). When the rest is exactly eight characters long the number is
// RRGGBBAA, otherwise RRGGBB with alpha 1 (short forms such as "FFF" are not expanded: they read
// as 0x000FFF). Each component is its byte / 255.
//
// Never fails: malformed text gives black or a partial colour by the rule. Pure, thread-safe.

#include <string_view>

#include "Platform/Graphics/Color.h"

namespace kelvara {

platform::graphics::Color cgColor(std::string_view fromHex);

}  // namespace kelvara
