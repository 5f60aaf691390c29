#pragma once
// The eight three-colour palettes of the picture tile's placeholder artwork (dark base, middle
// tone, bright highlight), and the rule that gives a video and all its clips one palette across
// launches: entry stableHash(video id) mod 8.

#include <array>
#include <cstddef>

#include "SharedModels/Identifiers.h"
#include "app/DesignSystem/ColorToken.h"

namespace kelvara {

using PlaceholderPalette = std::array<ColorToken, 3>;

/// Built once (thread-safe), never changed.
const std::array<PlaceholderPalette, 8>& placeholderPalettes();

/// stableHash (FNV-1a 64 over the id's 16 bytes) modulo 8, unsigned.
std::size_t placeholderPaletteIndex(const Uuid& id);
inline std::size_t placeholderPaletteIndex(const VideoID& id) { return placeholderPaletteIndex(id.rawValue()); }

}  // namespace kelvara
