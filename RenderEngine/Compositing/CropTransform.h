#pragma once
// The 9:16 window cut out of each source frame: it follows the speaker's horizontal centre over
// the clip, zooms in slightly (extraScale) and is scaled to the output size.
//
// Contract
// - Keyframe times are in the clip's own time line (0 = the clip's first frame); the centre is
//   held, never interpolated: between two keyframes it is the earlier one's value. Keyframes are
//   kept sorted by time (stable: equal times keep their order); invalid times sort last.
// - centerX(t) is in [0, 1]: 0.5 without keyframes, a non-finite value gives 0.5, others are
//   clamped.
// - cropRect(t) is the window in source pixels. The window is vertically centred, so its origin
//   reads the same from the top (CropRect's convention) as from the bottom.
// - Sizes are pixels; the output is outputWidth × outputHeight (1080 × 1920 in every clip).
// - An immutable value: any number of threads may use one transform at once.

#include <cstdint>
#include <vector>

#include "Platform/Media/CropRect.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/VideoFrame.h"

namespace kelvara {

class CropTransform {
 public:
  struct Keyframe {
    platform::MediaTime time;  ///< clip time
    double centerX = 0.5;      ///< fraction of the source width
    bool operator==(const Keyframe&) const = default;
  };

  /// Zoom beyond the fill crop wherever the program builds a transform.
  static constexpr double defaultExtraScale = 1.05;

  CropTransform(int outputWidth, int outputHeight, int sourceWidth, int sourceHeight, double extraScale,
                std::vector<Keyframe> keyframes);

  /// The fixed centre crop: one keyframe (time zero, centre 0.5), extra scale 1.05.
  static CropTransform centered(int sourceWidth, int sourceHeight, int outputWidth = 1080, int outputHeight = 1920);

  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  int sourceWidth() const { return sourceWidth_; }
  int sourceHeight() const { return sourceHeight_; }
  double extraScale() const { return extraScale_; }
  const std::vector<Keyframe>& keyframes() const { return keyframes_; }

  /// The held centre at clip time t (see the contract): the centre of the last keyframe whose
  /// time is not after t, the first keyframe's before it. O(log n) in the keyframes.
  double centerX(platform::MediaTime t) const;

  /// The window at t in source pixels: width : height = output aspect, 1/extraScale of the
  /// source's limiting side, centred on centerX(t) × sourceWidth and pushed back inside the
  /// source at its edges, vertically centred.
  platform::CropRect cropRect(platform::MediaTime t) const;

  /// The transform of a clip preceded by its cold open: the first quoteDuration seconds follow
  /// the keyframes inside the quote (from quoteStart), everything after follows the clip's own
  /// keyframes delayed by quoteDuration. Both in seconds of the clip's time line.
  CropTransform remappedForColdOpen(double quoteStart, double quoteDuration) const;

  /// The same keyframes framing a source of another size (centres are fractions of the width).
  CropTransform withSourceSize(int sourceWidth, int sourceHeight) const;

  /// The window at t of a decoded frame, scaled to the output size. A frame whose upright
  /// display size differs from the transform's source size is framed in proportion. Throws
  /// MediaError when the picture cannot be converted.
  platform::VideoFrame apply(const platform::FrameSampler::DecodedFrame& frame, platform::MediaTime t) const;

  bool operator==(const CropTransform&) const = default;

 private:
  int outputWidth_;
  int outputHeight_;
  int sourceWidth_;
  int sourceHeight_;
  double extraScale_;
  std::vector<Keyframe> keyframes_;
};

/// A window given in the transform's source pixels, scaled into a picture whose display size is
/// `width` × `height` (the identity when the sizes agree).
platform::CropRect scaleCropRect(const platform::CropRect& rect, int fromWidth, int fromHeight, double width,
                                 double height);

}  // namespace kelvara
