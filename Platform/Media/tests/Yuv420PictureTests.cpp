// The encoder's picture format: crops scaled straight into it, and boxes of it taken to BGRA
// and back (what the renderer does where overlays draw).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/Yuv420Picture.h"
#include "Platform/Media/internal/Yuv420Blend.h"
#include "Platform/Media/tests/MediaTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara::platform;

namespace {

// A 4:2:0 picture owning its planes, rows padded as encoder pictures are.
struct Picture {
  int width, height, pad = 32;
  std::vector<std::uint8_t> y, cb, cr;
  Picture(int w, int h, std::uint8_t fill = 77)
      : width(w), height(h), y(static_cast<std::size_t>(w + pad) * h, fill), cb(static_cast<std::size_t>(w / 2 + pad) * (h / 2), fill),
        cr(static_cast<std::size_t>(w / 2 + pad) * (h / 2), fill) {}
  Yuv420View view() {
    Yuv420View v;
    v.width = width;
    v.height = height;
    v.data[0] = y.data();
    v.data[1] = cb.data();
    v.data[2] = cr.data();
    v.stride[0] = width + pad;
    v.stride[1] = v.stride[2] = width / 2 + pad;
    return v;
  }
  std::uint8_t at(int plane, int x, int row) const {
    const auto& p = plane == 0 ? y : plane == 1 ? cb : cr;
    return p[static_cast<std::size_t>(row) * (plane == 0 ? width + pad : width / 2 + pad) + x];
  }
  // The visible samples only (not the row padding).
  bool samePixels(const Picture& o) const {
    for (int p = 0; p < 3; ++p)
      for (int row = 0; row < (p ? height / 2 : height); ++row)
        for (int x = 0; x < (p ? width / 2 : width); ++x)
          if (at(p, x, row) != o.at(p, x, row)) return false;
    return true;
  }
};

// PSNR of one plane against another picture's (dB; 99 when identical).
double psnr(const Picture& a, const Picture& b, int plane) {
  const int w = plane ? a.width / 2 : a.width, h = plane ? a.height / 2 : a.height;
  double se = 0;
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      const double d = a.at(plane, x, row) - b.at(plane, x, row);
      se += d * d;
    }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (se / (static_cast<double>(w) * h)));
}

FrameSampler::DecodedFrame decodedAt(FrameSampler& sampler, const MediaTime& t) {
  auto frame = sampler.decodedFrameAt(t, MediaTime(1, 600));
  if (!frame) throw std::runtime_error("no frame at " + t.description());
  return std::move(*frame);
}

}  // namespace

// Upright BT.709 sources are scaled into the picture in one pass, which agrees closely with going
// through BGRA; every other source goes through BGRA, so it is exactly what that route gives.
TEST(Yuv420Picture, CropsGoStraightIntoThePictureOrExactlyAsThroughBgra) {
  struct Case {
    const char* name;
    bool straight;
  } cases[] = {
      {"crop-pattern.mp4", true},             // BT.709, limited range
      {"crop-pattern-anamorphic.mp4", true},  // 4:3 pixels
      {"talking-head.mp4", true},             // untagged HD: BT.709
      {"rotated-phone.mp4", false},           // turned by its display matrix
      {"codec-mpeg4.mp4", false},             // untagged SD: BT.601
      {"codec-prores-hq.mov", false},         // 10-bit 4:2:2, SD
  };
  for (const Case& c : cases) {
    KELVARA_REQUIRE_FIXTURE(path, c.name);
    FrameSampler sampler(path);
    const auto decoded = decodedAt(sampler, MediaTime(1, 2));
    const auto size = decoded.displaySize();
    const CropRect crop{size.width * 0.2, size.height * 0.1, size.width * 0.3, size.height * 0.8};
    const int w = 270, h = 480;
    Picture straight(w, h), viaBgra(w, h);
    decoded.convert(crop, straight.view());
    storeBgra(decoded.convert(crop, w, h), 0, 0, PixelBox{0, 0, w, h}, viaBgra.view());
    if (c.straight) {
      EXPECT_FALSE(straight.samePixels(viaBgra)) << c.name << ": expected the straight pass";
      EXPECT_GT(psnr(straight, viaBgra, 0), 40) << c.name;
      EXPECT_GT(psnr(straight, viaBgra, 1), 40) << c.name;
      EXPECT_GT(psnr(straight, viaBgra, 2), 40) << c.name;
    } else {
      EXPECT_TRUE(straight.samePixels(viaBgra)) << c.name;
    }
  }
}

