#include "Platform/Vision/FaceRectangleDetector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "Platform/Vision/internal/Cascades.h"
#include "Platform/Vision/internal/FaceBoxes.h"
#include "Platform/Vision/internal/ImageOps.h"

namespace kelvara::platform::vision {
namespace {

constexpr const char* kFaceCascade = "haarcascades/haarcascade_frontalface_alt2.xml";
constexpr const char* kConfirmationCascade = "haarcascades/haarcascade_frontalface_default.xml";

// The cascade's own window is 20×20; nothing smaller can be found.
constexpr int kCascadeWindow = 20;
// A hit is confirmed on a crop twice its size around it, scaled so that the hit is this wide:
// large enough for the second cascade to see a small face, small enough to cost well under a
// millisecond.
constexpr int kConfirmationSide = 48;

bool confirmedByCascade(cv::CascadeClassifier& cascade, const cv::Mat& gray, const cv::Rect& hit) {
  const cv::Rect around =
      cv::Rect(hit.x - hit.width / 2, hit.y - hit.height / 2, hit.width * 2, hit.height * 2) &
      cv::Rect(0, 0, gray.cols, gray.rows);
  const double scale = static_cast<double>(kConfirmationSide) / hit.width;
  cv::Mat crop;
  cv::resize(gray(around), crop, cv::Size(), scale, scale, scale > 1.0 ? cv::INTER_LINEAR : cv::INTER_AREA);
  std::vector<cv::Rect> found;
  cascade.detectMultiScale(crop, found, 1.05, 3, 0, cv::Size(kConfirmationSide * 6 / 10, kConfirmationSide * 6 / 10),
                           cv::Size(kConfirmationSide * 16 / 10, kConfirmationSide * 16 / 10));
  const double cx = (hit.x + hit.width / 2.0 - around.x) * scale;
  const double cy = (hit.y + hit.height / 2.0 - around.y) * scale;
  const double reach = 0.4 * kConfirmationSide;
  return std::any_of(found.begin(), found.end(), [&](const cv::Rect& f) {
    return std::abs(f.x + f.width / 2.0 - cx) < reach && std::abs(f.y + f.height / 2.0 - cy) < reach;
  });
}

// OpenCV moves the window 2 px at a time over a copy scaled for windows up to twice the
// cascade's size, and 1 px at a time above that, which quadruples the work for larger faces. Here
// each octave of window sizes is scanned on a copy halved once more, so every window moves 2 px
// of its own copy; the raw hits of all octaves are grouped together, as one pass would.
std::vector<cv::Rect> scanByOctaves(cv::CascadeClassifier& cascade, const cv::Mat& gray, int minimum, double step,
                                    int neighbours) {
  constexpr int kOctaveTop = 2 * kCascadeWindow;
  std::vector<cv::Rect> found;
  cv::Mat level = gray;
  double scale = 1.0;  // analysis-copy pixels per pixel of `level`
  while (std::min(level.cols, level.rows) >= kCascadeWindow) {
    const int smallest = std::max(kCascadeWindow, static_cast<int>(std::ceil(minimum / scale)));
    if (smallest <= kOctaveTop) {
      std::vector<cv::Rect> hits;
      cascade.detectMultiScale(level, hits, step, 0, 0, cv::Size(smallest, smallest), cv::Size(kOctaveTop, kOctaveTop));
      for (const auto& h : hits) {
        found.emplace_back(static_cast<int>(std::lround(h.x * scale)), static_cast<int>(std::lround(h.y * scale)),
                           static_cast<int>(std::lround(h.width * scale)),
                           static_cast<int>(std::lround(h.height * scale)));
      }
    }
    cv::Mat next;
    cv::resize(level, next, cv::Size(level.cols / 2, level.rows / 2), 0, 0, cv::INTER_AREA);
    scale *= static_cast<double>(level.cols) / next.cols;
    level = next;
  }
  // The grouping detectMultiScale applies itself (OpenCV's GROUP_EPS).
  cv::groupRectangles(found, neighbours, 0.2);
  return found;
}

}  // namespace

std::filesystem::path defaultModelDirectory() { return KELVARA_OPENCV_DATA_DIR; }

FaceDetectorOptions FaceDetectorOptions::videoSampling() {
  FaceDetectorOptions options;
  options.minimumFaceFraction = 0.05;
  options.scanOctaves = true;
  return options;
}

FaceRectangleDetector::FaceRectangleDetector(FaceDetectorOptions options)
    : options_(std::move(options)),
      modelFile_(options_.modelDirectory / kFaceCascade),
      confirmationModelFile_(options_.modelDirectory / kConfirmationCascade) {
  if (options_.analysisShortSide < 24 || !(options_.scaleStep > 1.0) || options_.minimumNeighbours < 0 ||
      !(options_.minimumFaceFraction >= 0.0 && options_.minimumFaceFraction < 1.0)) {
    throw VisionError("invalid face detector options");
  }
  // Fail early, and leave one loaded instance of each in the pool.
  detail::leaseCascade(modelFile_);
  if (options_.confirmFaces) detail::leaseCascade(confirmationModelFile_);
}

std::vector<NormalizedBox> FaceRectangleDetector::detect(const BgraImageView& image) const {
  return detect(asMat(image));
}

std::vector<NormalizedBox> FaceRectangleDetector::detect(const cv::Mat& image) const {
  requireUsableImage(image);
  std::vector<cv::Rect> rects;
  cv::Size analysed;
  try {
    const cv::Mat small = detail::reduceToShortSide(detail::toGray(image), options_.analysisShortSide);
    analysed = small.size();
    const int shortSide = std::min(analysed.width, analysed.height);
    const int minimum =
        std::max(kCascadeWindow, static_cast<int>(std::lround(options_.minimumFaceFraction * shortSide)));
    if (shortSide < minimum) return {};
    {
      auto classifier = detail::leaseCascade(modelFile_);
      if (options_.scanOctaves) {
        rects = scanByOctaves(*classifier, small, minimum, options_.scaleStep, options_.minimumNeighbours);
      } else {
        classifier->detectMultiScale(small, rects, options_.scaleStep, options_.minimumNeighbours, 0,
                                     cv::Size(minimum, minimum));
      }
    }
    if (options_.confirmFaces && !rects.empty()) {
      auto confirmation = detail::leaseCascade(confirmationModelFile_);
      std::erase_if(rects, [&](const cv::Rect& r) { return !confirmedByCascade(*confirmation, small, r); });
    }
  } catch (const cv::Exception& e) {
    throw VisionError(std::string("face detection failed: ") + e.what());
  }
  rects = detail::dropNestedDuplicates(std::move(rects));
  std::vector<NormalizedBox> boxes;
  boxes.reserve(rects.size());
  for (const auto& r : rects) boxes.push_back(normalizedBox(r, analysed.width, analysed.height));
  std::sort(boxes.begin(), boxes.end(), [](const NormalizedBox& a, const NormalizedBox& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  return boxes;
}

}  // namespace kelvara::platform::vision
