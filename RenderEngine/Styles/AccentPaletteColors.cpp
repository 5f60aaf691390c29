/*
 * Each call reads the palette's text afresh through cgColor and caches nothing, so malformed text
 * still yields a colour rather than an error.
 */
#include "RenderEngine/Styles/AccentPaletteColors.h"

#include "RenderEngine/Styles/HexColor.h"

namespace kelvara {

platform::graphics::Color primaryColor(const AccentPalette& palette) { return cgColor(palette.primary); }
platform::graphics::Color backgroundColor(const AccentPalette& palette) { return cgColor(palette.background); }
platform::graphics::Color textColor(const AccentPalette& palette) { return cgColor(palette.text); }

}  // namespace kelvara
