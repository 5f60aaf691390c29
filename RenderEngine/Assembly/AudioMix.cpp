/*
 * Answers how loud a track is at a given time by scanning its changes in order, and finds a
 * track's parameters by its id.
 */
#include "RenderEngine/Assembly/AudioMix.h"

namespace kelvara {

float AudioMixInputParameters::volumeAt(platform::MediaTime t) const {
  float volume = 1;
  for (const VolumeChange& c : volumeChanges) {
    // A change counts from its own time onwards. Stopping here relies on time order: a change
    // stored out of order could be skipped.
    if (t < c.time) break;
    volume = c.volume;
  }
  return volume;
}

const AudioMixInputParameters* AudioMix::parameters(std::int32_t trackID) const {
  for (const AudioMixInputParameters& p : inputParameters)
    if (p.trackID == trackID) return &p;
  // Null means the mix has no entry for this track. A found pointer points into inputParameters
  // and dangles once that vector reallocates.
  return nullptr;
}

}  // namespace kelvara
