#pragma once
// The preview geometry: where the tagline, caption and watermark areas of the export frame lie,
// and how rectangles map between the export frame (pixels, origin at the bottom-left, y up) and
// a smaller on-screen preview (points, origin at the top-left, y down). Plain value; pure.

#include "Platform/Graphics/Geometry.h"

namespace kelvara {

struct OverlayLayout {
  platform::graphics::Size exportSize;   ///< the output frame, pixels
  platform::graphics::Size previewSize;  ///< the on-screen preview, points
  double scaleFactor = 1;                ///< device pixels per point; does not change the mapping

  /// (x × kx, previewHeight − (y + |h|) × ky, |w| × kx, |h| × ky) with k = preview / export.
  platform::graphics::Rect previewRect(const platform::graphics::Rect& fromExport) const;
  /// The inverse: (x / kx, exportHeight − (y + |h|) / ky, |w| / kx, |h| / ky).
  platform::graphics::Rect exportRect(const platform::graphics::Rect& fromPreview) const;

  /// Export rectangles: (40, H − 200, W − 80, 80), (54, 100, W − 108, 200), (W − 200, 20, 180, 30).
  platform::graphics::Rect taglineRect() const;
  platform::graphics::Rect captionRect() const;
  platform::graphics::Rect watermarkRect() const;

  bool operator==(const OverlayLayout&) const = default;
};

}  // namespace kelvara
