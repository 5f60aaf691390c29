/*
 * Holds the standard cold-open look and joins an effect's stored values with the ramp start and
 * window end, known only later, to form the filter chain's effect.
 */
#include "RenderEngine/Timeline/CinematicEffect.h"

namespace kelvara {

const CinematicEffect CinematicEffect::coldOpenDefault{CinematicEffect::ColdOpen{0.65, 1.0, 0.93, 1.0, 12, 1.05}};

FrameFilterChain::ColdOpenEffect CinematicEffect::makeColdOpenEffect(platform::MediaTime rampStartTime,
                                                                     platform::MediaTime windowEnd) const {
  // The variant has a single alternative; adding another would make this get throw for it.
  const ColdOpen& c = std::get<ColdOpen>(type);
  return FrameFilterChain::ColdOpenEffect(c.desaturationStart, c.desaturationEnd, c.brightnessStart, c.brightnessEnd,
                                          c.rampFrames, rampStartTime, c.scale, windowEnd);
}

}  // namespace kelvara