// A flat BGRA image of one opaque colour, given as red, green, blue.
VideoFrame flat(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return kelvara::platform::testing::solidFrame(w, h, b, g, r);
}

// Ink laid over the picture gives what laying it over the picture's colours in BGRA and
// converting with swscale gives, within rounding; samples with no ink over them stay exact.
TEST(Yuv420Picture, BlendingInkChangesOnlyTheCoveredSamplesAndMatchesBlendingInBgra) {
  struct Case {
    const char* what;
    std::uint8_t under[3], ink[3];
    int alpha;
  } cases[] = {
      {"opaque white on red", {200, 60, 40}, {255, 255, 255}, 255},
      {"opaque near-black on blue", {30, 70, 210}, {10, 10, 10}, 255},
      {"half green on grey", {128, 128, 128}, {0, 255, 0}, 128},
      {"faint shadow on skin", {230, 170, 140}, {0, 0, 0}, 40},
      {"saturated magenta on yellow", {250, 240, 10}, {255, 0, 255}, 200},
  };
  const PixelBox box{20, 10, 40, 20};  // the ink, inside a 96 × 48 picture
  for (const Case& c : cases) {
    Picture picture(96, 48), expected(96, 48);
    storeBgra(flat(96, 48, c.under[0], c.under[1], c.under[2]), 0, 0, PixelBox{0, 0, 96, 48}, picture.view());
    const Picture before = picture;
    // The blend in 8-bit premultiplied BGRA, as the overlays' canvas does it.
    auto over = [&](int u, int i) { return std::min(255, (i * c.alpha + 127) / 255 + (u * (255 - c.alpha) + 127) / 255); };
    VideoFrame reference = flat(96, 48, c.under[0], c.under[1], c.under[2]);
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(box.width) * box.height * 4);
    for (int y = 0; y < box.height; ++y)
      for (int x = 0; x < box.width; ++x) {
        std::uint8_t* p = ink.data() + (static_cast<std::size_t>(y) * box.width + x) * 4;
        p[0] = static_cast<std::uint8_t>((c.ink[2] * c.alpha + 127) / 255);
        p[1] = static_cast<std::uint8_t>((c.ink[1] * c.alpha + 127) / 255);
        p[2] = static_cast<std::uint8_t>((c.ink[0] * c.alpha + 127) / 255);
        p[3] = static_cast<std::uint8_t>(c.alpha);
        std::uint8_t* q = reference.pixel(box.left + x, box.top + y);
        q[0] = static_cast<std::uint8_t>(over(c.under[2], c.ink[2]));
        q[1] = static_cast<std::uint8_t>(over(c.under[1], c.ink[1]));
        q[2] = static_cast<std::uint8_t>(over(c.under[0], c.ink[0]));
      }
    storeBgra(reference, 0, 0, PixelBox{0, 0, 96, 48}, expected.view());
    blendPremultipliedBgra(ink.data(), box.width * 4, box, picture.view());

    int worstInside = 0, changedOutside = 0;
    for (int p = 0; p < 3; ++p) {
      const int s = p ? 2 : 1;
      for (int row = 0; row < 48 / s; ++row)
        for (int x = 0; x < 96 / s; ++x) {
          const bool inside = x * s >= box.left && x * s < box.right() && row * s >= box.top && row * s < box.bottom();
          // Away from the ink's edges, where swscale's chroma filter mixes in the neighbours.
          const bool interior = x * s >= box.left + 4 && x * s < box.right() - 4 && row * s >= box.top + 4 && row * s < box.bottom() - 4;
          if (interior) worstInside = std::max(worstInside, std::abs(picture.at(p, x, row) - expected.at(p, x, row)));
          if (!inside) changedOutside += picture.at(p, x, row) != before.at(p, x, row);
        }
    }
    EXPECT_EQ(changedOutside, 0) << c.what;
    EXPECT_LE(worstInside, 1) << c.what;
  }
}

