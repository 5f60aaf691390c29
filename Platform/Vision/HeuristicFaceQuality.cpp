/*
 * Rates face crops by sharpness, visible eyes, exposure and relative size. measure() cuts the box
 * out of the image, runs the helpers on its grey copy and multiplies the factors into one score;
 * score() does this for a list of boxes. The object holds just the path of the eye model, and a
 * classifier is leased for each eye search.
 */
#include "Platform/Vision/HeuristicFaceQuality.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "Platform/Vision/internal/Cascades.h"
#include "Platform/Vision/internal/ImageOps.h"

namespace kelvara::platform::vision {
namespace {

using detail::clamp01;
using detail::ramp;

constexpr const char* kEyeCascade = "haarcascades/haarcascade_eye.xml";
constexpr int kMinimumFaceSide = 12;

double sharpnessOf(const cv::Mat& faceGray) {
  // One fixed size makes the Laplacian comparable between small and large faces.
  const cv::Mat face = detail::resizeTo(faceGray, cv::Size(96, 96));
  cv::Mat laplacian;
  cv::Laplacian(face, laplacian, CV_32F);
  cv::Scalar mean, lapDeviation, grayDeviation;
  cv::meanStdDev(laplacian, mean, lapDeviation);
  cv::meanStdDev(face, mean, grayDeviation);
  if (grayDeviation[0] < 1.0) return 0.0;  // a uniform patch has no detail to be sharp
  // Dividing by the grey deviation cancels contrast: 8 over 40 and 16 over 80 both give 0.2.
  return ramp(lapDeviation[0] / grayDeviation[0], 0.06, 0.35);
}

int eyesIn(const cv::Mat& faceGray, const std::filesystem::path& model) {
  const cv::Mat face = detail::resizeTo(faceGray, cv::Size(128, 128));
  cv::Mat upper;
  // Searches only the top 60 % of the face (77 of 128 rows), which keeps the mouth out.
  cv::equalizeHist(face(cv::Rect(0, 0, 128, 77)), upper);
  std::vector<cv::Rect> eyes;
  {
    auto classifier = detail::leaseCascade(model);
    classifier->detectMultiScale(upper, eyes, 1.1, 3, 0, cv::Size(14, 14), cv::Size(52, 52));
  }
  bool left = false;
  bool right = false;
  // Counts sides, not hits: centres at 30 and 34 make one eye, 30 and 90 make two.
  for (const auto& e : eyes) {
    const double cx = e.x + e.width / 2.0;
    if (cx < 64) left = true;
    else right = true;
  }
  return (left ? 1 : 0) + (right ? 1 : 0);
}

double exposureOf(const cv::Mat& faceGray) {
  const int w = faceGray.cols;
  const int h = faceGray.rows;
  // Measures the middle three fifths, leaving out hair and background at the edges: a 100×100 crop
  // uses 60×60 from (20, 20).
  const cv::Rect centre(w / 5, h / 5, std::max(1, w * 3 / 5), std::max(1, h * 3 / 5));
  cv::Scalar mean, deviation;
  cv::meanStdDev(faceGray(centre), mean, deviation);
  const double m = mean[0] / 255.0;
  const double sd = deviation[0] / 255.0;
  double level = 1.0;
  // A mean of 0.1 gives 0.4, and 0.9 gives 0.5 on the bright side; the floor keeps exposure from
  // wiping out the score.
  if (m < 0.25) level = std::max(0.2, m / 0.25);
  else if (m > 0.8) level = std::max(0.2, (1.0 - m) / 0.2);
  const double contrast = 0.3 + 0.7 * clamp01(sd / 0.08);
  return std::max(0.2, level * contrast);
}

}  // namespace

HeuristicFaceQuality::HeuristicFaceQuality(std::filesystem::path modelDirectory)
    : eyeModel_(modelDirectory / kEyeCascade) {
  // Leased once and released, so that a model that cannot be loaded shows up at construction and
  // not in the first measurement.
  detail::leaseCascade(eyeModel_);
}

std::optional<FaceQualityMeasures> HeuristicFaceQuality::measure(const cv::Mat& image,
                                                                  const NormalizedBox& face) const {
  requireUsableImage(image);
  const cv::Rect rect = pixelRect(face, image.cols, image.rows);
  if (rect.width < kMinimumFaceSide || rect.height < kMinimumFaceSide) return std::nullopt;
  FaceQualityMeasures m;
  try {
    const cv::Mat faceGray = detail::toGray(image(rect));
    m.sharpness = sharpnessOf(faceGray);
    m.eyesFound = eyesIn(faceGray, eyeModel_);
    m.exposure = exposureOf(faceGray);
  } catch (const cv::Exception& e) {
    throw VisionError(std::string("face quality failed: ") + e.what());
  }
  m.eyes = m.eyesFound == 2 ? 1.0 : m.eyesFound == 1 ? 0.8 : 0.55;
  // Relative to the image's shorter side, not its height: a 108 px face in a 1920×1080 or
  // 1080×1920 image gives 0.1.
  const double relativeHeight = static_cast<double>(rect.height) / std::min(image.cols, image.rows);
  m.size = 0.45 + 0.55 * ramp(relativeHeight, 0.04, 0.16);
  // As a product, a weak factor cannot be offset by the others: sharpness 0.5 with one eye and
  // full size and exposure gives 0.45 · 0.8 = 0.36.
  m.score = static_cast<float>((0.1 + 0.7 * m.sharpness) * m.eyes * m.size * m.exposure);
  return m;
}

std::vector<std::optional<float>> HeuristicFaceQuality::score(const cv::Mat& image,
                                                              std::span<const NormalizedBox> faces) const {
  // Checked here as well because measure() is not reached when the list of faces is empty.
  requireUsableImage(image);
  std::vector<std::optional<float>> scores;
  scores.reserve(faces.size());
  for (const auto& face : faces) {
    const auto m = measure(image, face);
    // A face too small to measure keeps an empty entry, so results line up with `faces` by index.
    scores.push_back(m ? std::optional<float>(m->score) : std::nullopt);
  }
  return scores;
}

std::vector<std::optional<float>> HeuristicFaceQuality::score(const BgraImageView& image,
                                                              std::span<const NormalizedBox> faces) const {
  return score(asMat(image), faces);
}

}  // namespace kelvara::platform::vision
