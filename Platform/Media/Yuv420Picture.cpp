#include "Platform/Media/Yuv420Picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Media/MediaError.h"
#include "Platform/Media/internal/FFmpeg.h"
#include "Platform/Media/internal/Yuv420Blend.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KELVARA_BLEND_AVX2 1
#else
#define KELVARA_BLEND_AVX2 0
#endif

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kelvara::platform {

using namespace detail;

namespace {

// Conversion contexts of one thread. Overlay boxes come in a few sizes that alternate from
// frame to frame (a caption band, a corner mark), and building a context costs more than
// converting a small box, so several are kept rather than one rebuilt on every change.
class ContextCache {
 public:
  SwsContext* get(int width, int height, AVPixelFormat from, AVPixelFormat to, int flags) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.width == width && e.height == height && e.from == from && e.to == to && e.context) {
        std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i), entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return entries_.front().context.get();
      }
    }
    SwsPtr context(sws_getContext(width, height, from, width, height, to, flags, nullptr, nullptr, nullptr));
    if (!context)
      throw MediaError(MediaError::Kind::unsupported, "sws_getContext", 0,
                       std::string(av_get_pix_fmt_name(from)) + " to " + av_get_pix_fmt_name(to));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Y'CbCr is always BT.709 limited range here; the RGB side is full range.
    const bool toYuv = to == AV_PIX_FMT_YUV420P;
    check(sws_setColorspaceDetails(context.get(), bt709, toYuv ? 1 : 0, bt709, toYuv ? 0 : 1, 0, 1 << 16, 1 << 16),
          MediaError::Kind::unsupported, "sws_setColorspaceDetails");
    if (entries_.size() == kEntries) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{width, height, from, to, std::move(context)});
    return entries_.front().context.get();
  }

 private:
  static constexpr std::size_t kEntries = 8;
  struct Entry {
    int width = 0, height = 0;
    AVPixelFormat from = AV_PIX_FMT_NONE, to = AV_PIX_FMT_NONE;
    SwsPtr context;
  };
  std::vector<Entry> entries_;
};

ContextCache& contexts() {
  thread_local ContextCache cache;
  return cache;
}

bool onGrid(const PixelBox& b) { return b.left % 2 == 0 && b.top % 2 == 0 && b.width % 2 == 0 && b.height % 2 == 0; }

bool inside(const PixelBox& b, int left, int top, int width, int height) {
  return !b.empty() && b.left >= left && b.top >= top && b.right() <= left + width && b.bottom() <= top + height;
}

void requirePicture(const Yuv420View& p) {
  if (p.width <= 0 || p.height <= 0 || p.width % 2 || p.height % 2 || !p.data[0] || !p.data[1] || !p.data[2] ||
      p.stride[0] < p.width || p.stride[1] < p.width / 2 || p.stride[2] < p.width / 2)
    throw MediaError(MediaError::Kind::invalidArgument, "Yuv420View", 0, "not a 4:2:0 picture");
}

[[noreturn]] void badBox(const char* what) { throw MediaError(MediaError::Kind::invalidArgument, what, 0, "box off the chroma grid or outside"); }

// The planes of `p` from the box's top-left pixel on (the box is on the chroma grid).
void planesAt(const Yuv420View& p, int left, int top, std::uint8_t* data[4], int stride[4]) {
  data[0] = p.data[0] + static_cast<std::ptrdiff_t>(top) * p.stride[0] + left;
  data[1] = p.data[1] + static_cast<std::ptrdiff_t>(top / 2) * p.stride[1] + left / 2;
  data[2] = p.data[2] + static_cast<std::ptrdiff_t>(top / 2) * p.stride[2] + left / 2;
  data[3] = nullptr;
  for (int i = 0; i < 3; ++i) stride[i] = p.stride[i];
  stride[3] = 0;
}

}  // namespace

