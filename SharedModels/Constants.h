#pragma once
// Duration limits and the rendered-clip format that the pipeline, the render engine and the
// screens agree on.

#include <cstdint>

namespace kelvara {

/// Seconds.
namespace DurationGuard {
inline constexpr double lowestMaxClipDurationSeconds = 30;   ///< smallest choosable maximum clip duration
inline constexpr double defaultMaxClipDurationSeconds = 90;  ///< used when the user chose none
inline constexpr double highestMaxClipDurationSeconds = 600; ///< largest choosable maximum clip duration
inline constexpr double coldOpenMinSeconds = 2;              ///< shortest accepted hook teaser quote
inline constexpr double coldOpenMaxSeconds = 9;              ///< longest accepted hook teaser quote
}  // namespace DurationGuard

namespace RenderConstants {
inline constexpr std::int64_t outputWidth = 1080;   ///< pixels
inline constexpr std::int64_t outputHeight = 1920;  ///< pixels
inline constexpr std::int64_t fps = 30;
/// Colour saturation at the hook teaser's first frame (1 is normal colour).
inline constexpr double coldOpenStartDesaturation = 0.65;
/// Brightness factor at the hook teaser's first frame (1 is normal brightness).
inline constexpr double coldOpenStartBrightness = 0.93;
/// Extra zoom of the hook teaser's frames.
inline constexpr double coldOpenScale = 1.05;
}  // namespace RenderConstants

}  // namespace kelvara
