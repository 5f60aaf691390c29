/*
 * Gives the measured media facts their JSON form, equality and hash. The resolution is a value of
 * its own with the same set of operations, and the metadata nests it in its JSON and passes it
 * whole to the comparison and the hash. No step checks ranges, so zero or negative numbers pass
 * through unchanged.
 */
#include "SharedModels/Library/VideoMetadata.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

Json VideoResolution::toJson() const { return Json{{"width", width}, {"height", height}}; }

VideoResolution VideoResolution::fromJson(const Json& j) {
  // Both members are 64-bit integers, so a swapped order would compile and turn 1920x1080 into
  // 1080x1920.
  return VideoResolution{json::require<std::int64_t>(j, "width"), json::require<std::int64_t>(j, "height")};
}

bool VideoMetadata::operator==(const VideoMetadata& o) const {
  // Floats are compared exactly, with no tolerance: a frame rate of 29.97 differs from 30000.0 /
  // 1001. Only the codec name is compared by canonical equivalence.
  return duration == o.duration && resolution == o.resolution && frameRate == o.frameRate &&
         canonicallyEqual(codecName, o.codecName) && audioTrackCount == o.audioTrackCount;
}

Json VideoMetadata::toJson() const {
  // The resolution becomes an inner object, for example "resolution": {"width": 1920, "height":
  // 1080}.
  return Json{{"duration", duration},
              {"resolution", resolution.toJson()},
              {"frameRate", frameRate},
              {"codecName", codecName},
              {"audioTrackCount", audioTrackCount}};
}

VideoMetadata VideoMetadata::fromJson(const Json& j) {
  // Positional again: duration and frameRate are both doubles, so exchanging them would go
  // unnoticed by the compiler.
  return VideoMetadata{
      json::require<double>(j, "duration"),
      json::require<VideoResolution>(j, "resolution"),
      json::require<double>(j, "frameRate"),
      json::require<std::string>(j, "codecName"),
      json::require<std::int64_t>(j, "audioTrackCount"),
  };
}

}  // namespace kelvara

std::size_t std::hash<kelvara::VideoResolution>::operator()(const kelvara::VideoResolution& v) const noexcept {
  return kelvara::HashBuilder().add(v.width).add(v.height).value();
}

std::size_t std::hash<kelvara::VideoMetadata>::operator()(const kelvara::VideoMetadata& v) const noexcept {
  // Covers the five fields that operator== compares; hashing anything that equality ignores would
  // let equal values land in different buckets.
  return kelvara::HashBuilder()
      .add(v.duration)
      .add(v.resolution)
      .add(v.frameRate)
      .add(v.codecName)
      .add(v.audioTrackCount)
      .value();
}
