#pragma once
// Finds faces in a still image and reports their rectangles in normalised coordinates.
//
// Measure: OpenCV's Viola–Jones cascade for frontal faces (haarcascade_frontalface_alt2.xml from
// Debian's opencv-data), run on a copy of the image reduced to analysisShortSide pixels on its
// shorter side and histogram-equalised. Boxes that mostly lie inside a larger box are dropped as
// duplicates. Because boxes are normalised, they do not depend on the analysis size.
//
// Output: one box per face, origin at the image's lower-left corner, y upward (a box's y is its
// bottom edge); ordered left to right, then bottom to top. The box spans roughly brow to chin.
//
// Known limits: frontal and near-frontal faces only (profiles beyond ~30° and faces rotated in
// the image plane beyond ~15° are missed); faces smaller than minimumFaceFraction of the shorter
// side are not looked for; heavy occlusion of the mouth or of both eyes often hides a face; a
// textured background can rarely produce a false box.
//
// Thread safety: detect() may be called from any number of threads at once; each call borrows
// its own classifier from a process-wide pool.

#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>

#include "Platform/Vision/VisionImage.h"

namespace kelvara::platform::vision {

/// Folder holding the cascade files of opencv-data (/usr/share/opencv4).
std::filesystem::path defaultModelDirectory();

struct FaceDetectorOptions {
  /// The shorter side (pixels) of the reduced copy the detector scans.
  int analysisShortSide = 360;
  /// Smallest face looked for, as a fraction of the image's shorter side.
  double minimumFaceFraction = 0.06;
  /// Ratio between successive window sizes of the scan (larger: faster, coarser).
  double scaleStep = 1.1;
  /// Overlapping raw hits needed to report a face (larger: fewer false boxes, more misses).
  int minimumNeighbours = 3;
  /// Where the cascade files are.
  std::filesystem::path modelDirectory = defaultModelDirectory();

  /// Settings for sampling many video frames: a smaller analysis copy (288 px), faces from 8 %
  /// of the shorter side and a coarser scan (1.15), about twice as fast as the defaults. Faces
  /// below about a tenth of the frame height may be missed.
  static FaceDetectorOptions videoSampling();
};

class FaceRectangleDetector {
 public:
  /// Loads the model once to check it. Throws VisionError when it cannot be loaded.
  explicit FaceRectangleDetector(FaceDetectorOptions options = {});

  /// The faces of an upright image. Throws VisionError for an unusable image.
  std::vector<NormalizedBox> detect(const cv::Mat& image) const;
  std::vector<NormalizedBox> detect(const BgraImageView& image) const;

  const FaceDetectorOptions& options() const { return options_; }

 private:
  FaceDetectorOptions options_;
  std::filesystem::path modelFile_;
};

}  // namespace kelvara::platform::vision
