/*
 * Holds a raster of 4-byte pixels, stored blue, green, red, alpha, in memory the canvas either
 * allocates or borrows. owned_ is null for borrowed memory, which is how destruction and move
 * assignment know what to free. Pixel access and clearing go straight to the bytes, while
 * compositeOver lets pixman blend one canvas onto another. setPixel and compositeOver also grow
 * written_, a bounding box of the area drawn so far, which moves and clones carry along.
 */
#include "Platform/Graphics/Canvas.h"

#include <pixman.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace kelvara::platform::graphics {
namespace {

// Applies to the start of memory the canvas allocates; wrapped memory needs only 4-byte alignment.
constexpr std::size_t kAlignment = 64;  // a cache line: SIMD loads of whole rows stay aligned

// Dividing the limit by 4 keeps width * 4 within an int: the widest allowed row, 536870911 pixels,
// takes 2147483644 bytes.
void checkSize(int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("Canvas: size must be positive, got " + std::to_string(width) + "x" + std::to_string(height));
  // Row strides are ints in Cairo and pixman.
  if (width > std::numeric_limits<int>::max() / 4)
    throw std::invalid_argument("Canvas: width too large");
}

// Returns zeroed memory, which is fully transparent. It must go back through freePixels, since
// aligned new needs the delete with the same alignment.
std::uint8_t* allocatePixels(std::size_t bytes) {
  auto* p = static_cast<std::uint8_t*>(::operator new(bytes, std::align_val_t(kAlignment)));
  std::memset(p, 0, bytes);
  return p;
}

void freePixels(std::uint8_t* p) {
  if (p) ::operator delete(p, std::align_val_t(kAlignment));
}

// Drops the pixman reference on every exit, including the throws in compositeOver. A null image is
// allowed and means no mask there.
struct PixmanImage {
  pixman_image_t* image;
  ~PixmanImage() {
    if (image) pixman_image_unref(image);
  }
};

}  // namespace

Canvas::Canvas(int width, int height) {
  checkSize(width, height);
  // Computed in std::size_t because the total can exceed an int: 30000 x 30000 pixels take
  // 3600000000 bytes.
  const std::size_t bytes = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
  owned_ = allocatePixels(bytes);
  data_ = owned_;
  width_ = width;
  height_ = height;
  bytesPerRow_ = width * 4;
}

// Marks the whole area as written, because memory handed in may already hold content anywhere.
Canvas::Canvas(std::uint8_t* data, int width, int height, int bytesPerRow, std::uint8_t* owned)
    : data_(data), width_(width), height_(height), bytesPerRow_(bytesPerRow), owned_(owned), written_{0, 0, width, height} {}

// The canvas borrows pixels and never frees them, so they must outlive it. Rows may have padding:
// for width 10, a bytesPerRow of 40 or 64 is accepted, 42 or 36 is not.
Canvas Canvas::wrapping(std::uint8_t* pixels, int width, int height, int bytesPerRow) {
  checkSize(width, height);
  if (pixels == nullptr) throw std::invalid_argument("Canvas: null pixel memory");
  if (bytesPerRow < width * 4 || bytesPerRow % 4 != 0)
    throw std::invalid_argument("Canvas: bytesPerRow " + std::to_string(bytesPerRow) + " is not a multiple of 4 of at least " +
                                std::to_string(width * 4));
  // compositeOver reads the memory as 32-bit words, which need this alignment.
  if (reinterpret_cast<std::uintptr_t>(pixels) % 4 != 0) throw std::invalid_argument("Canvas: pixel memory is not 4-byte aligned");
  return Canvas(pixels, width, height, bytesPerRow, nullptr);
}

