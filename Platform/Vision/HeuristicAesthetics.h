#pragma once
// A whole-image aesthetics score from −1 to 1 (higher: a more pleasing picture) and a utility
// flag (screenshots, slides, documents). They stand in for a learned aesthetics model and keep
// its ranges and meanings, not its values.
//
// All measures run on a copy reduced to 540 pixels on the shorter side.
//
// Utility (screen content): true when all three hold
//   flat share    ≥ 0.70  pixels whose right and lower neighbours differ by at most 2 levels in
//                         every channel (rendered backgrounds are exactly flat; photographs carry
//                         noise and texture: 0.15–0.6, a strongly blurred photo up to ~0.7);
//   strong edges  ≥ 0.30  of the pixels with any gradient (Sobel > 16), the share with a hard
//                         step (Sobel > 300, about 75 grey levels across one pixel): text and
//                         drawn shapes are hard steps between flat areas (≈ 0.7), photographs
//                         change gradually (< 0.1);
//   palette share ≥ 0.60  the share of pixels in the 8 most frequent colours at 4 bits per
//                         channel (a slide or a document uses a handful of colours).
//   Known limits: flat cartoons and drawings with text count as utility; a slide that is mostly
//   a photograph, or a screen recording scaled with heavy blur, does not.
//
// Overall score: 2·(0.35·S + 0.25·X + 0.2·C + 0.2·K) − 1, where
//   S sharpness     the standard deviation of the grey Laplacian, log-mapped from 1.5 (0) to 25 (1);
//   X exposure      1 while the mean grey is within 0.36–0.60, falling to 0 at 0.06 and 0.90;
//                   times a penalty when more than a quarter of the pixels are clipped to black
//                   or white;
//   C contrast      the grey standard deviation over 0.22, capped at 1;
//   K colourfulness Hasler and Süsstrunk's colourfulness metric over 70, capped at 1.
// A utility image is then mapped into [−1, 0] (score·0.5 − 0.5): screens are rarely pleasing
// pictures. Calibration (fixtures of the tests): natural photographs and talking-head frames
// 0.4–1, a strongly blurred frame 0.2, slides −0.3 to −0.4, a document −0.5, a uniform grey
// frame −0.5, a black frame −1.
//
// Known limits: no notion of composition, subject or faces; noise reads as sharpness.
//
// Thread safety: stateless; call from any thread.

#include <opencv2/core.hpp>

#include "Platform/Vision/VisionImage.h"

namespace kelvara::platform::vision {

struct AestheticsScores {
  float overallScore = 0;  ///< −1 … 1
  bool isUtility = false;
};

/// The raw measures behind the scores, for diagnostics and calibration.
struct AestheticsMeasures {
  double flatShare = 0;
  double strongEdgeShare = 0;
  double paletteShare = 0;
  double sharpness = 0;      ///< S
  double exposure = 0;       ///< X
  double contrast = 0;       ///< C
  double colourfulness = 0;  ///< K
  AestheticsScores scores;
};

class HeuristicAesthetics {
 public:
  /// Throws VisionError for an unusable image.
  AestheticsScores evaluate(const cv::Mat& image) const;
  AestheticsScores evaluate(const BgraImageView& image) const;
  AestheticsMeasures measure(const cv::Mat& image) const;
};

}  // namespace kelvara::platform::vision
