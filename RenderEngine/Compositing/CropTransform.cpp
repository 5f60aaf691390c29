/*
 * Computes which rectangle of the source to show at a given time, from keyframes that set its
 * horizontal centre. The constructor sorts the keyframes, and the centre lookup relies on that
 * order; a centre is held until the next keyframe, without interpolation. The rectangle takes the
 * output's aspect ratio, and apply() rescales it to the decoded frame's size before converting.
 * The remapping and resizing methods return new transforms and leave this one unchanged.
 */
#include "RenderEngine/Compositing/CropTransform.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kelvara {

using platform::CropRect;
using platform::MediaTime;

namespace {

// Time order with invalid times after every valid one (and equal to each other).
bool earlier(const MediaTime& a, const MediaTime& b) {
  // An invalid time is not earlier than anything, not even another invalid one; std::stable_sort
  // needs this strict ordering.
  if (!a.isValid()) return false;
  if (!b.isValid()) return true;
  return a < b;
}

void sortByTime(std::vector<CropTransform::Keyframe>& keyframes) {
  // Stability matters for equal times: they keep their given order, and centerX() then uses the
  // last of them once t has passed the first keyframe's time or, for later ties, reached theirs.
  std::stable_sort(keyframes.begin(), keyframes.end(),
                   [](const CropTransform::Keyframe& a, const CropTransform::Keyframe& b) { return earlier(a.time, b.time); });
}

}  // namespace

CropTransform::CropTransform(int outputWidth, int outputHeight, int sourceWidth, int sourceHeight, double extraScale,
                             std::vector<Keyframe> keyframes)
    : outputWidth_(outputWidth),
      outputHeight_(outputHeight),
      sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      extraScale_(extraScale),
      keyframes_(std::move(keyframes)) {
  sortByTime(keyframes_);
}

CropTransform CropTransform::centered(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight) {
  return CropTransform(outputWidth, outputHeight, sourceWidth, sourceHeight, defaultExtraScale,
                       {Keyframe{MediaTime(0, 600), 0.5}});
}

double CropTransform::centerX(MediaTime t) const {
  if (keyframes_.empty()) return 0.5;
  // This first centre stands when t is invalid or not after the first keyframe.
  double value = keyframes_.front().centerX;
  const MediaTime& first = keyframes_.front().time;
  if (keyframes_.size() > 1 && t.isValid() && first.isValid() && first < t) {
    // Invalid times sort last: the valid keyframes are a sorted prefix. The held one is the
    // last whose time is not after t (the first keyframe's time is before t, so there is one).
    const auto validEnd = std::partition_point(keyframes_.begin(), keyframes_.end(),
                                               [](const Keyframe& k) { return k.time.isValid(); });
    // Finds the first keyframe later than t, so the one before it is in force. With keyframes at
    // 0, 2 and 5 s and t = 2 s, it lands on 5 s and the 2 s keyframe is used.
    const auto after = std::upper_bound(keyframes_.begin(), validEnd, t,
                                        [](const MediaTime& time, const Keyframe& k) { return time < k.time; });
    value = std::prev(after)->centerX;
  }
  // Tested before the clamp, which would let NaN through and turn an infinity into an edge
  // position.
  if (!std::isfinite(value)) return 0.5;
  return std::clamp(value, 0.0, 1.0);
}

CropRect CropTransform::cropRect(MediaTime t) const {
  const double cx = centerX(t);
  const double outW = outputWidth_, outH = outputHeight_;
  const double srcW = sourceWidth_, srcH = sourceHeight_;
  const double outAspect = outW / outH;
  const double srcAspect = srcW / srcH;
  double cropW, cropH;
  // The side that limits the crop is divided by the extra scale, the other follows from the
  // output's aspect. For a 1920×1080 source, a 1080×1920 output and scale 1.05, the height is 1080
  // / 1.05 ≈ 1028.6 and the width 1028.6 × 0.5625 ≈ 578.6.
  if (srcAspect > outAspect) {
    cropH = srcH / extraScale_;
    cropW = cropH * outAspect;
  } else {
    cropW = srcW / extraScale_;
    cropH = cropW / outAspect;
  }
  // Keeps the centre at least half a crop width from either edge, then converts it to a left edge.
  // With the 578.6 wide crop, centre 0.5 gives 960 − 289.3 = 670.7, while centre 0.1 (192) is
  // raised to 289.3 and gives 0.
  const double x0 = std::min(std::max(cx * srcW, cropW / 2), srcW - cropW / 2) - cropW / 2;
  const double y0 = (srcH - cropH) / 2;
  return CropRect{x0, y0, cropW, cropH};
}

CropTransform CropTransform::remappedForColdOpen(double quoteStart, double quoteDuration) const {
  const double q = quoteStart, d = quoteDuration;
  std::vector<Keyframe> out;
  // The quote starts at time 0, so the centre in force at its source position is set there; it may
  // come from a keyframe before the quote.
  out.push_back(Keyframe{MediaTime(0, 600), centerX(MediaTime::fromSeconds(q, 600))});
  for (const Keyframe& k : keyframes_) {
    const double s = k.time.seconds();
    // A keyframe exactly at q is already covered by the entry at 0. With q = 10 and d = 4, a
    // keyframe at 12 s lands at 2 s here and again at 16 s in the loop below.
    if (q < s && s < q + d) out.push_back(Keyframe{MediaTime::fromSeconds(s - q, 600), k.centerX});
  }
  for (const Keyframe& k : keyframes_) {
    const double s = k.time.seconds();
    if (!std::isfinite(s)) continue;  // cannot be shifted; it never counted for a centre either
    out.push_back(Keyframe{MediaTime::fromSeconds(s + d, 600), k.centerX});
  }
  return CropTransform(outputWidth_, outputHeight_, sourceWidth_, sourceHeight_, extraScale_, std::move(out));
}

// Keyframes hold fractions of the width, so they stay valid for another source size.
CropTransform CropTransform::withSourceSize(int sourceWidth, int sourceHeight) const {
  CropTransform copy = *this;
  copy.sourceWidth_ = sourceWidth;
  copy.sourceHeight_ = sourceHeight;
  return copy;
}

platform::VideoFrame CropTransform::apply(const platform::FrameSampler::DecodedFrame& frame, MediaTime t) const {
  const auto size = frame.displaySize();
  // The rectangle is computed in the stored source size, which can differ from the decoded
  // frame's, so it is rescaled first.
  return frame.convert(scaleCropRect(cropRect(t), sourceWidth_, sourceHeight_, size.width, size.height), outputWidth_,
                       outputHeight_);
}

CropRect scaleCropRect(const CropRect& rect, int fromWidth, int fromHeight, double width, double height) {
  // A non-positive reference size cannot be divided by, so the rectangle is returned as it is.
  // Otherwise each axis scales by its own ratio: x = 100 in a width of 1920 becomes 200 in 3840.
  if (fromWidth <= 0 || fromHeight <= 0 || (fromWidth == width && fromHeight == height)) return rect;
  const double sx = width / fromWidth, sy = height / fromHeight;
  return CropRect{rect.x * sx, rect.y * sy, rect.width * sx, rect.height * sy};
}

}  // namespace kelvara