namespace {

// BT.709 in limited range, in 16-bit fixed point: Y' = 16 + 219/255 (Kr R + Kg G + Kb B),
// Cb = 128 + 224/255 (B − Y) / (2 (1 − Kb)), Cr likewise with R and Kr; and the inverse.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr int fx(double v) { return static_cast<int>(v * 65536 + (v < 0 ? -0.5 : 0.5)); }
constexpr int kYr = fx(219.0 / 255 * kKr), kYg = fx(219.0 / 255 * kKg), kYb = fx(219.0 / 255 * kKb);
constexpr double kCbScale = 224.0 / 255 / (2 * (1 - kKb)), kCrScale = 224.0 / 255 / (2 * (1 - kKr));
constexpr int kCbr = fx(-kKr * kCbScale), kCbg = fx(-kKg * kCbScale), kCbb = fx((1 - kKb) * kCbScale);
constexpr int kCrr = fx((1 - kKr) * kCrScale), kCrg = fx(-kKg * kCrScale), kCrb = fx(-kKb * kCrScale);
constexpr int kY = fx(255.0 / 219);
constexpr int kRcr = fx(255.0 / 224 * 2 * (1 - kKr)), kBcb = fx(255.0 / 224 * 2 * (1 - kKb));
constexpr int kGcb = fx(255.0 / 224 * 2 * (1 - kKb) * kKb / kKg), kGcr = fx(255.0 / 224 * 2 * (1 - kKr) * kKr / kKg);

inline int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// x × y / 255 rounded, as pixman composites.
inline int mul255(int x, int y) {
  const int t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

struct Rgb {
  int r, g, b;
};

inline Rgb toRgb(int y, int cb, int cr) {
  const int l = (y - 16) * kY + (1 << 15);
  cb -= 128;
  cr -= 128;
  return {clampByte((l + kRcr * cr) >> 16), clampByte((l - kGcb * cb - kGcr * cr) >> 16), clampByte((l + kBcb * cb) >> 16)};
}

inline int lumaOf(const Rgb& c) { return (kYr * c.r + kYg * c.g + kYb * c.b + (16 << 16) + (1 << 15)) >> 16; }

}  // namespace

namespace {

// One pair of rows of the blend, from column `from` (even) to `to`: ink[2] the layer's rows,
// luma[2] the picture's, cb and cr the chroma row under them, all at the box's left edge.
void blendRowPairScalar(const std::uint8_t* const ink[2], std::uint8_t* const luma[2], std::uint8_t* cbRow, std::uint8_t* crRow,
                        int from, int to) {
  for (int x = from; x < to; x += 2) {
    const std::uint8_t* p[4] = {ink[0] + 4 * x, ink[0] + 4 * x + 4, ink[1] + 4 * x, ink[1] + 4 * x + 4};
    if ((p[0][3] | p[1][3] | p[2][3] | p[3][3]) == 0 &&
        (p[0][0] | p[0][1] | p[0][2] | p[1][0] | p[1][1] | p[1][2] | p[2][0] | p[2][1] | p[2][2] | p[3][0] | p[3][1] | p[3][2]) == 0)
      continue;  // nothing over this chroma sample: the picture stays exactly as it is
    const int cb = cbRow[x / 2], cr = crRow[x / 2];
    int sumR = 0, sumG = 0, sumB = 0;
    for (int k = 0; k < 4; ++k) {
      std::uint8_t& y = luma[k / 2][x + (k % 2)];
      const int rest = 255 - p[k][3];
      Rgb out{p[k][2], p[k][1], p[k][0]};  // opaque ink hides what is under it
      if (rest > 0) {
        // Source-over of a premultiplied pixel on an opaque one.
        const Rgb under = toRgb(y, cb, cr);
        out = Rgb{std::min(255, p[k][2] + mul255(under.r, rest)), std::min(255, p[k][1] + mul255(under.g, rest)),
                  std::min(255, p[k][0] + mul255(under.b, rest))};
      }
      if (p[k][3] | p[k][0] | p[k][1] | p[k][2]) y = static_cast<std::uint8_t>(lumaOf(out));
      sumR += out.r;
      sumG += out.g;
      sumB += out.b;
    }
    // The 2×2 block's chroma from its mean colour.
    const int r = sumR, g = sumG, b = sumB;  // four times the mean
    cbRow[x / 2] = static_cast<std::uint8_t>(clampByte((kCbr * r + kCbg * g + kCbb * b + (128 << 18) + (1 << 17)) >> 18));
    crRow[x / 2] = static_cast<std::uint8_t>(clampByte((kCrr * r + kCrg * g + kCrb * b + (128 << 18) + (1 << 17)) >> 18));
  }
}

#if KELVARA_BLEND_AVX2
#define KELVARA_AVX2 __attribute__((target("avx2"), always_inline)) inline
KELVARA_AVX2 __m256i clamp8(__m256i v) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}
KELVARA_AVX2 __m256i mul(__m256i v, int k) { return _mm256_mullo_epi32(v, _mm256_set1_epi32(k)); }
// mul255 in every lane.
KELVARA_AVX2 __m256i mul255v(__m256i x, __m256i y) {
  const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(x, y), _mm256_set1_epi32(128));
  return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
}
KELVARA_AVX2 __m128i load4(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
}
#undef KELVARA_AVX2

