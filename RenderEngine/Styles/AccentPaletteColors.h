#pragma once
// The colours of an accent palette's three hex texts, read with cgColor(fromHex:) (HexColor.h).
// The palette itself is a shared model that stores the texts as given.

#include "Platform/Graphics/Color.h"
#include "SharedModels/Style/AccentPalette.h"

namespace kelvara {

platform::graphics::Color primaryColor(const AccentPalette& palette);
platform::graphics::Color backgroundColor(const AccentPalette& palette);
platform::graphics::Color textColor(const AccentPalette& palette);

}  // namespace kelvara
