#include "VideoEngine/FrameQualityAnalyzer.h"

#include <algorithm>
#include <memory>

#include "Platform/Vision/FaceRectangleDetector.h"
#include "Platform/Vision/HeuristicFaceQuality.h"

namespace kelvara {

namespace vision = platform::vision;

FrameQualityAnalyzer::Requests FrameQualityAnalyzer::defaultRequests() {
  Requests requests;
  // Models are loaded when a request first runs, so a missing model fails that request.
  requests.faceRectangles = [](const cv::Mat& image) { return vision::FaceRectangleDetector().detect(image); };
  requests.faceCaptureQuality = [](const cv::Mat& image, std::span<const vision::NormalizedBox> faces) {
    return vision::HeuristicFaceQuality().score(image, faces);
  };
  requests.aesthetics = [](const cv::Mat& image) { return vision::HeuristicAesthetics().evaluate(image); };
  return requests;
}

FrameQualityAnalyzer::FrameQualityAnalyzer() : requests_(defaultRequests()) {}

FrameQualityAnalyzer::FrameQualityAnalyzer(Requests requests) : requests_(std::move(requests)) {}

FrameQualitySignals FrameQualityAnalyzer::analyze(const platform::VideoFrame& image) const {
  return analyze(vision::BgraImageView{image.pixels.data(), image.width, image.height,
                                       static_cast<std::size_t>(image.bytesPerRow)});
}

FrameQualitySignals FrameQualityAnalyzer::analyze(const vision::BgraImageView& image) const {
  return analyze(vision::asMat(image));
}

FrameQualitySignals FrameQualityAnalyzer::analyze(const cv::Mat& image) const {
  FrameQualitySignals signals;
  const std::vector<vision::NormalizedBox> faces = requests_.faceRectangles(image);
  signals.faceCount = static_cast<std::int64_t>(faces.size());
  if (!faces.empty()) {
    float best = 0;
    for (const std::optional<float>& score : requests_.faceCaptureQuality(image, faces)) {
      if (score) best = std::max(best, *score);
    }
    signals.bestFaceCaptureQuality = best;
  }
  const vision::AestheticsScores aesthetics = requests_.aesthetics(image);
  signals.aestheticOverall = aesthetics.overallScore;
  signals.isUtility = aesthetics.isUtility;
  return signals;
}

}  // namespace kelvara
