#pragma once
// The crop track of one clip: where the horizontal centre of the 9:16 window sits over time.
// Stored as "crop_track_<clip id>.json" in the video's artifact folder (written by the Discover
// pass, read by the render engine). The "version" member is written for the record and never
// compared on read.
//
// Frame numbers count from the clip's start at the track's sourceFPS. Plain values; safe to copy
// between threads. JSON reading is strict: every key required with the right type, unknown keys
// ignored; any failure throws platform::JsonError for the whole track.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Json/Json.h"
#include "Platform/Json/RawEnum.h"
#include "SharedModels/Constants.h"

namespace kelvara {

enum class CropKeyframeType {
  face,      ///< centre taken from detected faces
  fallback,  ///< a default centre not derived from a face
};

template <>
struct platform::RawEnumTraits<CropKeyframeType> {
  static constexpr std::array cases{std::pair{CropKeyframeType::face, std::string_view{"face"}},
                                    std::pair{CropKeyframeType::fallback, std::string_view{"fallback"}}};
};

/// One crop centre.
struct CropKeyframe {
  std::int64_t frame = 0;  ///< frame number from the clip's start, at CropTrack::sourceFPS
  double centerX = 0.5;    ///< window centre as a fraction of the source width (0 left, 1 right)
  double confidence = 0;   ///< the writer's confidence in the centre
  CropKeyframeType type = CropKeyframeType::face;

  platform::Json toJson() const;
  static CropKeyframe fromJson(const platform::Json& json);
  bool operator==(const CropKeyframe&) const = default;
};

/// A run of sampled frames without a face; both ends inclusive, frames from the clip's start.
struct FallbackRange {
  std::int64_t start = 0;
  std::int64_t end = 0;

  platform::Json toJson() const;
  static FallbackRange fromJson(const platform::Json& json);
  bool operator==(const FallbackRange&) const = default;
};

struct CropTrack {
  /// The rate at which the Discover pass counts a track's frames.
  static constexpr double writerFramesPerSecond = 30;
  /// The largest track file a reader takes in. A track holds at most one keyframe and one
  /// fallback range per frame; the longest clip (DurationGuard's highest maximum clip duration)
  /// at the writer's rate has 18 001 frames, and a keyframe with its range stays well under 512
  /// bytes of pretty-printed JSON even with full-precision numbers. A larger file is no track
  /// this system wrote; readers refuse it unread (about 9 MB).
  static constexpr std::uintmax_t maxFileBytes =
      static_cast<std::uintmax_t>(DurationGuard::highestMaxClipDurationSeconds * writerFramesPerSecond + 1) * 512;

  std::int64_t version = 0;       ///< format version; the Discover pass writes 3
  std::int64_t sourceWidth = 0;   ///< source video width in pixels
  std::int64_t sourceHeight = 0;  ///< source video height in pixels
  double sourceFPS = 0;           ///< rate at which keyframe and range frames are counted
  std::int64_t smoothingWindow = 0;
  std::vector<CropKeyframe> keyframes;  ///< in the writer's order (readers order them by time)
  std::vector<FallbackRange> fallbackRanges;

  /// Every field under its own name. Throws JsonError when a float is not finite.
  platform::Json toJson() const;
  /// Strict read of all seven keys; throws JsonError.
  static CropTrack fromJson(const platform::Json& json);
  bool operator==(const CropTrack&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::CropKeyframe> {
  std::size_t operator()(const kelvara::CropKeyframe& value) const noexcept;
};
template <>
struct std::hash<kelvara::FallbackRange> {
  std::size_t operator()(const kelvara::FallbackRange& value) const noexcept;
};
template <>
struct std::hash<kelvara::CropTrack> {
  std::size_t operator()(const kelvara::CropTrack& value) const noexcept;
};
