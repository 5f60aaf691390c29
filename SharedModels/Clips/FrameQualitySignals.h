#pragma once
// What the frame quality analysis found in one frame. Not stored. Plain value; safe to copy
// between threads.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kelvara {

struct FrameQualitySignals {
  std::int64_t faceCount = 0;
  float bestFaceCaptureQuality = 0;  ///< capture quality of the best face, 0 to 1
  float aestheticOverall = 0;        ///< overall aesthetics score of the frame, -1 to 1
  bool isUtility = false;            ///< a screenshot, slide or document rather than a scene

  /// Floats compared numerically (a NaN never equals).
  bool operator==(const FrameQualitySignals&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::FrameQualitySignals> {
  std::size_t operator()(const kelvara::FrameQualitySignals& value) const noexcept;
};
