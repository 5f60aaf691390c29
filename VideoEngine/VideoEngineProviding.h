#pragma once
// The video side of on-device analysis as the pipeline sees it: import, audio extraction and
// face sampling. Every operation blocks its caller (run it on a worker thread), may be called
// from any thread, and reports failure by throwing the component's own error unchanged
// (VideoImportError, UnsupportedCodecError, MetadataExtractionError, AudioExtractionError,
// FaceDetectionError, kelvara::CancellationError).

#include <filesystem>
#include <vector>

#include "Platform/Media/MediaTime.h"
#include "SharedModels/Clips/FaceTrackSample.h"
#include "VideoEngine/ImportedVideo.h"

namespace kelvara {

class VideoEngineProviding {
 public:
  virtual ~VideoEngineProviding() = default;

  /// Validates and reads a video file for the library.
  virtual ImportedVideo importVideo(const std::filesystem::path& from) const = 0;
  /// All of the file's audio, mixed to mono, as AAC in an M4A file at `to` (replaced).
  virtual void extractAudio(const std::filesystem::path& from, const std::filesystem::path& to) const = 0;
  /// The same for the audio inside `timeRange` only.
  virtual void extractAudio(const std::filesystem::path& from, const std::filesystem::path& to,
                            const platform::MediaTimeRange& timeRange) const = 0;
  /// Face samples every `interval` over `timeRange` (see FaceDetectionActor).
  virtual std::vector<FaceTrackSample> detectFaces(const std::filesystem::path& videoURL,
                                                   const platform::MediaTimeRange& timeRange,
                                                   const platform::MediaTime& interval) const = 0;
};

}  // namespace kelvara