// Transparent ink leaves every sample as it was, whatever the picture holds.
TEST(Yuv420Picture, TransparentInkLeavesThePictureExactly) {
  KELVARA_REQUIRE_FIXTURE(path, "crop-pattern.mp4");
  FrameSampler sampler(path);
  const auto decoded = decodedAt(sampler, MediaTime(1, 2));
  Picture picture(540, 960);
  decoded.convert(CropRect{600, 100, 540, 960}, picture.view());
  const Picture before = picture;
  const std::vector<std::uint8_t> none(540 * 960 * 4, 0);
  blendPremultipliedBgra(none.data(), 540 * 4, PixelBox{0, 0, 540, 960}, picture.view());
  EXPECT_TRUE(picture.samePixels(before));
}

// The vector kernel against the plain loop, sample for sample, over every kind of ink pixel an
// overlay layer holds (none, opaque, antialiased edges, faint shadows, and bytes no premultiplied
// pixel has), on widths around its eight-pixel step and at odd chroma offsets.
TEST(Yuv420Picture, TheVectorBlendGivesTheScalarOnesSamples) {
  std::mt19937 random(20261228);
  auto byte = [&](int lo, int hi) { return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(lo, hi)(random)); };
  for (const PixelBox box : {PixelBox{0, 0, 2, 2}, PixelBox{2, 2, 6, 4}, PixelBox{4, 0, 8, 2}, PixelBox{6, 4, 14, 6},
                             PixelBox{2, 2, 16, 8}, PixelBox{10, 0, 30, 12}, PixelBox{0, 0, 96, 48}}) {
    Picture scalar(96, 48);
    for (auto* plane : {&scalar.y, &scalar.cb, &scalar.cr})
      for (auto& v : *plane) v = byte(0, 255);
    Picture vector = scalar;
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(box.width) * box.height * 4);
    for (std::size_t i = 0; i < ink.size(); i += 4) {
      const int kind = byte(0, 5);
      const std::uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? byte(1, 254) : kind == 3 ? byte(1, 40) : byte(0, 255);
      for (int c = 0; c < 3; ++c) ink[i + c] = kind == 0 ? 0 : kind == 5 ? byte(0, 255) : byte(0, a);
      ink[i + 3] = a;
    }
    // Whole blocks and runs of eight left empty, which both must leave alone.
    for (int row = 0; row < box.height; ++row)
      for (int x = 0; x < box.width; ++x)
        if ((x / 8 + row / 2) % 3 == 0) std::memset(ink.data() + (static_cast<std::size_t>(row) * box.width + x) * 4, 0, 4);
    detail::blendPremultipliedBgra(ink.data(), box.width * 4, box, scalar.view(), detail::BlendKernel::scalar);
    detail::blendPremultipliedBgra(ink.data(), box.width * 4, box, vector.view(), detail::BlendKernel::fastest);
    EXPECT_EQ(vector.y, scalar.y) << box.left << "," << box.top << " " << box.width << "x" << box.height;
    EXPECT_EQ(vector.cb, scalar.cb) << box.width << "x" << box.height;
    EXPECT_EQ(vector.cr, scalar.cr) << box.width << "x" << box.height;
  }
}

TEST(Yuv420Picture, RefusesBoxesOffTheChromaGridOrOutside) {
  Picture picture(64, 32);
  const std::vector<std::uint8_t> ink(64 * 32 * 4, 0);
  for (const PixelBox box : {PixelBox{1, 0, 16, 16}, PixelBox{0, 1, 16, 16}, PixelBox{0, 0, 15, 16}, PixelBox{0, 0, 16, 0},
                             PixelBox{56, 0, 16, 16}, PixelBox{-2, 0, 16, 16}}) {
    try {
      blendPremultipliedBgra(ink.data(), 64 * 4, box, picture.view());
      ADD_FAILURE() << "accepted " << box.left << "," << box.top << " " << box.width << "x" << box.height;
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::invalidArgument);
    }
  }
  const VideoFrame image = flat(16, 16, 1, 2, 3);
  // The kept part must lie inside the image, the image inside the picture.
  EXPECT_THROW(storeBgra(image, 0, 0, PixelBox{0, 0, 18, 16}, picture.view()), MediaError);
  EXPECT_THROW(storeBgra(image, 50, 0, PixelBox{50, 0, 16, 16}, picture.view()), MediaError);
  EXPECT_NO_THROW(storeBgra(image, 48, 16, PixelBox{50, 18, 4, 2}, picture.view()));
}
