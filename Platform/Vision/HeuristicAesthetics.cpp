/*
 * Scores a whole image from simple pixel statistics. measure() does the work: it makes one reduced
 * colour copy and a grey copy of that, passes them to the helpers, and blends their results into
 * the overall score and the utility flag. Both evaluate() overloads return only the scores part of
 * its result. OpenCV errors raised while measuring leave as VisionError.
 */
#include "Platform/Vision/HeuristicAesthetics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Platform/Vision/internal/ImageOps.h"

namespace kelvara::platform::vision {
namespace {

using detail::clamp01;
using detail::ramp;

constexpr int kAnalysisShortSide = 540;

double flatShareOf(const cv::Mat& bgr) {
  // Without a right and a lower neighbour there is nothing to compare, so the image counts as
  // entirely flat.
  if (bgr.cols < 2 || bgr.rows < 2) return 1.0;
  // Leaves out the last column and row, so the shifted views stay inside the image: 4×3 pixels
  // give 3×2 comparisons.
  const cv::Rect inner(0, 0, bgr.cols - 1, bgr.rows - 1);
  cv::Mat diffRight, diffDown;
  cv::absdiff(bgr(inner), bgr(inner + cv::Point(1, 0)), diffRight);
  cv::absdiff(bgr(inner), bgr(inner + cv::Point(0, 1)), diffDown);
  cv::Mat worst = cv::max(diffRight, diffDown);
  // Largest difference over the three channels.
  cv::Mat flat = worst.reshape(1, static_cast<int>(worst.total()));
  cv::Mat perPixel;
  // Each row of `flat` is one pixel with its channels as columns, so differences of (1, 0, 5)
  // reduce to 5 and that pixel is not flat.
  cv::reduce(flat, perPixel, 1, cv::REDUCE_MAX);
  return static_cast<double>(cv::countNonZero(perPixel <= 2)) / static_cast<double>(perPixel.total());
}

void edgeShares(const cv::Mat& gray, double& strongShare, double& lapDeviation) {
  cv::Mat gx, gy, magnitude;
  cv::Sobel(gray, gx, CV_32F, 1, 0);
  cv::Sobel(gray, gy, CV_32F, 0, 1);
  cv::magnitude(gx, gy, magnitude);
  const int any = cv::countNonZero(magnitude > 16.0f);
  // A straight horizontal or vertical step of d levels gives a Sobel response of 4d: 76 levels
  // (304) count as strong, 75 (300) do not.
  const int strong = cv::countNonZero(magnitude > 300.0f);
  strongShare = any > 0 ? static_cast<double>(strong) / any : 0.0;
  cv::Mat laplacian;
  cv::Laplacian(gray, laplacian, CV_32F);
  cv::Scalar mean, deviation;
  cv::meanStdDev(laplacian, mean, deviation);
  lapDeviation = deviation[0];
}

double paletteShareOf(const cv::Mat& bgr) {
  std::vector<int> counts(4096, 0);
  for (int y = 0; y < bgr.rows; ++y) {
    const auto* row = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b p = row[x];
      // Packs the top four bits of the channels into an index from 0 to 4095: (200, 100, 50)
      // becomes 12, 6, 3 and lands in bin 3171.
      ++counts[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)];
    }
  }
  std::partial_sort(counts.begin(), counts.begin() + 8, counts.end(), std::greater<>());
  long top = 0;
  for (int i = 0; i < 8; ++i) top += counts[static_cast<std::size_t>(i)];
  return static_cast<double>(top) / static_cast<double>(bgr.total());
}

double colourfulnessOf(const cv::Mat& bgr) {
  cv::Mat f;
  // The channel differences below can be negative, which 8-bit arithmetic would cut to 0.
  bgr.convertTo(f, CV_32F);
  std::vector<cv::Mat> ch;
  cv::split(f, ch);
  const cv::Mat rg = ch[2] - ch[1];
  const cv::Mat yb = 0.5 * (ch[2] + ch[1]) - ch[0];
  cv::Scalar rgMean, rgDev, ybMean, ybDev;
  cv::meanStdDev(rg, rgMean, rgDev);
  cv::meanStdDev(yb, ybMean, ybDev);
  return std::hypot(rgDev[0], ybDev[0]) + 0.3 * std::hypot(rgMean[0], ybMean[0]);
}

double exposureOf(const cv::Mat& gray, double mean) {
  double level = 1.0;
  if (mean < 0.36) level = ramp(mean, 0.06, 0.36);
  else if (mean > 0.60) level = 1.0 - ramp(mean, 0.60, 0.90);
  const double clipped = static_cast<double>(cv::countNonZero(gray <= 4) + cv::countNonZero(gray >= 251)) /
                         static_cast<double>(gray.total());
  const double clipPenalty = 1.0 - 0.6 * ramp(clipped, 0.25, 0.75);
  return level * clipPenalty;
}

}  // namespace

AestheticsMeasures HeuristicAesthetics::measure(const cv::Mat& image) const {
  requireUsableImage(image);
  AestheticsMeasures m;
  try {
    const cv::Mat bgr = detail::reduceToShortSide(detail::toBgr(image), kAnalysisShortSide);
    const cv::Mat gray = detail::toGray(bgr);
    m.flatShare = flatShareOf(bgr);
    double lapDeviation = 0;
    edgeShares(gray, m.strongEdgeShare, lapDeviation);
    m.paletteShare = paletteShareOf(bgr);
    cv::Scalar mean, deviation;
    cv::meanStdDev(gray, mean, deviation);
    // The floor of 1.5 keeps the logarithm from going negative or, on a uniform image, infinite. A
    // deviation of 6.12, the geometric middle of 1.5 and 25, gives 0.5.
    m.sharpness = clamp01(std::log(std::max(lapDeviation, 1.5) / 1.5) / std::log(25.0 / 1.5));
    m.exposure = exposureOf(gray, mean[0] / 255.0);
    m.contrast = clamp01(deviation[0] / 255.0 / 0.22);
    m.colourfulness = clamp01(colourfulnessOf(bgr) / 70.0);
  } catch (const cv::Exception& e) {
    throw VisionError(std::string("aesthetics failed: ") + e.what());
  }
  m.scores.isUtility = m.flatShare >= 0.70 && m.strongEdgeShare >= 0.30 && m.paletteShare >= 0.60;
  double overall = 2.0 * (0.35 * m.sharpness + 0.25 * m.exposure + 0.2 * m.contrast + 0.2 * m.colourfulness) - 1.0;
  // Must follow the mapping to −1…1: S 0.5, X 1, C 0.5 and K 0.25 give 0.15, which becomes −0.425
  // for a utility image.
  if (m.scores.isUtility) overall = overall * 0.5 - 0.5;
  m.scores.overallScore = static_cast<float>(std::clamp(overall, -1.0, 1.0));
  return m;
}

AestheticsScores HeuristicAesthetics::evaluate(const cv::Mat& image) const { return measure(image).scores; }

AestheticsScores HeuristicAesthetics::evaluate(const BgraImageView& image) const { return evaluate(asMat(image)); }

}  // namespace kelvara::platform::vision
