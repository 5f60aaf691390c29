/*
 * Bisects between a floor and the nominal font size; the text variant supplies a test that lays
 * the text out afresh at each candidate size.
 */
#include "Platform/Graphics/ShrinkToFit.h"

#include "Platform/Graphics/TextLayout.h"

namespace kelvara::platform::graphics {

double shrinkToFit(double nominalSize, const std::function<bool(double)>& fits, const ShrinkToFitRule& rule) {
  if (fits(nominalSize)) return nominalSize;
  double lo = rule.floorRatio * nominalSize;
  double hi = nominalSize;
  // With nominal size 100, floor 60 and a true limit of 72, 80 fails, 70 fits and 75 fails,
  // leaving lo = 70.
  for (int i = 0; i < rule.rounds; ++i) {
    const double mid = (lo + hi) / 2;
    if (fits(mid))
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

double shrinkTextToFit(const AttributedText& text, double nominalSize, double width, double heightPerSize,
                       const ShrinkToFitRule& rule) {
  if (text.text.empty() || !(width > 0)) return nominalSize;
  AttributedText probe = text;
  return shrinkToFit(
      nominalSize,
      [&](double size) {
        // The height budget follows the candidate: heightPerSize 2.8 allows 140 pixels at size 50.
        probe.fontSize = size;
        return TextLayout(probe, TextConstraints{width, size * heightPerSize, std::nullopt}).fitsEntirely();
      },
      rule);
}

}  // namespace kelvara::platform::graphics
