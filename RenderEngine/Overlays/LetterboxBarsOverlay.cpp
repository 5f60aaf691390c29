/*
 * Frames the picture with two dark bars that slide in and out. hiddenHeight() maps the time to how
 * far each bar sits outside the frame, and composite() shifts both rectangles by that amount. The
 * amount is also in the cache key, so the frames between the slides share one image.
 */
#include "RenderEngine/Overlays/LetterboxBarsOverlay.h"

#include <algorithm>

#include "Platform/Graphics/GraphicsContext.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

double LetterboxBarsOverlay::hiddenHeight(platform::MediaTime t) const {
  const double e = detail::framesSince(t, fields_.windowStart, fields_.fps);
  const double total = detail::framesSince(fields_.windowEnd, fields_.windowStart, fields_.fps);
  // At e = 2 this hides 154 − 0.25 × 154 = 115.5. Being tested first, the entry wins where a
  // window under 20 frames makes the slides overlap.
  if (e <= 8) return e <= 0 ? barHeight : barHeight - std::min(1.0, e / 8) * barHeight;
  const double slideOutStart = total - 12;
  if (e >= slideOutStart) {
    // With total 90 the exit starts at 78, so e = 84 gives 0.5 and 77 hidden pixels.
    const double progress = (e - slideOutStart) / 12;
    return progress <= 0 ? 0 : std::min(1.0, progress) * barHeight;
  }
  return 0;
}

void LetterboxBarsOverlay::composite(platform::MediaTime t, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    const double h = hiddenHeight(t);
    if (!(h < barHeight)) return;  // both bars lie outside the frame
    const int width = frame.width();
    const int height = frame.height();
    const auto image = detail::cachedOverlayImage(cache_, width, height, {detail::keyBits(h)}, [&] {
      const Rect bottom{0, -h, double(width), barHeight};
      const Rect top{0, height - barHeight + h, double(width), barHeight};
      return detail::drawOverlayImage(width, height, {bottom, top}, [&](GraphicsContext& c) {
        const Color fill = Color::fromBytes(0x0A, 0x0A, 0x0A);
        c.fill(bottom, fill);
        c.fill(top, fill);
      });
    });
    image->compositeOver(frame);
  });
}

}  // namespace kelvara