// The same arithmetic, eight pixels (four chroma blocks) of both rows at a time, in 32-bit
// lanes: every step is the scalar one's, so the samples are identical. Returns the column it
// stopped at (the rest is the scalar's).
__attribute__((target("avx2"))) int blendRowPairAvx2(const std::uint8_t* const ink[2], std::uint8_t* const luma[2],
                                                       std::uint8_t* cbRow, std::uint8_t* crRow, int width) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256i max255 = _mm256_set1_epi32(255);
  const __m256i half16 = _mm256_set1_epi32(1 << 15);
  const __m256i pairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);    // each block's sample under its two columns
  const __m256i blocks = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);   // hadd's order back to b0…b3, b0…b3
  const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                            0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i px[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink[0] + 4 * x)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink[1] + 4 * x))};
    const __m256i any = _mm256_or_si256(px[0], px[1]);
    if (_mm256_testz_si256(any, any)) continue;
    const __m128i oldCb = load4(cbRow + x / 2), oldCr = load4(crRow + x / 2);
    const __m256i cb = _mm256_sub_epi32(_mm256_permutevar8x32_epi32(_mm256_castsi128_si256(oldCb), pairs), _mm256_set1_epi32(128));
    const __m256i cr = _mm256_sub_epi32(_mm256_permutevar8x32_epi32(_mm256_castsi128_si256(oldCr), pairs), _mm256_set1_epi32(128));
    const __m256i rFromCr = mul(cr, kRcr), bFromCb = mul(cb, kBcb);
    const __m256i gFromC = _mm256_add_epi32(mul(cb, kGcb), mul(cr, kGcr));
    __m256i sumCb = zero, sumCr = zero, zeroBoth = _mm256_set1_epi32(-1);
    for (int k = 0; k < 2; ++k) {
      const __m256i p = px[k];
      const __m256i isZero = _mm256_cmpeq_epi32(p, zero);
      zeroBoth = _mm256_and_si256(zeroBoth, isZero);
      std::int64_t y8;
      std::memcpy(&y8, luma[k] + x, 8);
      const __m256i y = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(y8));
      const __m256i l = _mm256_add_epi32(mul(_mm256_sub_epi32(y, _mm256_set1_epi32(16)), kY), half16);
      const __m256i underR = clamp8(_mm256_srai_epi32(_mm256_add_epi32(l, rFromCr), 16));
      const __m256i underG = clamp8(_mm256_srai_epi32(_mm256_sub_epi32(l, gFromC), 16));
      const __m256i underB = clamp8(_mm256_srai_epi32(_mm256_add_epi32(l, bFromCb), 16));
      const __m256i inkB = _mm256_and_si256(p, byteMask);
      const __m256i inkG = _mm256_and_si256(_mm256_srli_epi32(p, 8), byteMask);
      const __m256i inkR = _mm256_and_si256(_mm256_srli_epi32(p, 16), byteMask);
      const __m256i rest = _mm256_sub_epi32(max255, _mm256_srli_epi32(p, 24));
      // With rest 0 the product is 0 and the ink stays; with no ink at all it is the colour under.
      const __m256i outR = _mm256_min_epi32(max255, _mm256_add_epi32(inkR, mul255v(underR, rest)));
      const __m256i outG = _mm256_min_epi32(max255, _mm256_add_epi32(inkG, mul255v(underG, rest)));
      const __m256i outB = _mm256_min_epi32(max255, _mm256_add_epi32(inkB, mul255v(underB, rest)));
      const __m256i newY = _mm256_srli_epi32(
          _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(mul(outR, kYr), mul(outG, kYg)), mul(outB, kYb)),
                           _mm256_set1_epi32((16 << 16) + (1 << 15))),
          16);
      const __m256i keptY = _mm256_blendv_epi8(newY, y, isZero);
      const __m256i yBytes = _mm256_shuffle_epi8(keptY, lowBytes);
      const std::int32_t lo = _mm256_extract_epi32(yBytes, 0), hi = _mm256_extract_epi32(yBytes, 4);
      std::memcpy(luma[k] + x, &lo, 4);
      std::memcpy(luma[k] + x + 4, &hi, 4);
      sumCb = _mm256_add_epi32(sumCb, _mm256_add_epi32(_mm256_add_epi32(mul(outR, kCbr), mul(outG, kCbg)), mul(outB, kCbb)));
      sumCr = _mm256_add_epi32(sumCr, _mm256_add_epi32(_mm256_add_epi32(mul(outR, kCrr), mul(outG, kCrg)), mul(outB, kCrb)));
    }
    // Per block: lanes b0…b3 Cb, then b0…b3 Cr.
    const __m256i sums = _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(sumCb, sumCr), blocks);
    const __m256i chroma = clamp8(_mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32((128 << 18) + (1 << 17))), 18));
    // -2 where both columns of a block are empty on both rows: that block keeps its samples.
    const __m256i emptyPairs = _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(zeroBoth, zeroBoth), blocks);
    const __m256i empty = _mm256_cmpeq_epi32(emptyPairs, _mm256_set1_epi32(-2));
    const __m256i old = _mm256_inserti128_si256(_mm256_castsi128_si256(oldCb), oldCr, 1);
    const __m256i kept = _mm256_shuffle_epi8(_mm256_blendv_epi8(chroma, old, empty), lowBytes);
    const std::int32_t newCb = _mm256_extract_epi32(kept, 0), newCr = _mm256_extract_epi32(kept, 4);
    std::memcpy(cbRow + x / 2, &newCb, 4);
    std::memcpy(crRow + x / 2, &newCr, 4);
  }
  return x;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
