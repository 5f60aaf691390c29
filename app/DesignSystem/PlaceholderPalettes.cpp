/*
 * Parses eight rows of three hex colours into one shared table on the first call, and reduces an
 * id's stable hash to a row number of that table.
 */
#include "app/DesignSystem/PlaceholderPalettes.h"

#include "app/DesignSystem/ColorFromHex.h"

namespace kelvara {

const std::array<PlaceholderPalette, 8>& placeholderPalettes() {
  static const std::array<PlaceholderPalette, 8> palettes = [] {
    const char* const hex[8][3] = {
        {"#3B1F4B", "#7A3D8C", "#FFB86B"}, {"#0E2538", "#1A5FA3", "#41C7E6"}, {"#2A1E0F", "#7A4B1A", "#F0A83A"},
        {"#0F1F17", "#2A6A3C", "#A5E472"}, {"#241019", "#7A2A4A", "#FF6B8A"}, {"#0D1429", "#2B3A7A", "#A3B4FF"},
        {"#1D0E0E", "#7A1A1A", "#FF6B3A"}, {"#0C1F1A", "#1A5F4A", "#5AD7B0"},
    };
    std::array<PlaceholderPalette, 8> out{};
    for (std::size_t i = 0; i < 8; ++i) {
      for (std::size_t j = 0; j < 3; ++j) out[i][j] = colorFromHex(hex[i][j]);
    }
    return out;
  }();
  return palettes;
}

// The remainder is taken before the cast, so the index stays within 0 to 7; a hash of 21 gives 5.
std::size_t placeholderPaletteIndex(const Uuid& id) { return static_cast<std::size_t>(id.stableHash() % 8U); }

}  // namespace kelvara
