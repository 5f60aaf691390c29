/*
 * Turns an overlay into a standalone image by running its composite() on a new canvas of the
 * requested size.
 */
#include "RenderEngine/Overlays/OverlayRenderable.h"

namespace kelvara {

platform::graphics::Canvas OverlayRenderable::render(platform::MediaTime t, platform::graphics::Size size) const {
  platform::graphics::Canvas canvas(static_cast<int>(size.width), static_cast<int>(size.height));
  composite(t, canvas);
  return canvas;
}

}  // namespace kelvara
