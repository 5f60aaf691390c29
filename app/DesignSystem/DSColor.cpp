#include "app/DesignSystem/DSColor.h"

namespace kelvara {

const LinearGradientToken& DSColor::accentGradient() {
  static const LinearGradientToken gradient =
      LinearGradientToken::evenlySpaced({accent, accentDeep}, QPointF(0, 0), QPointF(1, 1));
  return gradient;
}

}  // namespace kelvara
