#pragma once
// Reads the media facts every later pass needs: duration, displayed size, frame rate, codec
// name and audio track count.
//
// Stateless and thread-safe; each call opens the file afresh. Blocking: call it on a worker
// thread. I/O is interrupted when the calling task is cancelled (kelvara::CancellationError).

#include <filesystem>
#include <string>

#include "Platform/Media/FourCharCode.h"
#include "SharedModels/Library/VideoMetadata.h"

namespace kelvara {

class MetadataExtractor {
 public:
  /// Throws MetadataExtractionError (assetLoadFailed "duration: …" when the file cannot be
  /// read as media or its duration is unknown, or "resolution: …" for a size that is not a
  /// finite 64-bit number; noVideoTrack; missingFormatDescription).
  VideoMetadata extract(const std::filesystem::path& url) const;

  /// avc1 "H.264", hvc1/hev1 "HEVC", apcn "ProRes 422", apch "ProRes 422 HQ", ap4h "ProRes 4444",
  /// ap4x "ProRes 4444 XQ"; any other code as its four ASCII characters (apcs, apco, …), or
  /// "unknown" when they are not ASCII.
  static std::string codecName(platform::FourCharCode subtype);
};

}  // namespace kelvara
