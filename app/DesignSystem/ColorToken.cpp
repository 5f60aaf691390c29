/*
 * Converts tokens to QColor, clamping opacity here because withOpacity multiplies without a limit.
 */
#include "app/DesignSystem/ColorToken.h"

#include <algorithm>

namespace kelvara {

QColor ColorToken::toQColor() const {
  QColor c = QColor::fromRgb(red, green, blue);
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

}  // namespace kelvara
