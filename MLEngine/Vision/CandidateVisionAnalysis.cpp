#include "MLEngine/Vision/CandidateVisionAnalysis.h"

namespace kelvara {

platform::Json CandidateVisionAnalysis::toJson() const {
  return platform::Json{{"faceTrackSamples", platform::json::from(faceTrackSamples)}};
}

CandidateVisionAnalysis CandidateVisionAnalysis::fromJson(const platform::Json& json) {
  return {platform::json::require<std::vector<FaceTrackSample>>(json, "faceTrackSamples")};
}

}  // namespace kelvara
