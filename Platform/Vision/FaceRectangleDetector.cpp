#include "Platform/Vision/FaceRectangleDetector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "Platform/Vision/internal/Cascades.h"
#include "Platform/Vision/internal/ImageOps.h"

namespace kelvara::platform::vision {
namespace {

constexpr const char* kFaceCascade = "haarcascades/haarcascade_frontalface_alt2.xml";

// The cascade sometimes reports a face and, offset inside it, a second smaller box for the same
// face; keep the larger of two boxes when most of the smaller one lies inside it.
std::vector<cv::Rect> dropNestedDuplicates(std::vector<cv::Rect> rects) {
  std::sort(rects.begin(), rects.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
  std::vector<cv::Rect> kept;
  for (const auto& r : rects) {
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const cv::Rect& k) {
      return (r & k).area() >= 0.6 * r.area();
    });
    if (!duplicate) kept.push_back(r);
  }
  return kept;
}

}  // namespace

std::filesystem::path defaultModelDirectory() { return KELVARA_OPENCV_DATA_DIR; }

FaceDetectorOptions FaceDetectorOptions::videoSampling() {
  FaceDetectorOptions options;
  options.analysisShortSide = 288;
  options.minimumFaceFraction = 0.08;
  options.scaleStep = 1.15;
  return options;
}

FaceRectangleDetector::FaceRectangleDetector(FaceDetectorOptions options)
    : options_(std::move(options)), modelFile_(options_.modelDirectory / kFaceCascade) {
  if (options_.analysisShortSide < 24 || options_.scaleStep <= 1.0 || options_.minimumNeighbours < 0 ||
      !(options_.minimumFaceFraction >= 0.0 && options_.minimumFaceFraction < 1.0)) {
    throw VisionError("invalid face detector options");
  }
  detail::leaseCascade(modelFile_);  // fail early, and leave one loaded instance in the pool
}

std::vector<NormalizedBox> FaceRectangleDetector::detect(const BgraImageView& image) const {
  return detect(asMat(image));
}

std::vector<NormalizedBox> FaceRectangleDetector::detect(const cv::Mat& image) const {
  requireUsableImage(image);
  std::vector<cv::Rect> rects;
  cv::Size analysed;
  try {
    cv::Mat small = detail::reduceToShortSide(detail::toGray(image), options_.analysisShortSide);
    cv::Mat equalised;
    cv::equalizeHist(small, equalised);
    analysed = equalised.size();
    const int shortSide = std::min(analysed.width, analysed.height);
    // The cascade's own window is 20×20; nothing smaller can be found.
    const int minimum = std::max(20, static_cast<int>(std::lround(options_.minimumFaceFraction * shortSide)));
    if (shortSide < minimum) return {};
    auto classifier = detail::leaseCascade(modelFile_);
    classifier->detectMultiScale(equalised, rects, options_.scaleStep, options_.minimumNeighbours, 0,
                                 cv::Size(minimum, minimum));
  } catch (const cv::Exception& e) {
    throw VisionError(std::string("face detection failed: ") + e.what());
  }
  rects = dropNestedDuplicates(std::move(rects));
  std::vector<NormalizedBox> boxes;
  boxes.reserve(rects.size());
  for (const auto& r : rects) boxes.push_back(normalizedBox(r, analysed.width, analysed.height));
  std::sort(boxes.begin(), boxes.end(), [](const NormalizedBox& a, const NormalizedBox& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  return boxes;
}

}  // namespace kelvara::platform::vision
