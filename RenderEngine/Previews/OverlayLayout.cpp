/*
 * Converts rectangles between two frames whose y axes point in opposite directions, and places the
 * three text areas in the export frame.
 */
#include "RenderEngine/Previews/OverlayLayout.h"

#include <cmath>

namespace kelvara {

using platform::graphics::Rect;

// For 1080 × 1920 shown at 540 × 960, the tagline area (40, 1720, 1000, 80) becomes (20, 60, 500,
// 40): its upper edge, y = 1800, lies 120 below the frame's top, hence 60 here.
Rect OverlayLayout::previewRect(const Rect& fromExport) const {
  const double kx = previewSize.width / exportSize.width;
  const double ky = previewSize.height / exportSize.height;
  const double w = std::abs(fromExport.width);
  const double h = std::abs(fromExport.height);
  return Rect{fromExport.x * kx, previewSize.height - (fromExport.y + h) * ky, w * kx, h * ky};
}

// Divides by the same factors, so neither side of either size may be zero.
Rect OverlayLayout::exportRect(const Rect& fromPreview) const {
  const double kx = previewSize.width / exportSize.width;
  const double ky = previewSize.height / exportSize.height;
  const double w = std::abs(fromPreview.width);
  const double h = std::abs(fromPreview.height);
  return Rect{fromPreview.x / kx, exportSize.height - (fromPreview.y + h) / ky, w / kx, h / ky};
}

Rect OverlayLayout::taglineRect() const { return Rect{40, exportSize.height - 120 - 80, exportSize.width - 80, 80}; }
Rect OverlayLayout::captionRect() const { return Rect{54, 100, exportSize.width - 108, 200}; }
Rect OverlayLayout::watermarkRect() const { return Rect{exportSize.width - 200, 20, 180, 30}; }

}  // namespace kelvara
