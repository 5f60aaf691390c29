#pragma once
// The one object through which the pipeline reaches the video side of on-device analysis: the
// importer, the audio extractor and the face detector behind VideoEngineProviding. A value:
// copies share the same face detector, which keeps no state between calls, so copies may be
// used from any threads at once.

#include <memory>
#include <string_view>

#include "VideoEngine/AudioExtractor.h"
#include "VideoEngine/FaceDetectionActor.h"
#include "VideoEngine/VideoEngineProviding.h"
#include "VideoEngine/VideoImporter.h"

namespace kelvara {

struct VideoEngine final : VideoEngineProviding {
  static constexpr std::string_view version = "0.2.0";

  VideoImporter importer;
  AudioExtractor audioExtractor;
  std::shared_ptr<const FaceDetectionActor> faceDetector;

  /// With a new face detector.
  VideoEngine();

  ImportedVideo importVideo(const std::filesystem::path& from) const override;
  void extractAudio(const std::filesystem::path& from, const std::filesystem::path& to) const override;
  void extractAudio(const std::filesystem::path& from, const std::filesystem::path& to,
                    const platform::MediaTimeRange& timeRange) const override;
  std::vector<FaceTrackSample> detectFaces(const std::filesystem::path& videoURL,
                                           const platform::MediaTimeRange& timeRange,
                                           const platform::MediaTime& interval) const override;
};

}  // namespace kelvara
