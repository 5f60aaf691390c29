#pragma once
// The rules of the analysis options card that are not layout: the fixed choice lists, the custom
// clip-duration field (its mode, its commit, its stepper) and the caption size segments. Pure
// functions, any thread.

#include <QString>
#include <array>
#include <cstdint>

namespace kelvara::analysis_options {

inline constexpr std::array<std::int64_t, 7> clipCounts{3, 5, 8, 10, 12, 15, 20};
inline constexpr std::array<std::int64_t, 6> durationPresets{30, 60, 90, 120, 180, 300};
inline constexpr std::int64_t minimumDuration = 30;
inline constexpr std::int64_t maximumDuration = 600;
inline constexpr std::int64_t durationStep = 5;

/// Whether the duration control opens as the free-entry field: the value is no preset.
bool isCustomDuration(std::int64_t maxClipDurationSeconds);

/// What committing the field's text makes of the duration: the text trimmed of spaces and tabs,
/// read as an optional sign and digits within the signed 64-bit range, clamped to 30–600; an empty
/// or unreadable text keeps `current`. The field then shows the returned value.
std::int64_t committedDuration(const QString& text, std::int64_t current);

/// One stepper step (+1 up, −1 down) from `current`, kept within 30–600.
std::int64_t steppedDuration(std::int64_t current, int direction);

/// The caption size segment shown as selected: the scale when it is exactly 0.85, 1.0 or 1.2, else
/// Medium's 1.0 (a per-clip 1.1 set elsewhere shows Medium).
double displayedCaptionScale(double scale);

}  // namespace kelvara::analysis_options