bool hasAvx2() { return false; }
int blendRowPairAvx2(const std::uint8_t* const[2], std::uint8_t* const[2], std::uint8_t*, std::uint8_t*, int) { return 0; }
#endif

}  // namespace

namespace detail {

void blendPremultipliedBgra(const std::uint8_t* bgra, int bytesPerRow, const PixelBox& box, const Yuv420View& picture,
                            BlendKernel kernel) {
  requirePicture(picture);
  if (!bgra || bytesPerRow < box.width * 4 || !onGrid(box) || !inside(box, 0, 0, picture.width, picture.height))
    badBox("blendPremultipliedBgra");
  const bool vector = kernel == BlendKernel::fastest && hasAvx2();
  for (int row = 0; row < box.height; row += 2) {
    const std::uint8_t* const ink[2] = {bgra + static_cast<std::ptrdiff_t>(row) * bytesPerRow,
                                        bgra + static_cast<std::ptrdiff_t>(row + 1) * bytesPerRow};
    const int y0 = box.top + row;
    std::uint8_t* const luma[2] = {picture.data[0] + static_cast<std::ptrdiff_t>(y0) * picture.stride[0] + box.left,
                                   picture.data[0] + static_cast<std::ptrdiff_t>(y0 + 1) * picture.stride[0] + box.left};
    std::uint8_t* cbRow = picture.data[1] + static_cast<std::ptrdiff_t>(y0 / 2) * picture.stride[1] + box.left / 2;
    std::uint8_t* crRow = picture.data[2] + static_cast<std::ptrdiff_t>(y0 / 2) * picture.stride[2] + box.left / 2;
    const int from = vector ? blendRowPairAvx2(ink, luma, cbRow, crRow, box.width) : 0;
    blendRowPairScalar(ink, luma, cbRow, crRow, from, box.width);
  }
}

}  // namespace detail

