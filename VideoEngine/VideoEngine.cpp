#include "VideoEngine/VideoEngine.h"

namespace kelvara {

VideoEngine::VideoEngine() : faceDetector(std::make_shared<const FaceDetectionActor>()) {}

ImportedVideo VideoEngine::importVideo(const std::filesystem::path& from) const { return importer.importVideo(from); }

void VideoEngine::extractAudio(const std::filesystem::path& from, const std::filesystem::path& to) const {
  audioExtractor.extractAudio(from, to, std::nullopt);
}

void VideoEngine::extractAudio(const std::filesystem::path& from, const std::filesystem::path& to,
                               const platform::MediaTimeRange& timeRange) const {
  audioExtractor.extractAudio(from, to, timeRange);
}

std::vector<FaceTrackSample> VideoEngine::detectFaces(const std::filesystem::path& videoURL,
                                                      const platform::MediaTimeRange& timeRange,
                                                      const platform::MediaTime& interval) const {
  return faceDetector->detectFaces(videoURL, timeRange, interval);
}

}  // namespace kelvara
