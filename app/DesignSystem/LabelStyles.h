#pragma once
// The small labels: the eyebrow (plain or as a tinted pill), the section heading, and the
// surfaces' fixed measures. Sizes and tracking are logical pixels.

#include <QFont>

#include "app/DesignSystem/ColorToken.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/PillStatus.h"

namespace kelvara {

struct DSEyebrowStyle {
  static constexpr double spacing = 5;
  static constexpr double iconSize = 9;  ///< bold
  static constexpr SymbolWeight iconWeight = SymbolWeight::bold;

  struct Appearance {
    double fontSize;
    QFont::Weight fontWeight;
    double tracking;
    double horizontalPadding;  ///< 0 without the pill
    double height;             ///< 0 (the text's own) without the pill
    ColorToken fill;           ///< transparent without the pill
    ColorToken border;         ///< transparent without the pill
  };
  static Appearance appearance(bool pill, ColorToken color);
};

/// The upper-case heading over groups of controls (capitals applied when drawn, after translation).
struct CapsSectionLabelStyle {
  static constexpr double fontSize = 10.5;
  static constexpr QFont::Weight fontWeight = QFont::DemiBold;
  static constexpr double tracking = 0.7;
};

struct ElevatedCardStyle {
  static constexpr ColorToken fillTop = DSColor::bg2;
  static constexpr ColorToken fillBottom = DSColor::bg1;
  static constexpr ColorToken edgeTop = ColorToken::white(0.10);
  static constexpr ColorToken edgeBottom = ColorToken::white(0.02);
};

struct InsetWellStyle {
  static constexpr double padding = 6;
  static constexpr ColorToken fill = DSColor::bg0;
  static constexpr ColorToken edgeTop = ColorToken::black(0.45);
  static constexpr ColorToken edgeBottom = DSColor::white10;
  /// The content is clipped with max(radius − 6, 2).
  static double contentRadius(double radius);
};

}  // namespace kelvara
