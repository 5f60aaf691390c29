#pragma once
// The cinematic effect of a clip's cold open as values: the colour dip (saturation and
// brightness ramped back to normal over a number of frames) and the push-in zoom. It becomes the
// filter chain's cold-open effect once its times are known (makeColdOpenEffect).

#include <variant>

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Compositing/FrameFilterChain.h"

namespace kelvara {

struct CinematicEffect {
  /// The one kind of effect: the cold open's.
  struct ColdOpen {
    double desaturationStart = 0.65;
    double desaturationEnd = 1.0;
    double brightnessStart = 0.93;
    double brightnessEnd = 1.0;
    int rampFrames = 12;
    double scale = 1.05;
    bool operator==(const ColdOpen&) const = default;
  };
  using EffectType = std::variant<ColdOpen>;

  EffectType type;

  /// Saturation 0.65 → 1.0, brightness 0.93 → 1.0 over 12 frames, push-in 1.05.
  static const CinematicEffect coldOpenDefault;

  /// The filter chain's cold-open effect with these values and the given times.
  FrameFilterChain::ColdOpenEffect makeColdOpenEffect(platform::MediaTime rampStartTime,
                                                      platform::MediaTime windowEnd) const;

  bool operator==(const CinematicEffect&) const = default;
};

}  // namespace kelvara
