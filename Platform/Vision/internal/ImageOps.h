#pragma once
// Pixel helpers shared by the measures of this module (not part of its interface).

#include <opencv2/core.hpp>

namespace kelvara::platform::vision::detail {

/// The image as 8-bit grey (the input itself when it already is).
cv::Mat toGray(const cv::Mat& image);
/// The image as 8-bit BGR (the input itself when it already is).
cv::Mat toBgr(const cv::Mat& image);
/// The image reduced (area averaging) so that its shorter side is at most shortSide pixels;
/// the input itself when it is small enough.
cv::Mat reduceToShortSide(const cv::Mat& image, int shortSide);
/// The image resized to exactly size (area averaging when shrinking, bilinear when growing).
cv::Mat resizeTo(const cv::Mat& image, cv::Size size);

double clamp01(double v);
/// 0 at or below lo, 1 at or above hi, linear between.
double ramp(double v, double lo, double hi);

}  // namespace kelvara::platform::vision::detail
