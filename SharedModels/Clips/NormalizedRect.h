#pragma once
// One face box in normalised image coordinates of the upright frame: the unit square with its
// origin at the lower-left corner and y growing upward (the face detector's convention).
// Plain value; safe to copy between threads.

#include <cstddef>
#include <functional>

#include "Platform/Json/Json.h"

namespace kelvara {

struct NormalizedRect {
  double x = 0;       ///< left edge, fraction of the frame width
  double y = 0;       ///< bottom edge, fraction of the frame height, measured up from the bottom
  double width = 0;   ///< fraction of the frame width
  double height = 0;  ///< fraction of the frame height

  /// Keys "x", "y", "width", "height". Throws JsonError when a value is not finite.
  platform::Json toJson() const;
  /// All four keys required; unknown keys ignored. Throws JsonError.
  static NormalizedRect fromJson(const platform::Json& json);

  /// Numeric comparison: NaN never equals, 0 equals -0.
  bool operator==(const NormalizedRect&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::NormalizedRect> {
  std::size_t operator()(const kelvara::NormalizedRect& value) const noexcept;
};
