#pragma once
// Finds faces in a still image and reports their rectangles in normalised coordinates.
//
// Measure: OpenCV's Viola–Jones cascade for frontal faces (haarcascade_frontalface_alt2.xml from
// Debian's opencv-data), run on a grey copy of the image reduced to analysisShortSide pixels on
// its shorter side. The grey values are used as they are: the cascade normalises each window's
// contrast itself, and a global histogram equalisation washes out a bright face in a dark frame.
// Each hit is then confirmed by a second, separately trained cascade
// (haarcascade_frontalface_default.xml) on a crop around it scaled to a fixed size; the two
// rarely agree on anything but a face, so this drops most false boxes on shelves, patterns and
// edges at little cost. Of two boxes of similar size that mostly overlap, only the larger is
// kept (the cascade sometimes reports one face twice, slightly offset); a smaller box inside a
// much larger one is kept, since it may be a real face inside a false box. Because boxes are
// normalised, they do not depend on the analysis size.
//
// Output: one box per face, origin at the image's lower-left corner, y upward (a box's y is its
// bottom edge); ordered left to right, then bottom to top. The box spans roughly brow to chin.
//
// Reach (composed 1080p video of one real face: the face-recall tests and benchmark): with the
// video-sampling settings a frontal face from 60 px (5.5 % of the frame height) up is found in
// at least 95 % of the frames, on plain, dark and busy backgrounds, darkened or at low contrast,
// alone or beside another; faces of 50 px in 30 to 85 %. Faces tilted 15° in the image plane or
// with mouth and chin behind a microphone are often missed, more often with the video-sampling
// settings than with the still-image defaults.
//
// Known limits: frontal and near-frontal faces only (profiles beyond ~30° and faces rotated in
// the image plane beyond ~15° are missed); faces smaller than minimumFaceFraction of the shorter
// side (and than 20 px in the analysis copy) are not looked for; heavy occlusion of the mouth or
// of both eyes often hides a face; a textured background can rarely produce a false box.
//
// Thread safety: detect() may be called from any number of threads at once; each call borrows
// its own classifiers from a process-wide pool.

#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>

#include "Platform/Vision/VisionImage.h"

namespace kelvara::platform::vision {

/// Folder holding the cascade files of opencv-data (/usr/share/opencv4).
std::filesystem::path defaultModelDirectory();

struct FaceDetectorOptions {
  /// The shorter side (pixels) of the reduced copy the detector scans. The cascade's smallest
  /// window is 20 px, and it finds faces reliably from about 25 px of this copy.
  int analysisShortSide = 540;
  /// Smallest face looked for, as a fraction of the image's shorter side.
  double minimumFaceFraction = 0.04;
  /// Ratio between successive window sizes of the scan (larger: faster, but faces whose size
  /// falls between two windows are missed more often).
  double scaleStep = 1.1;
  /// Overlapping raw hits needed to report a face (larger: fewer false boxes, more misses).
  int minimumNeighbours = 3;
  /// Whether each hit must be confirmed by the second cascade.
  bool confirmFaces = true;
  /// How windows above twice the cascade's own size (40 px of the analysis copy) are placed.
  /// false: one pass over the analysis copy, where OpenCV steps those windows 1 px apart (5 % of
  /// the window) — the surest for faces turned, tilted or partly hidden. true: each further
  /// octave on a copy halved again, with windows 2 px apart there (5 to 10 % of the window):
  /// about half the cost, and as sure for frontal faces.
  bool scanOctaves = false;
  /// Where the cascade files are.
  std::filesystem::path modelDirectory = defaultModelDirectory();

  /// Settings for sampling many video frames: the defaults, with faces looked for from 5 % of
  /// the shorter side (54 px of a 1080p frame) and scanOctaves; about half the cost per frame.
  static FaceDetectorOptions videoSampling();
};

class FaceRectangleDetector {
 public:
  /// Loads the models once to check them. Throws VisionError when one cannot be loaded or the
  /// options are out of range.
  explicit FaceRectangleDetector(FaceDetectorOptions options = {});

  /// The faces of an upright image. Throws VisionError for an unusable image.
  std::vector<NormalizedBox> detect(const cv::Mat& image) const;
  std::vector<NormalizedBox> detect(const BgraImageView& image) const;

  const FaceDetectorOptions& options() const { return options_; }

 private:
  FaceDetectorOptions options_;
  std::filesystem::path modelFile_;
  std::filesystem::path confirmationModelFile_;
};

}  // namespace kelvara::platform::vision
