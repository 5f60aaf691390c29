/*
 * Darkens the frame towards its corners with black whose alpha follows distance from the centre,
 * scaled by a strength that depends on time. The geometry, costly to compute, is kept as a ramp
 * map per frame size, and an image is made from it by one multiplication per pixel. At full
 * strength that image is cached as well; during the fade it is made anew from the cached map.
 */
#include "RenderEngine/Overlays/VignetteOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

namespace {

/// Ramp positions (0…1] of the pixels that can be darkened, for the runs of rows that have any.
struct RampMap {
  // Consecutive rows, counted from the top of the frame, with at least one darkened pixel; rows
  // left out need no storage or blending.
  struct Band {
    int top = 0;
    int rows = 0;
    std::vector<float> ramp;  ///< rows × width, 0 where nothing is drawn
  };
  int width = 0;
  std::vector<Band> bands;

  std::size_t byteCount() const {
    std::size_t bytes = sizeof(RampMap);
    for (const Band& b : bands) bytes += b.ramp.size() * sizeof(float);
    return bytes;
  }
};

// In a frame 1080 × 1920, radius is about 1101.5 and start about 716. The side edges are only 540
// from the centre, so the middle rows stay clear and the map gets two bands, top and bottom. At
// 1920 × 1080 the side edges lie beyond start and one band covers all rows.
RampMap makeRampMap(int width, int height) {
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  const double radius = std::sqrt(double(width) * width + double(height) * height) / 2;
  const double start = 0.65 * radius;
  const double span = radius - start;
  auto rampAt = [&](int x, int y) {
    const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
    if (r < start) return 0.0f;
    return static_cast<float>(std::min(1.0, (r - start) / span));
  };
  RampMap map;
  map.width = width;
  RampMap::Band* band = nullptr;
  std::vector<float> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    bool any = false;
    for (int x = 0; x < width; ++x) {
      row[static_cast<std::size_t>(x)] = rampAt(x, y);
      any = any || row[static_cast<std::size_t>(x)] > 0;
    }
    if (!any) {
      // A clear row ends the run, so the next darkened row opens a new band.
      band = nullptr;
      continue;
    }
    if (!band) {
      map.bands.push_back(RampMap::Band{y, 0, {}});
      // The pointer stays valid while rows are appended, because bands grows only here and the
      // pointer is renewed straight after.
      band = &map.bands.back();
    }
    band->ramp.insert(band->ramp.end(), row.begin(), row.end());
    ++band->rows;
  }
  return map;
}

/// The image at strength k: premultiplied black at alpha round(255 × 0.25 × k × ramp).
detail::OverlayImage imageAt(const RampMap& map, double k) {
  detail::OverlayImage image;
  // At k = 1 the scale is 63.75, so ramp 1 gives alpha 64 and ramp 0.5 gives 32.
  const float scale = static_cast<float>(255.0 * 0.25 * k);
  for (const RampMap::Band& band : map.bands) {
    Canvas patch(map.width, band.rows);
    for (int y = 0; y < band.rows; ++y) {
      std::uint8_t* out = patch.data() + static_cast<std::size_t>(y) * patch.bytesPerRow();
      const float* ramp = band.ramp.data() + static_cast<std::size_t>(y) * map.width;
      // Only the fourth byte, alpha, is written; the colour bytes must already be zero in a new
      // Canvas for this to be black.
      for (int x = 0; x < map.width; ++x) out[4 * x + 3] = static_cast<std::uint8_t>(std::lround(scale * ramp[x]));
    }
    image.patches.push_back(detail::OverlayPatch{std::move(patch), 0, band.top});
  }
  return image;
}

}  // namespace

double VignetteOverlay::strength(platform::MediaTime t) const {
  const double e = detail::framesSince(t, fields_.windowStart, fields_.fps);
  const double total = detail::framesSince(fields_.windowEnd, fields_.windowStart, fields_.fps);
  // In a window of 60 frames, frame 48 gives 12 / 12 = 1, frame 54 gives 0.5 and frame 60 gives 0.
  const double k = (total - e) / 12;
  // Written as a negation so that NaN, which fails every comparison, also returns 0.
  if (!(k > 0)) return 0;
  return std::min(k, 1.0);
}

void VignetteOverlay::composite(platform::MediaTime t, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    const double k = strength(t);
    if (!(k > 0)) return;
    const int width = frame.width();
    const int height = frame.height();
    // The map's key has an empty state and the image's key below has one element. They must
    // differ: both share the owner's id, and the cache casts a stored value to the requested type
    // without checking it.
    const auto map = detail::OverlayCache::shared().get<RampMap>(
        detail::OverlayCache::Key{cache_.id(), width, height, {}},
        [&] { return std::make_shared<const RampMap>(makeRampMap(width, height)); },
        [](const RampMap& m) { return m.byteCount(); });
    if (k < 1) {
      // The fade's twelve frames are each shown once: not worth a place in the cache.
      imageAt(*map, k).compositeOver(frame);
      return;
    }
    // Here k is exactly 1, since smaller values have returned and strength caps it, so one image
    // per frame size is stored.
    detail::cachedOverlayImage(cache_, width, height, {detail::keyBits(k)}, [&] { return imageAt(*map, k); })->compositeOver(frame);
  });
}

}  // namespace kelvara
