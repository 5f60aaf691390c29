/*
 * Chooses the eyebrow's measures and colours by its pill flag, and derives a well's content radius
 * from its outer one.
 */
#include "app/DesignSystem/LabelStyles.h"

#include <algorithm>

namespace kelvara {

DSEyebrowStyle::Appearance DSEyebrowStyle::appearance(bool pill, ColorToken color) {
  if (pill) return {10, QFont::Bold, 0.8, 8, 20, color.withOpacity(0.14), color.withOpacity(0.21)};
  return {11, QFont::DemiBold, 0.3, 0, 0, ColorToken::black(0), ColorToken::black(0)};
}

// Radius 14 gives 8; radius 7 gives the minimum, 2.
double InsetWellStyle::contentRadius(double radius) { return std::max(radius - 6, 2.0); }

}  // namespace kelvara
