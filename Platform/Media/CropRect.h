#pragma once
// A rectangle of an upright picture, for cropping decoded frames.

namespace kelvara::platform {

/// In pixels of the upright picture as it is displayed (square pixels, display matrix applied),
/// origin at the top-left corner, y down. Fractional values are allowed.
struct CropRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const CropRect&, const CropRect&) = default;
};

}  // namespace kelvara::platform
