#pragma once
// Geometry of the drawing API, in frame coordinates: pixels of the output frame with the origin
// at the BOTTOM-LEFT corner and y growing upwards (the convention of the render engine's layout
// rules). GraphicsContext converts to the raster's rows (top to bottom) when it draws; nothing
// else in the API is y-down except the Canvas pixel accessors, which say so.

#include <algorithm>
#include <cmath>

namespace kelvara::platform::graphics {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

/// (x, y) is the bottom-left corner; the rectangle spans [x, x + width] × [y, y + height].
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  Point center() const { return Point{x + width / 2, y + height / 2}; }
  /// The rectangle moved inwards by d on every side (outwards for a negative d).
  Rect insetBy(double d) const { return Rect{x + d, y + d, width - 2 * d, height - 2 * d}; }
  bool isEmpty() const { return !(width > 0) || !(height > 0); }
  bool operator==(const Rect&) const = default;
};

/// A rectangle with circular-arc corners. The radius is clamped to half the shorter side when
/// drawn, so an over-large radius gives a pill or a circle rather than a malformed path;
/// radius <= 0 is a plain rectangle.
struct RoundedRect {
  Rect rect;
  double cornerRadius = 0;

  double effectiveRadius() const {
    if (!(cornerRadius > 0)) return 0;
    return std::min({cornerRadius, rect.width / 2, rect.height / 2});
  }
  bool operator==(const RoundedRect&) const = default;
};

/// Where a canvas lies in the frame that its drawing is expressed in: the canvas's top-left pixel
/// is pixel (left, top) of a frame frameHeight pixels high (raster offsets, rows counted from the
/// top). A canvas that is the whole frame has left = top = 0 and frameHeight = its height; an
/// overlay patch drawn in frame coordinates and later composited at (left, top) uses its offset.
struct FrameRegion {
  int left = 0;
  int top = 0;
  int frameHeight = 0;
  bool operator==(const FrameRegion&) const = default;
};

}  // namespace kelvara::platform::graphics
