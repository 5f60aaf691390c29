#pragma once
// Shrink to fit: the largest font size, at most a nominal size S, at which a text fits, found by
// the overlays' bisection.
//
// The rule (exactly, so every overlay and preview lands on the same size):
//   if fits(S): S
//   else lo = floorRatio × S, hi = S; `rounds` times: mid = (lo + hi) / 2; fits(mid) ? lo = mid : hi = mid
//   result lo — which is floorRatio × S when no tried size fitted (that size itself is never
//   tried, and the text may then still be cut by its height constraint).
// With the default rule (7 rounds, floor 0.6) the result is within 0.4 × S / 128 of the true
// largest fitting size when fitting is monotone in the size.
//
// Threads: the functions have no state; shrinkTextToFit makes its TextLayouts on the calling
// thread.

#include <functional>

#include "Platform/Graphics/AttributedText.h"

namespace kelvara::platform::graphics {

struct ShrinkToFitRule {
  double floorRatio = 0.6;
  int rounds = 7;
};

/// The bisection over any fit test.
double shrinkToFit(double nominalSize, const std::function<bool(double size)>& fits, const ShrinkToFitRule& rule = {});

/// The overlays' text case: fits(size) lays `text` out at that size (text.fontSize is ignored)
/// under (width, size × heightPerSize) and asks TextLayout::fitsEntirely(). Empty text, or a
/// width that is not above 0, keeps nominalSize without any layout. For "at most n lines of
/// m × size" pass heightPerSize = n × m (a caption: maxLines × 1.4).
double shrinkTextToFit(const AttributedText& text, double nominalSize, double width, double heightPerSize,
                       const ShrinkToFitRule& rule = {});

}  // namespace kelvara::platform::graphics
