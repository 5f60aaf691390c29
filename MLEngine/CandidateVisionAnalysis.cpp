/*
 * Converts the analysis to and from a JSON object whose "faceTrackSamples" array keeps the samples
 * in order, leaving each element's own format to FaceTrackSample.
 */
#include "MLEngine/CandidateVisionAnalysis.h"

namespace kelvara {

platform::Json CandidateVisionAnalysis::toJson() const {
  platform::Json samples = platform::Json::array();
  for (const auto& s : faceTrackSamples) samples.push_back(s.toJson());
  return platform::Json{{"faceTrackSamples", std::move(samples)}};
}

CandidateVisionAnalysis CandidateVisionAnalysis::fromJson(const platform::Json& json) {
  if (!json.is_object()) throw platform::JsonError("CandidateVisionAnalysis: expected an object");
  const auto it = json.find("faceTrackSamples");
  // An empty array is accepted and gives an empty analysis, while a missing key or null throws.
  if (it == json.end() || !it->is_array()) {
    throw platform::JsonError("CandidateVisionAnalysis: \"faceTrackSamples\" must be an array");
  }
  CandidateVisionAnalysis out;
  for (const auto& s : *it) out.faceTrackSamples.push_back(FaceTrackSample::fromJson(s));
  return out;
}

}  // namespace kelvara