// Leaves other with null memory and zero size, so its destructor frees nothing.
Canvas::Canvas(Canvas&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      bytesPerRow_(std::exchange(other.bytesPerRow_, 0)),
      owned_(std::exchange(other.owned_, nullptr)),
      written_(std::exchange(other.written_, Box{})) {}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
  // Without this test, self-assignment would free the very buffer the canvas goes on using.
  if (this != &other) {
    freePixels(owned_);
    data_ = std::exchange(other.data_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    bytesPerRow_ = std::exchange(other.bytesPerRow_, 0);
    owned_ = std::exchange(other.owned_, nullptr);
    written_ = std::exchange(other.written_, Box{});
  }
  return *this;
}

Canvas::~Canvas() { freePixels(owned_); }

// The copy always owns its memory, even when this canvas is wrapped. Rows are copied singly
// because the source may have padding and the copy has none. A moved-from canvas has size 0x0, so
// cloning it throws std::invalid_argument.
Canvas Canvas::clone() const {
  Canvas copy(width_, height_);
  for (int row = 0; row < height_; ++row)
    std::memcpy(copy.data_ + static_cast<std::size_t>(row) * copy.bytesPerRow_, data_ + static_cast<std::size_t>(row) * bytesPerRow_,
                static_cast<std::size_t>(width_) * 4);
  copy.written_ = written_;
  return copy;
}

Pixel Canvas::pixel(int x, int row) const {
  // Staying in range is the caller's duty: builds with NDEBUG drop this check.
  assert(x >= 0 && x < width_ && row >= 0 && row < height_);
  const std::uint8_t* p = data_ + static_cast<std::size_t>(row) * bytesPerRow_ + static_cast<std::size_t>(x) * 4;
  return Pixel{p[0], p[1], p[2], p[3]};
}

void Canvas::setPixel(int x, int row, Pixel value) {
  assert(x >= 0 && x < width_ && row >= 0 && row < height_);
  std::uint8_t* p = data_ + static_cast<std::size_t>(row) * bytesPerRow_ + static_cast<std::size_t>(x) * 4;
  p[0] = value.blue;
  p[1] = value.green;
  p[2] = value.red;
  p[3] = value.alpha;
  wrote(x, row, x + 1, row + 1);
}

// Grows the box to cover a half-open rectangle. {2, 2, 5, 5} joined with (7, 1, 8, 2) becomes {2,
// 1, 8, 5}. An empty box is replaced instead, or its meaningless corners would be merged in.
void Canvas::wrote(int left, int top, int right, int bottom) {
  if (written_.empty()) {
    written_ = Box{left, top, right, bottom};
    return;
  }
  written_ = Box{std::min(written_.left, left), std::min(written_.top, top), std::max(written_.right, right),
                 std::max(written_.bottom, bottom)};
}

void Canvas::clear() { clear(0, 0, width_, height_); }

// Clips the rectangle to the canvas: left -5 with w 20 clears columns 0 to 14. Sums are 64-bit so
// that left + w cannot overflow. written_ stays as it is, since zeros add no content outside it.
void Canvas::clear(int left, int top, int w, int h) {
  const int x0 = std::max(left, 0);
  const int y0 = std::max(top, 0);
  const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(left) + w, width_));
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(top) + h, height_));
  if (x0 >= x1 || y0 >= y1) return;
  for (int row = y0; row < y1; ++row)
    std::memset(data_ + static_cast<std::size_t>(row) * bytesPerRow_ + static_cast<std::size_t>(x0) * 4, 0,
                static_cast<std::size_t>(x1 - x0) * 4);
}

void Canvas::compositeOver(const Canvas& source, int left, int top, double opacity) {
  if (!(opacity > 0)) return;  // also NaN
  // The overlapping rectangle, in this canvas's raster coordinates (64-bit to avoid overflow).
  const long long x0 = std::max<long long>(left, 0);
  const long long y0 = std::max<long long>(top, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(left) + source.width_, width_);
  const long long y1 = std::min<long long>(static_cast<long long>(top) + source.height_, height_);
  if (x0 >= x1 || y0 >= y1) return;

  // pixman images only describe the memory; making them per call keeps this function safe to
  // run on many threads reading one source.
  PixmanImage dst{pixman_image_create_bits_no_clear(PIXMAN_a8r8g8b8, width_, height_, reinterpret_cast<std::uint32_t*>(data_),
                                                    bytesPerRow_)};
  // pixman takes a non-const pointer, but the source is only read here.
  PixmanImage src{pixman_image_create_bits_no_clear(PIXMAN_a8r8g8b8, source.width_, source.height_,
                                                    reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(source.data_)),
                                                    source.bytesPerRow_)};
  if (!dst.image || !src.image) throw std::bad_alloc();
  PixmanImage mask{nullptr};
  if (opacity < 1.0) {
    // Only the mask's alpha matters; it scales the source. Opacity 0.5 becomes 32768 of 65535. At
    // 1 or more no mask is made and the source is used at full strength.
    const pixman_color_t c{0, 0, 0, static_cast<std::uint16_t>(std::lround(opacity * 65535.0))};
    mask.image = pixman_image_create_solid_fill(&c);
    if (!mask.image) throw std::bad_alloc();
  }
  // Comes after the allocations that may throw, so a failed call leaves the box unchanged.
  wrote(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
  // OVER expects colours premultiplied by alpha. The source offset skips what was clipped: with
  // left -3, x0 is 0 and reading starts at source column 3.
  pixman_image_composite32(PIXMAN_OP_OVER, src.image, mask.image, dst.image, static_cast<int>(x0 - left), static_cast<int>(y0 - top), 0,
                           0, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

}  // namespace kelvara::platform::graphics
