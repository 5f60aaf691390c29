#pragma once
// Colour strings of the form "#RRGGBB" (the accent palette colours of the render settings).
//
// One leading "#" is removed; the rest must read as an unsigned 32-bit hexadecimal number (an
// optional "+" or "-" sign, then one or more hex digits of either case; "-" only for the value
// zero) and be exactly 6 characters long, sign included. Red, green and blue are bits 16-23,
// 8-15 and 0-7. Anything else gives DSColor::accent: there is no error path.

#include <string_view>

#include "app/DesignSystem/ColorToken.h"

namespace kelvara {

ColorToken colorFromHex(std::string_view text);

}  // namespace kelvara
