#pragma once
// Font tokens and the one way the design system makes fonts.
//
// Sizes are logical pixels: the design's "points" are device-independent pixels, and Qt lays
// text out in the same units. Qt sizes fonts in whole pixels only (it rounds any fractional
// size), so a fractional size is rounded here, half away from zero: 10.5 → 11, 13.5 → 14.
// Tracking is absolute letter spacing in logical pixels, kept fractional. Families come from
// FontCatalog (the UI family with CJK fallbacks, or the monospaced family).
//
// Call on the GUI thread once the QGuiApplication exists.

#include <QFont>

namespace kelvara {

struct FontToken {
  double size;  ///< logical pixels
  QFont::Weight weight;
  QFont font() const;
};

struct Typography {
  static constexpr FontToken display{28, QFont::Bold};        ///< import page headline
  static constexpr FontToken title{24, QFont::Bold};          ///< processing screen headline
  static constexpr FontToken cardTitle{13.5, QFont::DemiBold};  ///< clip cards

  /// The UI family at `size` logical pixels.
  static QFont uiFont(double size, QFont::Weight weight, double tracking = 0);
  /// The monospaced family (digits keep their width).
  static QFont monospacedFont(double size, QFont::Weight weight, double tracking = 0);
};

}  // namespace kelvara
