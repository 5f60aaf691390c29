#pragma once
// Images handed to the vision measures, and the one error type of this module.
//
// Every measure takes an upright image with its rows stored top to bottom: either a BGRA buffer
// as the media layer delivers decoded frames (8 bits per channel, alpha ignored), or a cv::Mat
// of type CV_8UC4 (BGRA), CV_8UC3 (BGR) or CV_8UC1 (grey). Nothing is copied on the way in and
// nothing is kept after a call returns; the caller keeps ownership of the pixels.
//
// Results use normalised coordinates over the whole image: the unit square, origin at the
// lower-left corner, x to the right and y upward (so a box's y is its bottom edge).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "Platform/Errors/Errors.h"

namespace kelvara::platform::vision {

/// A measure could not run: an unusable image, or model files that cannot be loaded. what() is
/// the developer's account (it may name the file); people read a plain sentence.
class VisionError : public LocalizedError {
 public:
  explicit VisionError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  std::string localizedDescription() const override {
    return "Kelvara could not analyse this picture. Check that the file is a readable image, then try again.";
  }
  std::string errorDomain() const override { return "Vision"; }

 private:
  std::string message_;
};

/// A borrowed BGRA image: width × height pixels, rows bytesPerRow apart (≥ 4 × width).
struct BgraImageView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t bytesPerRow = 0;
};

/// A rectangle in normalised image coordinates (origin lower-left, y up), in [0, 1].
struct NormalizedBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const NormalizedBox&) const = default;
};

/// Wraps the buffer as a cv::Mat without copying. Throws VisionError when the view is unusable
/// (no data, a non-positive size, rows shorter than the width).
cv::Mat asMat(const BgraImageView& image);

/// Checks that a Mat is a usable input (non-empty, 8-bit, 1, 3 or 4 channels); throws VisionError.
void requireUsableImage(const cv::Mat& image);

/// Reads an image file (PNG, JPEG, …) as BGR. Throws VisionError when it cannot be read.
cv::Mat readImageFile(const std::filesystem::path& path);

/// The pixel rectangle of a normalised box in an image of the given size, clipped to the image
/// (possibly empty). Rows count from the top, as in the image buffer.
cv::Rect pixelRect(const NormalizedBox& box, int imageWidth, int imageHeight);

/// The normalised box of a pixel rectangle (rows from the top) in an image of the given size.
NormalizedBox normalizedBox(const cv::Rect& rect, int imageWidth, int imageHeight);

}  // namespace kelvara::platform::vision
