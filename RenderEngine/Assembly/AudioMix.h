#pragma once
// Volume changes of composition audio tracks: a track's volume is 1 until its first change and
// then the latest change's value (a step, not a ramp). The exporter multiplies the track's
// samples by it and keeps them within [−1, 1].

#include <cstdint>
#include <vector>

#include "Platform/Media/MediaTime.h"

namespace kelvara {

struct AudioMixInputParameters {
  struct VolumeChange {
    platform::MediaTime time;
    float volume = 1;
  };
  std::int32_t trackID = 0;
  std::vector<VolumeChange> volumeChanges;  ///< in time order

  void setVolume(float volume, platform::MediaTime atTime) { volumeChanges.push_back({atTime, volume}); }
  /// The volume at t.
  float volumeAt(platform::MediaTime t) const;
};

struct AudioMix {
  std::vector<AudioMixInputParameters> inputParameters;

  /// The parameters of a track, or null.
  const AudioMixInputParameters* parameters(std::int32_t trackID) const;
};

}  // namespace kelvara
