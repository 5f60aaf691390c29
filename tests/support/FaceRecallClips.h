#pragma once
// Where the faces are in the face-recall clips of tests/fixtures/make-faces.sh, and how a
// frame's boxes are scored against them. Shared by the vision tests and the recall benchmark.
//
// A clip "vision-recall-<kind>-<S>.mp4" is 1920x1080, 4 s at 10 fps; its face box is S px tall
// (the astronaut photograph scaled by S / 98). One face: its centre moves from 15 % to 85 % of
// the width, at 42 % of the height from the top. Two faces ("two"): the photograph and its mirror
// image side by side, the point between them moving from 35 % to 65 % of the width. Clips
// "vision-recall-none-<name>.mp4" have no face.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Vision/VisionImage.h"

namespace kelvara::testing::facerecall {

inline constexpr int kFrameWidth = 1920;
inline constexpr int kFrameHeight = 1080;
inline constexpr double kClipSeconds = 4.0;
inline constexpr int kSamples = 40;  // one every 0.1 s

inline std::string clipFile(const std::string& kind, int faceHeight) {
  char size[16];
  std::snprintf(size, sizeof size, "%03d", faceHeight);
  return "vision-recall-" + kind + "-" + size + ".mp4";
}
inline std::string faceFreeClipFile(const std::string& name) { return "vision-recall-none-" + name + ".mp4"; }

struct Centre {
  double x = 0;  // pixels from the left
  double y = 0;  // pixels from the top
};

/// The face centres of a clip at time t (seconds).
inline std::vector<Centre> faceCentres(const std::string& kind, int faceHeight, double t) {
  const double photo = (512 * faceHeight / 98 + 1) / 2 * 2;  // as make-faces.sh rounds it
  const double y = 0.42 * kFrameHeight;
  if (kind == "two") {
    const double between = (0.35 + 0.3 * t / kClipSeconds) * kFrameWidth;
    // The face sits 0.437 of the photograph from its left edge, so 0.563 from the mirror's seam.
    return {{between - 0.563 * photo, y}, {between + 0.563 * photo, y}};
  }
  return {{(0.15 + 0.7 * t / kClipSeconds) * kFrameWidth, y}};
}

struct FrameScore {
  int found = 0;     // faces of the frame matched by a box
  int expected = 0;  // faces in the frame
  int stray = 0;     // boxes that match no face
};

/// A box matches a face when its centre lies within half a face height of the face's centre and
/// its height is 0.6 to 1.6 face heights.
inline FrameScore scoreFrame(const std::vector<Centre>& faces, int faceHeight,
                             const std::vector<platform::vision::NormalizedBox>& boxes) {
  FrameScore score;
  score.expected = static_cast<int>(faces.size());
  std::vector<bool> matched(faces.size(), false);
  for (const auto& b : boxes) {
    const double cx = (b.x + b.width / 2) * kFrameWidth;
    const double cy = (1.0 - (b.y + b.height / 2)) * kFrameHeight;
    const double h = b.height * kFrameHeight;
    bool any = false;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      if (std::abs(cx - faces[i].x) < 0.5 * faceHeight && std::abs(cy - faces[i].y) < 0.5 * faceHeight &&
          h > 0.6 * faceHeight && h < 1.6 * faceHeight) {
        matched[i] = true;
        any = true;
      }
    }
    if (!any) ++score.stray;
  }
  for (bool m : matched) score.found += m ? 1 : 0;
  return score;
}

}  // namespace kelvara::testing::facerecall
