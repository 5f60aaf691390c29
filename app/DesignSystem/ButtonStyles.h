#pragma once
// What the two button styles and the toggle show for each state. The styles give a button only
// its shape, fill, border, shadow, scale and motion; the caller brings the label (on the accent
// fill callers draw it in DSColor::onAccent). Neither style has a disabled look.

#include "app/DesignSystem/ColorToken.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/DSMotion.h"

namespace kelvara {

/// The screen's main action: teal fill, a glow that grows when the pointer lifts the button and
/// shrinks when it is pressed. With Reduce Motion the button never lifts but still sinks.
struct AccentCTAButtonStyle {
  static constexpr double cornerRadius = 8;
  static constexpr ColorToken fill = DSColor::accent;
  static constexpr ColorToken glow = DSColor::accentGlow;
  static constexpr double glowOffsetY = 2;

  struct Appearance {
    bool lifted;
    double scale;
    double shadowRadius;
    bool operator==(const Appearance&) const = default;
  };
  static Appearance appearance(bool pressed, bool hovering, bool reduceMotion);
};

/// The other actions: dark fill that brightens under the pointer, a 1-pt inner border, no shadow.
struct SecondaryButtonStyle {
  static constexpr double cornerRadius = 8;
  static constexpr double borderWidth = 1;

  struct Appearance {
    ColorToken fill;
    ColorToken border;
    double scale;
    bool operator==(const Appearance&) const = default;
  };
  static Appearance appearance(bool pressed, bool hovering);
};

/// The design system's on/off switch: a 32 × 18 capsule track and a 14-pt white knob.
struct DSToggleStyle {
  static constexpr double width = 32;
  static constexpr double height = 18;
  static constexpr double knobDiameter = 14;
  static constexpr double glowRadius = 6;

  struct Appearance {
    ColorToken track;
    ColorToken glow;
    double knobX;  ///< from the track's leading edge
    double knobY;
    bool operator==(const Appearance&) const = default;
  };
  static Appearance appearance(bool isOn);
  /// Every change caused by the value: ease-in-out 0.12 s.
  static const MotionToken& motion();
};

}  // namespace kelvara
