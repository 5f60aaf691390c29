/*
 * Brightens the frame with a short white flash. alphaAt() turns the time into a strength, and
 * composite() repeats a cached strip of that alpha over the frame's height. Under
 * referenceDrawing() it draws one full-frame image instead and leaves the cache alone.
 */
#include "RenderEngine/Overlays/FlashTransitionOverlay.h"

#include <algorithm>

#include "Platform/Graphics/GraphicsContext.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

namespace {
constexpr int kBandRows = 32;
}

double FlashTransitionOverlay::alphaAt(platform::MediaTime t) const {
  if (fields_.fps <= 0) return 0;
  const double e = detail::framesSince(t, fields_.boundaryTime - platform::MediaTime(9, fields_.fps), fields_.fps);
  if (!(e >= 0 && e <= 18)) return 0;
  // Rises and falls evenly: e = 3 and e = 15 both give 0.15 × 3 / 9 = 0.05.
  return 0.15 * (e <= 9 ? e : 18 - e) / 9;
}

void FlashTransitionOverlay::composite(platform::MediaTime t, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    const double a = alphaAt(t);
    if (!(a > 0)) return;
    const int width = frame.width();
    const int height = frame.height();
    if (detail::referenceDrawing()) {
      detail::drawOverlayImage(width, height, {}, [&](GraphicsContext& c) { c.fillAll(Color::white(a)); }).compositeOver(frame);
      return;
    }
    const int rows = std::min(kBandRows, height);
    const auto band = detail::cachedOverlayImage(cache_, width, rows, {detail::keyBits(a)}, [&] {
      Canvas canvas(width, rows);
      {
        GraphicsContext c(canvas);
        c.fillAll(Color::white(a));
      }
      detail::OverlayImage image;
      image.patches.push_back(detail::OverlayPatch{std::move(canvas), 0, 0});
      return image;
    });
    const Canvas& pixels = band->patches.front().canvas;
    // The last band may overhang: at height 1080 it starts at row 1056 and would end at 1088, so
    // this relies on compositeOver() clipping to the frame.
    for (int top = 0; top < height; top += rows) frame.compositeOver(pixels, 0, top);
  });
}

}  // namespace kelvara
