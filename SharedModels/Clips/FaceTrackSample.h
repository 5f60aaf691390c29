#pragma once
// The faces found in one sampled source frame. Plain value; safe to copy between threads.

#include <cstddef>
#include <functional>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Clips/NormalizedRect.h"

namespace kelvara {

struct FaceTrackSample {
  double time = 0;                    ///< seconds of source time (not relative to the clip)
  std::vector<NormalizedRect> faces;  ///< in the detector's order; empty when none were found

  /// Keys "time" and "faces". Throws JsonError when a number is not finite.
  platform::Json toJson() const;
  /// Both keys required ("faces" may be an empty array); unknown keys ignored. Throws JsonError.
  static FaceTrackSample fromJson(const platform::Json& json);

  bool operator==(const FaceTrackSample&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::FaceTrackSample> {
  std::size_t operator()(const kelvara::FaceTrackSample& value) const noexcept;
};
