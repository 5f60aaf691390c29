/*
 * Thins out overlapping boxes in one pass over falling areas, comparing each box only with those
 * already kept.
 */
#include "Platform/Vision/internal/FaceBoxes.h"

#include <algorithm>

namespace kelvara::platform::vision::detail {

std::vector<cv::Rect> dropNestedDuplicates(std::vector<cv::Rect> rects) {
  std::stable_sort(rects.begin(), rects.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
  std::vector<cv::Rect> kept;
  for (const auto& r : rects) {
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const cv::Rect& k) {
      // Whole-number form of the two-thirds rule: width 60 against 88 gives 180 >= 176, against 91
      // it gives 180 < 182.
      const bool similarSize = 3 * r.width >= 2 * k.width;
      return similarSize && (r & k).area() >= 0.6 * r.area();
    });
    if (!duplicate) kept.push_back(r);
  }
  return kept;
}

}  // namespace kelvara::platform::vision::detail
