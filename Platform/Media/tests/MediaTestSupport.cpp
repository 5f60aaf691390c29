/*
 * Builds plain BGRA frames for the media tests and reads numbers and colour averages back out of
 * frames. decodeFrameCounter samples through meanChannel, which does no bounds check of its own,
 * so the rectangle must lie inside the frame and not be empty.
 */
#include "Platform/Media/tests/MediaTestSupport.h"

namespace kelvara::platform::testing {

int decodeFrameCounter(const VideoFrame& frame) {
  const double scale = frame.width / 320.0;
  int n = 0;
  for (int bit = 0; bit < 10; ++bit) {
    // At width 640 the scale is 2, so bit 3 is read around x = (96 + 16) * 2 = 224.
    const int x = static_cast<int>((bit * 32 + 16) * scale);
    const double g = meanChannel(frame, 1, x - 2, frame.height / 2 - 2, 5, 5);
    if (g > 200) n |= 1 << bit;
    else if (g > 55) return -1;
  }
  return n;
}

double meanChannel(const VideoFrame& frame, int channel, int x, int y, int w, int h) {
  double sum = 0;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) sum += frame.pixel(xx, yy)[channel];
  return sum / (w * h);
}

VideoFrame solidFrame(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  VideoFrame f;
  f.width = width;
  f.height = height;
  f.bytesPerRow = width * 4;
  f.pixels.resize(static_cast<std::size_t>(f.bytesPerRow) * height);
  for (std::size_t i = 0; i < f.pixels.size(); i += 4) {
    f.pixels[i] = b;
    f.pixels[i + 1] = g;
    f.pixels[i + 2] = r;
    f.pixels[i + 3] = 255;
  }
  return f;
}

}  // namespace kelvara::platform::testing
