#pragma once
// Reads the X Window Dump format that `xwd` writes (TrueColor, 24 or 32 bits per pixel) into a
// QImage, so a test can look at what an X server shows without ImageMagick. Tests only.
//
// Returns a null image when the data is not such a dump.

#include <QByteArray>
#include <QImage>

namespace kelvara::testing {

inline QImage readXwd(const QByteArray& data) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
  const auto size = static_cast<std::size_t>(data.size());
  // The header is 25 big-endian 32-bit fields (the window name follows, up to header_size).
  auto field = [&](std::size_t i) -> std::uint32_t {
    const unsigned char* p = bytes + 4 * i;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  if (size < 100) return {};
  const std::uint32_t headerSize = field(0), version = field(1), width = field(4), height = field(5);
  const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
  const std::uint32_t visualClass = field(13), redMask = field(14), greenMask = field(15), blueMask = field(16);
  const std::uint32_t colours = field(19);
  constexpr std::uint32_t trueColor = 4;
  if (version != 7 || visualClass != trueColor || (bitsPerPixel != 32 && bitsPerPixel != 24)) return {};
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return {};
  const std::size_t start = std::size_t{headerSize} + std::size_t{colours} * 12;
  if (bytesPerLine < width * (bitsPerPixel / 8) || start + std::size_t{bytesPerLine} * height > size) return {};

  auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const std::uint32_t max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
  };
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  const std::uint32_t step = bitsPerPixel / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = bytes + start + std::size_t{y} * bytesPerLine;
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * step;
      std::uint32_t pixel = 0;
      for (std::uint32_t b = 0; b < step; ++b) {
        const std::uint32_t byte = p[b];
        pixel |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (step - 1 - b));
      }
      image.setPixel(static_cast<int>(x), static_cast<int>(y),
                     qRgb(channel(pixel, redMask), channel(pixel, greenMask), channel(pixel, blueMask)));
    }
  }
  return image;
}

}  // namespace kelvara::testing