void blendPremultipliedBgra(const std::uint8_t* bgra, int bytesPerRow, const PixelBox& box, const Yuv420View& picture) {
  detail::blendPremultipliedBgra(bgra, bytesPerRow, box, picture, detail::BlendKernel::fastest);
}

void storeBgra(const VideoFrame& image, int left, int top, const PixelBox& keep, const Yuv420View& picture) {
  if (image.bytesPerRow < image.width * 4 || image.pixels.size() < static_cast<std::size_t>(image.bytesPerRow) * image.height)
    badBox("storeBgra");
  storeBgra(image.pixels.data(), image.bytesPerRow, image.width, image.height, left, top, keep, picture);
}

void storeBgra(const std::uint8_t* bgra, int bytesPerRow, int width, int height, int left, int top, const PixelBox& keep,
               const Yuv420View& picture) {
  requirePicture(picture);
  const PixelBox extent{left, top, width, height};
  if (!bgra || bytesPerRow < width * 4 || !onGrid(extent) || !onGrid(keep) ||
      !inside(extent, 0, 0, picture.width, picture.height) || !inside(keep, left, top, width, height))
    badBox("storeBgra");
  // BGRA → Y'CbCr 4:2:0 with the BT.709 matrix in limited range: swscale's default would be
  // BT.601, which shifts every colour of an HD picture that players decode as BT.709.
  SwsContext* ctx = contexts().get(width, height, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP);
  const std::uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
  const int srcStride[4] = {bytesPerRow, 0, 0, 0};
  std::uint8_t* dst[4];
  int dstStride[4];
  const bool whole = keep == extent;
  thread_local std::vector<std::uint8_t> scratch;
  if (whole) {
    planesAt(picture, left, top, dst, dstStride);
  } else {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    scratch.resize(luma + luma / 2);
    dst[0] = scratch.data();
    dst[1] = dst[0] + luma;
    dst[2] = dst[1] + luma / 4;
    dst[3] = nullptr;
    dstStride[0] = width;
    dstStride[1] = dstStride[2] = width / 2;
    dstStride[3] = 0;
  }
  const int rows = sws_scale(ctx, src, srcStride, 0, height, dst, dstStride);
  if (rows != height) throw MediaError(MediaError::Kind::encodeFailed, "sws_scale", rows < 0 ? rows : 0);
  if (whole) return;
  std::uint8_t* to[4];
  int toStride[4];
  planesAt(picture, keep.left, keep.top, to, toStride);
  const int dx = keep.left - left, dy = keep.top - top;
  for (int y = 0; y < keep.height; ++y)
    std::memcpy(to[0] + static_cast<std::ptrdiff_t>(y) * toStride[0], dst[0] + static_cast<std::ptrdiff_t>(dy + y) * dstStride[0] + dx,
                static_cast<std::size_t>(keep.width));
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < keep.height / 2; ++y)
      std::memcpy(to[p] + static_cast<std::ptrdiff_t>(y) * toStride[p],
                  dst[p] + static_cast<std::ptrdiff_t>(dy / 2 + y) * dstStride[p] + dx / 2, static_cast<std::size_t>(keep.width / 2));
}

}  // namespace kelvara::platform
