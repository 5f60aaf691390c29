// The encoder's picture format: crops scaled straight into it, and boxes of it taken to BGRA
// and back (what the renderer does where overlays draw).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/Yuv420Picture.h"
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

// A box taken to BGRA and stored back changes nothing outside the kept part, keeps the part's
// pixels within rounding, and its margin spares the kept part's edges the border filtering.
TEST(Yuv420Picture, BoxesGoToBgraAndBackTouchingOnlyWhatIsKept) {
  KELVARA_REQUIRE_FIXTURE(path, "crop-pattern.mp4");
  FrameSampler sampler(path);
  const auto decoded = decodedAt(sampler, MediaTime(1, 2));
  Picture original(540, 960);
  decoded.convert(CropRect{600, 100, 540, 960}, original.view());

  Picture picture = original;
  const PixelBox around{100, 200, 240, 120}, keep{108, 208, 224, 104};
  VideoFrame bgra;
  bgraFromYuv420(picture.view(), around, bgra);
  ASSERT_EQ(bgra.width, 240);
  ASSERT_EQ(bgra.height, 120);
  storeBgra(bgra, around.left, around.top, keep, picture.view());

  int worstInside = 0, changedOutside = 0;
  for (int p = 0; p < 3; ++p) {
    const int s = p ? 2 : 1;
    for (int row = 0; row < 960 / s; ++row)
      for (int x = 0; x < 540 / s; ++x) {
        const int d = std::abs(picture.at(p, x, row) - original.at(p, x, row));
        const bool inside = x * s >= keep.left && x * s < keep.right() && row * s >= keep.top && row * s < keep.bottom();
        if (inside) worstInside = std::max(worstInside, d);
        else changedOutside += d != 0;
      }
  }
  EXPECT_EQ(changedOutside, 0);
  EXPECT_LE(worstInside, 4);
  // The padding after each row is never written.
  EXPECT_EQ(picture.y[540], 77);
}

TEST(Yuv420Picture, RefusesBoxesOffTheChromaGridOrOutside) {
  Picture picture(64, 32);
  VideoFrame bgra;
  for (const PixelBox box : {PixelBox{1, 0, 16, 16}, PixelBox{0, 1, 16, 16}, PixelBox{0, 0, 15, 16}, PixelBox{0, 0, 16, 0},
                             PixelBox{56, 0, 16, 16}, PixelBox{-2, 0, 16, 16}}) {
    try {
      bgraFromYuv420(picture.view(), box, bgra);
      ADD_FAILURE() << "accepted " << box.left << "," << box.top << " " << box.width << "x" << box.height;
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::invalidArgument);
    }
  }
  bgraFromYuv420(picture.view(), PixelBox{0, 0, 16, 16}, bgra);
  // The kept part must lie inside the image.
  EXPECT_THROW(storeBgra(bgra, 0, 0, PixelBox{0, 0, 18, 16}, picture.view()), MediaError);
  EXPECT_THROW(storeBgra(bgra, 50, 0, PixelBox{50, 0, 16, 16}, picture.view()), MediaError);
  EXPECT_NO_THROW(storeBgra(bgra, 48, 16, PixelBox{50, 18, 4, 2}, picture.view()));
}
