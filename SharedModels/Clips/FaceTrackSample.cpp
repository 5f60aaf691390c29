/*
 * Converts one sampled frame's time and face boxes to and from JSON and hashes the two together.
 */
#include "SharedModels/Clips/FaceTrackSample.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/internal/FiniteNumber.h"

namespace kelvara {

platform::Json FaceTrackSample::toJson() const {
  return {{"time", internal::finiteNumber(time, "time")}, {"faces", platform::json::from(faces)}};
}

FaceTrackSample FaceTrackSample::fromJson(const platform::Json& json) {
  platform::json::requireObject(json, "FaceTrackSample");
  // Each box is read as a NormalizedRect, so one bad box fails the whole sample instead of being
  // dropped.
  return {internal::requireFinite(json, "time"), platform::json::require<std::vector<NormalizedRect>>(json, "faces")};
}

}  // namespace kelvara

std::size_t std::hash<kelvara::FaceTrackSample>::operator()(const kelvara::FaceTrackSample& value) const noexcept {
  kelvara::HashBuilder h;
  h.add(value.time);
  h.add(value.faces);
  return h.value();
}
