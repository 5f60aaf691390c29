/*
 * Maps interaction state to the values a button or toggle is drawn with. The appearance functions
 * keep no state, so a caller asks again on each change.
 */
#include "app/DesignSystem/ButtonStyles.h"

namespace kelvara {

AccentCTAButtonStyle::Appearance AccentCTAButtonStyle::appearance(bool pressed, bool hovering, bool reduceMotion) {
  // Pressing outranks hovering: both together give {false, 0.97, 4}.
  const bool lifted = hovering && !pressed && !reduceMotion;
  if (pressed) return {lifted, 0.97, 4};
  return {lifted, lifted ? 1.005 : 1.0, lifted ? 13.0 : 10.0};
}

SecondaryButtonStyle::Appearance SecondaryButtonStyle::appearance(bool pressed, bool hovering) {
  return {hovering ? DSColor::bg4 : DSColor::bg3, DSColor::white10, pressed ? 0.97 : 1.0};
}

DSToggleStyle::Appearance DSToggleStyle::appearance(bool isOn) {
  // Knob x when on is 32 - 14 - 2 = 16, mirroring the 2 pt gap when off.
  return {isOn ? DSColor::accent : DSColor::bg4, isOn ? DSColor::accentGlow : DSColor::accent.withOpacity(0),
          isOn ? 16.0 : 2.0, (height - knobDiameter) / 2};
}

const MotionToken& DSToggleStyle::motion() {
  static const MotionToken token = MotionToken::makeTimed(MotionToken::Curve::easeInOut, 0.12);
  return token;
}

}  // namespace kelvara
