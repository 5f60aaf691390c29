#pragma once
// A face capture-quality score from 0 to 1 (higher: a better captured face), computed from the
// pixels of each face box. It stands in for a learned face-quality model and keeps its range and
// meaning, not its values.
//
// Measure, per face, on the box's pixels in the full-resolution image:
//   sharpness  S in [0, 1]: the face resized to 96×96 grey; the standard deviation of its
//              Laplacian divided by the standard deviation of its grey values (so contrast and
//              scale cancel out), mapped linearly from 0.06 (0) to 0.35 (1). A focused face
//              measures about 0.4; a Gaussian blur of σ ≈ 4 % of the face height about 0.1.
//   eyes       E: the eye cascade (haarcascade_eye.xml) over the upper 60 % of the face, counting
//              at most one eye per half: 2 → 1.0, 1 → 0.8, 0 → 0.55. Dark glasses, a hand over
//              the eyes or a turned head lower it.
//   size       Z in [0.45, 1]: the box height over the image's shorter side, from 0.04 (0.45)
//              to 0.16 (1.0) and above.
//   exposure   X in [0.2, 1]: the mean grey of the central part of the face, 1 between 0.25 and
//              0.8, falling linearly towards black and white; times a contrast term that falls
//              when the face's grey deviation is below 0.08 (a washed-out or flat face).
//   score = (0.1 + 0.7·S) · E · Z · X, so the best face scores 0.8.
// Calibration (fixtures of the tests): a sharp, frontal talking-head face scores about 0.8, the
// same frame blurred (σ = 14 px at 1080p) about 0.11, with dark glasses about 0.44, the face at a
// tenth of the frame height about 0.6. Thresholds elsewhere treat 0.2 as the lowest acceptable
// score of a clean single-speaker frame.
//
// Known limits: no notion of expression, closed eyes, pose beyond what the eye test sees, or
// motion blur direction; the eye cascade misses eyes behind strong reflections and sometimes
// fires on eyebrows. A face box smaller than 12 pixels on a side gets no score.
//
// Thread safety: all members are const and may be called from any thread.

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "Platform/Vision/FaceRectangleDetector.h"
#include "Platform/Vision/VisionImage.h"

namespace kelvara::platform::vision {

/// The parts of one face's score, for diagnostics.
struct FaceQualityMeasures {
  double sharpness = 0;  ///< S in [0, 1]
  int eyesFound = 0;     ///< 0, 1 or 2
  double eyes = 0;       ///< E
  double size = 0;       ///< Z
  double exposure = 0;   ///< X
  float score = 0;       ///< in [0, 0.8]
};

class HeuristicFaceQuality {
 public:
  /// Loads the eye model once to check it. Throws VisionError when it cannot be loaded.
  explicit HeuristicFaceQuality(std::filesystem::path modelDirectory = defaultModelDirectory());

  /// One entry per face, in the given order: its score, or none when the box is too small or
  /// outside the image. Throws VisionError for an unusable image.
  std::vector<std::optional<float>> score(const cv::Mat& image, std::span<const NormalizedBox> faces) const;
  std::vector<std::optional<float>> score(const BgraImageView& image, std::span<const NormalizedBox> faces) const;

  /// The parts of one face's score, or none as above.
  std::optional<FaceQualityMeasures> measure(const cv::Mat& image, const NormalizedBox& face) const;

 private:
  std::filesystem::path eyeModel_;
};

}  // namespace kelvara::platform::vision
