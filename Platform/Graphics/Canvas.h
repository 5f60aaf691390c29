#pragma once
// A premultiplied BGRA image: the pixel memory every drawing, compositing and image-file
// operation of Platform/Graphics works on.
//
// Contract
// - Format: 4 bytes per pixel, bytes B, G, R, A in memory, colour premultiplied by alpha (Cairo
//   ARGB32 / pixman a8r8g8b8 on a little-endian machine, and the layout of a decoded
//   VideoFrame, so a frame buffer can be drawn into in place). Rows run top to bottom, each
//   bytesPerRow bytes apart (>= width * 4, a multiple of 4).
// - Ownership: a Canvas either owns its pixels (made with a size; starts fully transparent) or
//   wraps memory the caller owns (wrapping()), which must stay valid, 4-byte aligned and at least
//   height * bytesPerRow bytes long while the Canvas or anything drawing into it is alive.
//   Canvases move; copying is explicit (clone()).
// - Pixel accessors take raster coordinates (x from the left, row from the TOP). Drawing goes
//   through GraphicsContext, which takes frame coordinates (y up).
// - Threads: a Canvas is plain memory. Any number of threads may read one concurrently
//   (including using it as the source of compositeOver onto different destinations), e.g. an
//   overlay patch drawn once and composited by every compositor worker. Writing (drawing,
//   clear, being a compositing destination) needs exclusive access.
// - Errors: a non-positive size, a row stride that is too short or not a multiple of 4, or a
//   misaligned pointer throws std::invalid_argument; allocation failure std::bad_alloc.
// - Written box: the canvas keeps the smallest box holding every pixel that may have changed
//   since it was made or since forgetWrites(): exactly what compositeOver and setPixel wrote,
//   and the whole canvas once its pixels were handed out writable (data(), and so any
//   GraphicsContext drawing into it) or when it wraps memory. So a caller that knows the canvas
//   was transparent before can look for what was drawn inside that box only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvara::platform::graphics {

/// One premultiplied pixel as stored.
struct Pixel {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t alpha = 0;
  bool operator==(const Pixel&) const = default;
};

class Canvas {
 public:
  /// An owned, fully transparent canvas with rows of width * 4 bytes.
  Canvas(int width, int height);
  /// A canvas over caller-owned memory (not cleared).
  static Canvas wrapping(std::uint8_t* pixels, int width, int height, int bytesPerRow);

  Canvas(Canvas&&) noexcept;
  Canvas& operator=(Canvas&&) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas();

  /// An owned copy of the pixels (tightly packed rows).
  Canvas clone() const;

  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerRow() const { return bytesPerRow_; }
  bool ownsPixels() const { return owned_ != nullptr; }
  /// Writable pixels: from here on the written box is the whole canvas.
  std::uint8_t* data() {
    written_ = Box{0, 0, width_, height_};
    return data_;
  }
  const std::uint8_t* data() const { return data_; }

  /// Pixels [left, right) × [top, bottom) in raster coordinates.
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Box&) const = default;
  };
  /// The written box (see the contract); empty when nothing was written.
  Box writtenBox() const { return written_; }
  /// Starts the written box afresh (empty), e.g. once the caller has cleared what was drawn.
  void forgetWrites() { written_ = Box{}; }

  /// Raster coordinates: row 0 is the top row. Unchecked beyond a debug assertion.
  Pixel pixel(int x, int row) const;
  void setPixel(int x, int row, Pixel value);

  /// Every pixel fully transparent (all bytes 0).
  void clear();
  /// Pixels in [left, left + w) × [top, top + h) (clipped to the canvas) fully transparent.
  void clear(int left, int top, int w, int h);

  /// Source-over composite of `source` onto this canvas with the source's top-left pixel at
  /// raster position (left, top), optionally at a uniform opacity (0…1). Only the part of the
  /// source that overlaps this canvas is touched, so compositing a small patch onto a full
  /// frame costs in proportion to the patch. Uses pixman's SIMD paths. `source` may not be
  /// this canvas, nor overlap its memory.
  void compositeOver(const Canvas& source, int left, int top, double opacity = 1.0);

 private:
  Canvas(std::uint8_t* data, int width, int height, int bytesPerRow, std::uint8_t* owned);

  std::uint8_t* data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int bytesPerRow_ = 0;
  std::uint8_t* owned_ = nullptr;  ///< allocation owned by this canvas, or null when wrapping
  Box written_;

  void wrote(int left, int top, int right, int bottom);
};

}  // namespace kelvara::platform::graphics
