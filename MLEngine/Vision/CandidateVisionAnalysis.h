#pragma once
// What the on-device vision analysis found for one clip: the face samples over its time range,
// in the order the video engine returned them. Plain value.

#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Clips/FaceTrackSample.h"

namespace kelvara {

struct CandidateVisionAnalysis {
  std::vector<FaceTrackSample> faceTrackSamples;

  /// {"faceTrackSamples": [ … ]} with each sample in FaceTrackSample's own JSON form.
  platform::Json toJson() const;
  /// The key is required and must hold an array of samples. Throws platform::JsonError.
  static CandidateVisionAnalysis fromJson(const platform::Json& json);

  bool operator==(const CandidateVisionAnalysis&) const = default;
};

}  // namespace kelvara
