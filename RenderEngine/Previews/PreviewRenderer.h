#pragma once
// The preview geometry for a 1080 × 1920 export shown at previewSize points on a 2× screen:
// the tagline, caption and watermark areas mapped into the preview (OverlayLayout.h). Plain
// value; pure.

#include "Platform/Graphics/Geometry.h"
#include "RenderEngine/Previews/OverlayLayout.h"

namespace kelvara {

struct PreviewRenderer {
  OverlayLayout overlayLayout;

  explicit PreviewRenderer(platform::graphics::Size previewSize)
      : overlayLayout{platform::graphics::Size{1080, 1920}, previewSize, 2} {}

  platform::graphics::Rect taglinePreviewRect() const { return overlayLayout.previewRect(overlayLayout.taglineRect()); }
  platform::graphics::Rect captionPreviewRect() const { return overlayLayout.previewRect(overlayLayout.captionRect()); }
  platform::graphics::Rect watermarkPreviewRect() const { return overlayLayout.previewRect(overlayLayout.watermarkRect()); }
};

}  // namespace kelvara
