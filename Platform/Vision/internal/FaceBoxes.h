#pragma once
// Clean-up of the raw boxes of a face cascade (not part of this module's interface).

#include <vector>

#include <opencv2/core.hpp>

namespace kelvara::platform::vision::detail {

/// Of two boxes that mostly overlap (at least 60 % of the smaller one's area inside the larger)
/// and are of similar size (the smaller one's width at least two thirds of the larger one's),
/// drops the smaller: the cascade's second, offset report of one face. A box inside a much
/// larger one is kept, since a real face may lie inside a false box. The result is ordered
/// largest first (ties in their given order).
std::vector<cv::Rect> dropNestedDuplicates(std::vector<cv::Rect> rects);

}  // namespace kelvara::platform::vision::detail
