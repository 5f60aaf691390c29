#pragma once
// The colour tokens of the one dark visual language every screen draws with. All are sRGB
// constants (8-bit components) with an opacity; a "soft" tint is its base colour at 14 %.
// Constants: identical on every read, readable from any thread.

#include "app/DesignSystem/ColorToken.h"
#include "app/DesignSystem/LinearGradientToken.h"

namespace kelvara {

struct DSColor {
  // Background ramp, darkest first.
  static constexpr ColorToken bg0{10, 14, 19};  ///< inset well fill
  static constexpr ColorToken bg1{18, 24, 33};  ///< pane background; card gradient bottom
  static constexpr ColorToken bg2{26, 35, 48};  ///< card gradient top
  static constexpr ColorToken bg3{35, 44, 56};  ///< secondary button at rest; "queued" pill fill
  static constexpr ColorToken bg4{44, 54, 69};  ///< secondary button under the pointer; toggle off

  // White at low opacity: lines, dividers, faint fills.
  static constexpr ColorToken white04 = ColorToken::white(0.04);
  static constexpr ColorToken white06 = ColorToken::white(0.06);
  static constexpr ColorToken white10 = ColorToken::white(0.10);
  static constexpr ColorToken white16 = ColorToken::white(0.16);
  static constexpr ColorToken white22 = ColorToken::white(0.22);
  static constexpr ColorToken white28 = ColorToken::white(0.28);

  static constexpr ColorToken textPrimary{238, 242, 246};
  static constexpr ColorToken textSecondary{155, 167, 180};
  static constexpr ColorToken textTertiary{102, 112, 124};

  // Accent family.
  static constexpr ColorToken accent{20, 184, 166};
  static constexpr ColorToken accentSoft = accent.withOpacity(0.14);
  static constexpr ColorToken accentLine = accent.withOpacity(0.35);
  static constexpr ColorToken accentGlow = accent.withOpacity(0.35);  ///< same value as accentLine, its own token
  static constexpr ColorToken accentBorder = accent.withOpacity(0.42);
  static constexpr ColorToken accentDeep{13, 148, 136};
  static constexpr ColorToken onAccent{4, 52, 44};  ///< text and glyphs on accent fills

  // Status colours and their 14 % tints.
  static constexpr ColorToken success{52, 211, 153};
  static constexpr ColorToken successSoft = success.withOpacity(0.14);
  static constexpr ColorToken warning{245, 158, 11};
  static constexpr ColorToken warningSoft = warning.withOpacity(0.14);
  static constexpr ColorToken danger{248, 113, 113};
  static constexpr ColorToken dangerSoft = danger.withOpacity(0.14);
  static constexpr ColorToken info{100, 210, 255};
  static constexpr ColorToken infoSoft = info.withOpacity(0.14);

  static constexpr ColorToken meterGreen{34, 197, 94};  ///< lit segments of the recommendation meter

  /// `accent` at location 0 to `accentDeep` at 1, from the top-leading to the bottom-trailing
  /// corner of the shape it fills. Built once (thread-safe) and never changed.
  static const LinearGradientToken& accentGradient();
};

}  // namespace kelvara
