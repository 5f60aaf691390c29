#include "VideoEngine/MetadataExtractor.h"

#include <cmath>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "SharedModels/KelvaraLog.h"
#include "VideoEngine/MetadataExtractionError.h"

namespace kelvara {
namespace {

std::int64_t truncatedSize(double v) {
  // 2^63 itself does not fit; anything below it does after truncation.
  if (!std::isfinite(v) || v >= 9223372036854775808.0)
    throw MetadataExtractionError::assetLoadFailed("resolution: the displayed size is not a finite integer");
  return static_cast<std::int64_t>(std::trunc(v));
}

}  // namespace

std::string MetadataExtractor::codecName(platform::FourCharCode subtype) {
  using platform::fourCharCode;
  if (subtype == fourCharCode("avc1")) return "H.264";
  if (subtype == fourCharCode("hvc1") || subtype == fourCharCode("hev1")) return "HEVC";
  if (subtype == fourCharCode("apcn")) return "ProRes 422";
  if (subtype == fourCharCode("apch")) return "ProRes 422 HQ";
  if (subtype == fourCharCode("ap4h")) return "ProRes 4444";
  if (subtype == fourCharCode("ap4x")) return "ProRes 4444 XQ";
  const std::string text = platform::fourCharText(subtype);
  return text.empty() ? "unknown" : text;
}

VideoMetadata MetadataExtractor::extract(const std::filesystem::path& url) const {
  platform::AssetInfo asset;
  try {
    asset = platform::probeAsset(url, currentStopToken());
  } catch (const platform::MediaError& e) {
    throw MetadataExtractionError::assetLoadFailed(std::string("duration: ") + e.what());
  }
  // An unknown duration would let the import succeed into a video no pass can process (its
  // artifacts refuse non-finite numbers), so it fails here like an unloadable one.
  if (!std::isfinite(asset.durationSeconds))
    throw MetadataExtractionError::assetLoadFailed("duration: the duration is indefinite");
  if (asset.videoTracks.empty()) throw MetadataExtractionError::noVideoTrack();
  const platform::VideoTrackInfo& track = asset.videoTracks.front();

  VideoMetadata metadata;
  metadata.duration = asset.durationSeconds;
  metadata.resolution.width = truncatedSize(track.displayWidth());
  metadata.resolution.height = truncatedSize(track.displayHeight());
  // The nominal rate is a single-precision value (29.97 reads back as 29.9699993…), and stored
  // metadata keeps that precision.
  metadata.frameRate = static_cast<double>(static_cast<float>(track.nominalFrameRate));
  if (!track.hasFormatDescription) throw MetadataExtractionError::missingFormatDescription();
  metadata.codecName = codecName(track.codecType);
  metadata.audioTrackCount = static_cast<std::int64_t>(asset.audioTracks.size());

  KelvaraLog::videoEngine().info("Metadata extracted: %ldx%ld %.*ffps codec=%{public}s audio=%ld tracks",
                                 metadata.resolution.width, metadata.resolution.height, 1, metadata.frameRate,
                                 metadata.codecName, metadata.audioTrackCount);
  return metadata;
}

}  // namespace kelvara
