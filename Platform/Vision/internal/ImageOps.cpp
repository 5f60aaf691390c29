/*
 * Converts and scales images for the measures and maps numbers onto 0 to 1. An image helper with
 * nothing to do returns its input, whose pixels are then shared with the caller, so results must
 * not be written to in place.
 */
#include "Platform/Vision/internal/ImageOps.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace kelvara::platform::vision::detail {

cv::Mat toGray(const cv::Mat& image) {
  if (image.channels() == 1) return image;
  cv::Mat gray;
  cv::cvtColor(image, gray, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  return gray;
}

cv::Mat toBgr(const cv::Mat& image) {
  if (image.channels() == 3) return image;
  cv::Mat bgr;
  cv::cvtColor(image, bgr, image.channels() == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_GRAY2BGR);
  return bgr;
}

cv::Mat reduceToShortSide(const cv::Mat& image, int shortSide) {
  const int current = std::min(image.cols, image.rows);
  if (current <= shortSide) return image;
  const double scale = static_cast<double>(shortSide) / current;
  // 1920x1080 with shortSide 540 gives scale 0.5 and 960x540.
  const cv::Size size(std::max(1, static_cast<int>(std::lround(image.cols * scale))),
                      std::max(1, static_cast<int>(std::lround(image.rows * scale))));
  cv::Mat out;
  cv::resize(image, out, size, 0, 0, cv::INTER_AREA);
  return out;
}

cv::Mat resizeTo(const cv::Mat& image, cv::Size size) {
  if (image.size() == size) return image;
  cv::Mat out;
  // Both sides must shrink for area averaging: 200x50 to 96x96 is bilinear.
  const bool shrinking = image.cols >= size.width && image.rows >= size.height;
  cv::resize(image, out, size, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
  return out;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// ramp(0.205, 0.06, 0.35) is 0.145 / 0.29 = 0.5. lo and hi must differ; with lo above hi the ramp
// falls.
double ramp(double v, double lo, double hi) { return clamp01((v - lo) / (hi - lo)); }

}  // namespace kelvara::platform::vision::detail
