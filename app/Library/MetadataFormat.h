#pragma once
// The texts of the video metadata card: duration, resolution, size, codec and audio facts of one
// library video. Pure functions, any thread.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "SharedModels/Library/VideoMetadata.h"

namespace kelvara::metadata_format {

/// "m:ss" below an hour, else "h:mm:ss"; the first field is not padded. "--:--" for none, and
/// for a value that is not a finite number of seconds a signed 64-bit count can hold.
QString formatVideoDuration(std::optional<double> seconds);

/// The sidebar row's duration: minutes (not padded, not limited to 59), a colon, two-digit
/// seconds ("62:05"). None when there is no duration or it is not a finite count of seconds.
std::optional<QString> sidebarDuration(std::optional<double> seconds);

/// By the height alone: 720p, 1080p, 2K (1440), 4K (2160); else "W×H"; "Unknown" for none.
QString resolutionLabel(std::optional<VideoResolution> resolution);

/// A file size in the desktop's decimal units ("1.2 MB"); "--" for none.
QString fileSizeLabel(std::optional<std::int64_t> bytes);

/// The audio facts as read from the file.
struct AudioFacts {
  int channels = 0;
  int sampleRate = 0;    ///< Hz
  QString codecName;     ///< FFmpeg's short name ("aac", "opus", …)
};

/// "Stereo · 48kHz · AAC" from the real facts: "Mono", "Stereo" or "N channels", the rate in kHz
/// without a trailing ".0", the codec upper-cased; "No audio" when the file has no audio track
/// and "--" while the facts are unknown. Facts that are unknown inside a track are left out.
QString audioLabel(const std::optional<std::optional<AudioFacts>>& facts);

/// The line under the title: "Imported just now" within a minute of `importedAt` (or when the
/// clock says it is still to come), else "Imported " and the local date and time in the
/// locale's short form; "" while the time is unknown.
QString importedLabel(const std::optional<QDateTime>& importedAt, const QDateTime& now);

}  // namespace kelvara::metadata_format
