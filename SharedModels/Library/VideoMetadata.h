#pragma once
// Media facts measured at import. Plain values: memberwise, no validation. Durations are
// seconds; sizes are pixels. JSON keys are the field names; every field is required.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Platform/Json/Json.h"

namespace kelvara {

struct VideoResolution {
  std::int64_t width = 0;   ///< pixels
  std::int64_t height = 0;  ///< pixels

  bool operator==(const VideoResolution&) const = default;

  platform::Json toJson() const;
  static VideoResolution fromJson(const platform::Json& j);
};

struct VideoMetadata {
  double duration = 0;            ///< seconds
  VideoResolution resolution;     ///< size of the video track
  double frameRate = 0;           ///< frames per second
  std::string codecName;          ///< display name of the video codec
  std::int64_t audioTrackCount = 0;

  /// Texts compare by canonical equivalence; floats numerically (NaN never equal).
  bool operator==(const VideoMetadata& other) const;

  platform::Json toJson() const;
  static VideoMetadata fromJson(const platform::Json& j);
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::VideoResolution> {
  std::size_t operator()(const kelvara::VideoResolution& v) const noexcept;
};
template <>
struct std::hash<kelvara::VideoMetadata> {
  std::size_t operator()(const kelvara::VideoMetadata& v) const noexcept;
};
