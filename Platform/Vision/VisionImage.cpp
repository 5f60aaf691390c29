/*
 * Brings borrowed buffers, Mats and files into the form the measures accept, and converts boxes
 * between normalised units and pixel rows. Unusable input ends in a VisionError here. pixelRect
 * and normalizedBox both flip y and undo each other, apart from rounding and clipping.
 */
#include "Platform/Vision/VisionImage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <opencv2/imgcodecs.hpp>

namespace kelvara::platform::vision {

cv::Mat asMat(const BgraImageView& image) {
  if (image.data == nullptr || image.width <= 0 || image.height <= 0) {
    throw VisionError("invalid image: no pixels (" + std::to_string(image.width) + "x" +
                      std::to_string(image.height) + ")");
  }
  // The width is widened before the multiplication, so a huge one cannot overflow int. Width 16
  // needs 64 bytes; longer rows count as padded.
  if (image.bytesPerRow < static_cast<std::size_t>(image.width) * 4) {
    throw VisionError("invalid image: " + std::to_string(image.bytesPerRow) + " bytes per row for width " +
                      std::to_string(image.width));
  }
  // cv::Mat never writes through a Mat made from const data unless asked to; the cast is for its constructor.
  return cv::Mat(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.data), image.bytesPerRow);
}

void requireUsableImage(const cv::Mat& image) {
  if (image.empty() || image.dims != 2) throw VisionError("invalid image: empty");
  if (image.depth() != CV_8U) throw VisionError("invalid image: expected 8 bits per channel");
  const int channels = image.channels();
  if (channels != 1 && channels != 3 && channels != 4) {
    throw VisionError("invalid image: " + std::to_string(channels) + " channels");
  }
}

cv::Mat readImageFile(const std::filesystem::path& path) {
  cv::Mat image;
  try {
    image = cv::imread(path.string(), cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    throw VisionError("cannot read image " + path.string() + ": " + e.what());
  }
  // A missing or undecodable file makes imread return an empty Mat instead of throwing, so this
  // check is needed besides the catch.
  if (image.empty()) throw VisionError("cannot read image " + path.string());
  return image;
}

cv::Rect pixelRect(const NormalizedBox& box, int imageWidth, int imageHeight) {
  const double left = box.x * imageWidth;
  const double right = (box.x + box.width) * imageWidth;
  // y is measured upward from the bottom edge; image rows count down from the top.
  const double top = (1.0 - (box.y + box.height)) * imageHeight;
  const double bottom = (1.0 - box.y) * imageHeight;
  // The edges are rounded rather than the size, so two boxes with an equal normalised edge also
  // share the pixel edge.
  const cv::Rect rect(cv::Point(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top))),
                      cv::Point(static_cast<int>(std::lround(right)), static_cast<int>(std::lround(bottom))));
  // For {0.9, -0.1, 0.3, 0.3} in 200x100, columns 180 to 240 and rows 80 to 110 are cut to 20x20.
  return rect & cv::Rect(0, 0, imageWidth, imageHeight);
}

NormalizedBox normalizedBox(const cv::Rect& rect, int imageWidth, int imageHeight) {
  const double w = imageWidth;
  const double h = imageHeight;
  return NormalizedBox{rect.x / w, 1.0 - (rect.y + rect.height) / h, rect.width / w, rect.height / h};
}

}  // namespace kelvara::platform::vision
