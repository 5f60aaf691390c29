#pragma once
// Measures one still frame for the framing checks: how many faces it shows, how well the best
// face is captured, how pleasing the frame is and whether it is a utility picture (a slide,
// screenshot or document). Measures no brightness.
//
// analyze() runs three requests strictly in this order, on the whole upright image:
//   1. face rectangles;
//   2. only when there is at least one face: the capture quality of those faces; the best
//      score is the largest score among the faces that have one (0 when none has one);
//   3. aesthetics: the overall score (−1 … 1) and the utility flag, taken as they come.
// The first request that fails ends the analysis with its error, unchanged (the platform layer's
// platform::vision::VisionError for the built-in requests). Nothing is logged.
//
// The built-in requests are the heuristics of Platform/Vision (FaceRectangleDetector,
// HeuristicFaceQuality, HeuristicAesthetics); see their headers for what they measure.
//
// Threads: stateless; any number of frames may be analysed at once from any threads. The image
// is only read during the call.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "Platform/Media/VideoFrame.h"
#include "Platform/Vision/HeuristicAesthetics.h"
#include "Platform/Vision/VisionImage.h"
#include "SharedModels/Clips/FrameQualitySignals.h"

namespace kelvara {

class FrameQualityAnalyzer {
 public:
  /// The three requests; each may throw to fail the analysis. The image is BGRA, BGR or grey.
  struct Requests {
    std::function<std::vector<platform::vision::NormalizedBox>(const cv::Mat& image)> faceRectangles;
    std::function<std::vector<std::optional<float>>(const cv::Mat& image,
                                                    std::span<const platform::vision::NormalizedBox> faces)>
        faceCaptureQuality;
    std::function<platform::vision::AestheticsScores(const cv::Mat& image)> aesthetics;
  };

  /// The built-in requests.
  FrameQualityAnalyzer();
  /// Other requests in their place (diagnostics and tests).
  explicit FrameQualityAnalyzer(Requests requests);

  FrameQualitySignals analyze(const platform::VideoFrame& image) const;
  FrameQualitySignals analyze(const platform::vision::BgraImageView& image) const;
  FrameQualitySignals analyze(const cv::Mat& image) const;

  /// The built-in requests (shared, stateless).
  static Requests defaultRequests();

 private:
  Requests requests_;
};

}  // namespace kelvara
