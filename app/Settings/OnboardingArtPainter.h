#pragma once
// The onboarding's four illustrations, drawn with QPainter on a transparent canvas of their
// fixed size (blending in sRGB-encoded values, never animated): a wide video becoming a
// vertical clip (200 × 200), a processor chip (200 × 180), a window above a card of coins
// (200 × 180) and a rocket (200 × 200). Geometry is in the canvas's points from its top-left.
//
// Pure drawing; any thread, one painter at a time.

#include <QPainter>
#include <QSizeF>

namespace kelvara {

struct OnboardingArtPainter {
  enum class Art { longToShort, frontierLLM, appAndCredits, letsGo };

  /// The canvas size of an illustration.
  static QSizeF size(Art art);
  /// The illustration of onboarding step 0…3 (others clamp to the nearest).
  static Art forStep(int step);
  /// Draws `art` with the canvas's top-left at the painter's origin, at its canvas size.
  static void paint(QPainter& painter, Art art);
};

}  // namespace kelvara
