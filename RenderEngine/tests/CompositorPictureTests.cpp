// The compositor writing straight into the encoder's picture: pixels no overlay inks come from
// the one scaling pass untouched, the inked bands match composing in BGRA, nothing of one frame's
// overlays survives into the next, and the frames that need BGRA (the colour
// ramp, no crop) are exactly the BGRA composition converted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/Yuv420Picture.h"
#include "RenderEngine/Compositing/CompositorError.h"
#include "RenderEngine/Compositing/CompositorInstruction.h"
#include "RenderEngine/Compositing/ShortVideoCompositor.h"
#include "RenderEngine/tests/RenderTestSupport.h"

namespace kelvara {
namespace {

using platform::FrameSampler;
using platform::MediaTime;
using platform::PixelBox;
using platform::VideoFrame;
using Pixel = platform::graphics::Pixel;

constexpr int kW = 1080, kH = 1920;

// A 1080×1920 4:2:0 picture owning its planes, holding stale values.
struct Picture {
  std::vector<std::uint8_t> planes[3] = {std::vector<std::uint8_t>(kW * kH, 77), std::vector<std::uint8_t>(kW * kH / 4, 77),
                                         std::vector<std::uint8_t>(kW * kH / 4, 77)};
  platform::Yuv420View view() {
    platform::Yuv420View v;
    v.width = kW;
    v.height = kH;
    for (int p = 0; p < 3; ++p) {
      v.data[p] = planes[p].data();
      v.stride[p] = p ? kW / 2 : kW;
    }
    return v;
  }
  int at(int p, int x, int row) const { return planes[p][static_cast<std::size_t>(row) * (p ? kW / 2 : kW) + x]; }
  bool operator==(const Picture&) const = default;
};

// Every sample of `a` against `b`: outside `boxes` (luma pixels) they must be equal; inside,
// the largest difference.
struct Comparison {
  int changedOutside = 0;
  int worstInside = 0;
  int changedInside = 0;
  double meanInside = 0;
};
Comparison compare(const Picture& a, const Picture& b, const std::vector<PixelBox>& boxes) {
  Comparison c;
  double sum = 0;
  int inside = 0;
  for (int p = 0; p < 3; ++p) {
    const int s = p ? 2 : 1;
    for (int row = 0; row < kH / s; ++row)
      for (int x = 0; x < kW / s; ++x) {
        bool in = false;
        for (const PixelBox& box : boxes)
          in = in || (x * s >= box.left && x * s < box.right() && row * s >= box.top && row * s < box.bottom());
        const int d = std::abs(a.at(p, x, row) - b.at(p, x, row));
        if (in) {
          c.worstInside = std::max(c.worstInside, d);
          c.changedInside += d != 0;
          sum += d;
          ++inside;
        } else {
          c.changedOutside += d != 0;
        }
      }
  }
  c.meanInside = inside ? sum / inside : 0;
  return c;
}

class CompositorPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { frame_ = render_test::counterSourceFrame(); }

  VideoCompositionRequest request(const VideoCompositionInstruction& instruction, MediaTime t) {
    return VideoCompositionRequest{&instruction, t, 1, frame_.get()};
  }

  static CompositorInstruction instruction(std::vector<CompositorInstruction::OverlayEntry> entries,
                                           std::optional<CropTransform> crop = CropTransform::centered(640, 360),
                                           std::optional<FrameFilterChain::ColdOpenEffect> coldOpen = std::nullopt) {
    return CompositorInstruction({MediaTime(0, 600), MediaTime(1200, 600)}, 1, FrameFilterChain(crop, coldOpen),
                                 std::move(entries));
  }

  Picture straight(const CompositorInstruction& ins, MediaTime t) {
    Picture p;
    compositor_.compose(request(ins, t), p.view());
    return p;
  }

  // The BGRA composition converted whole, as every frame was before.
  Picture throughBgra(const CompositorInstruction& ins, MediaTime t) {
    VideoFrame buffer;
    buffer.width = kW;
    buffer.height = kH;
    buffer.bytesPerRow = kW * 4;
    buffer.pixels.assign(static_cast<std::size_t>(kW) * kH * 4, 77);
    const VideoFrame out = compositor_.compose(request(ins, t), std::move(buffer));
    Picture p;
    platform::storeBgra(out, 0, 0, PixelBox{0, 0, kW, kH}, p.view());
    return p;
  }

  std::unique_ptr<FrameSampler::DecodedFrame> frame_;
  ShortVideoCompositor compositor_;
};

// Boxes at odd positions (frame coordinates, y up): the bands they ink widen to the chroma grid.
// A half-transparent red one low in the frame and an opaque green one near the top right.
const auto kLow = std::make_shared<render_test::BoxOverlay>(101, 301, 401, 121, Pixel{0, 0, 128, 128});
const auto kHigh = std::make_shared<render_test::BoxOverlay>(803, 1701, 201, 99, Pixel{0, 255, 0, 255});
// Their raster boxes on the chroma grid.
const PixelBox kLowBand{100, kH - 422, 402, 122};
const PixelBox kHighBand{802, kH - 1800, 202, 100};

PixelBox inset(const PixelBox& b) { return PixelBox{b.left + 6, b.top + 6, b.width - 12, b.height - 12}; }

TEST_F(CompositorPictureTest, OnlyTheInkedBandsLeaveTheScaledPictureAndTheyMatchComposingInBgra) {
  const MediaTime t(0, 600);
  const Picture plain = straight(instruction({}), t);
  const auto ins = instruction({{kLow, MediaTime(0, 600), MediaTime(1200, 600)}, {kHigh, MediaTime(0, 600), MediaTime(1200, 600)}});
  const Picture drawn = straight(ins, t);

  const Comparison againstPlain = compare(drawn, plain, {kLowBand, kHighBand});
  EXPECT_EQ(againstPlain.changedOutside, 0);
  EXPECT_GT(againstPlain.changedInside, (400 * 120 + 200 * 98) * 9 / 10);  // the boxes are there

  // Inside, the overlays over the picture are what composing the whole frame in BGRA gives,
  // within the two paths' rounding (the BGRA route also went through BGRA where nothing drew).
  const Picture reference = throughBgra(ins, t);
  const Comparison againstBgra = compare(drawn, reference, {kLowBand, kHighBand});
  // Inside the boxes, away from their edges (where the BGRA route's chroma filter spreads each
  // edge over a few pixels and the straight one keeps it on its 2×2 blocks).
  const Comparison interior = compare(drawn, reference, {inset(kLowBand), inset(kHighBand)});
  EXPECT_LE(againstBgra.meanInside, 1.0);
  EXPECT_LE(interior.worstInside, 2);
}

// Overlays drawn by one overlay entry (one written box around all of them, scanned whole).
class Together final : public OverlayRenderable {
 public:
  explicit Together(std::vector<OverlayPointer> parts) : parts_(std::move(parts)) {}
  void composite(MediaTime t, platform::graphics::Canvas& frame) const override {
    for (const auto& p : parts_) p->composite(t, frame);
  }

 private:
  std::vector<OverlayPointer> parts_;
};

// Each overlay's ink is looked for in its own box; boxes that overlap or share a chroma block
// are taken together, so no sample is blended twice or missed: the picture is the same as when
// all of them are scanned as one.
TEST_F(CompositorPictureTest, OverlaysApartOverlappingOrSharingABlockBlendAsOne) {
  using render_test::BoxOverlay;
  const Pixel halfBlue{128, 0, 0, 128}, opaqueWhite{255, 255, 255, 255}, faint{0, 20, 0, 40};
  const struct {
    const char* what;
    std::vector<OverlayPointer> boxes;
  } cases[] = {
      {"apart, top and bottom", {std::make_shared<BoxOverlay>(101, 41, 301, 61, halfBlue), std::make_shared<BoxOverlay>(99, 1751, 501, 81, faint)}},
      {"overlapping", {std::make_shared<BoxOverlay>(101, 301, 201, 101, halfBlue), std::make_shared<BoxOverlay>(251, 351, 201, 101, faint)}},
      {"side by side in one chroma block", {std::make_shared<BoxOverlay>(101, 301, 200, 101, halfBlue), std::make_shared<BoxOverlay>(301, 301, 101, 101, faint)}},
      {"joined through a third",
       {std::make_shared<BoxOverlay>(101, 301, 101, 51, faint), std::make_shared<BoxOverlay>(401, 301, 101, 51, halfBlue),
        std::make_shared<BoxOverlay>(151, 331, 301, 41, opaqueWhite)}},
  };
  const MediaTime t(0, 600);
  for (const auto& c : cases) {
    std::vector<CompositorInstruction::OverlayEntry> apart;
    for (const auto& box : c.boxes) apart.push_back({box, MediaTime(0, 600), MediaTime(1200, 600)});
    const Picture separately = straight(instruction(apart), t);
    const Picture together = straight(instruction({{std::make_shared<Together>(c.boxes), MediaTime(0, 600), MediaTime(1200, 600)}}), t);
    EXPECT_TRUE(separately == together) << c.what;
    EXPECT_FALSE(separately == straight(instruction({}), t)) << c.what << ": the boxes are drawn";
  }
}

TEST_F(CompositorPictureTest, NothingOfOneFrameIsLeftForTheNext) {
  const auto ins = instruction({{kLow, MediaTime(0, 600), MediaTime(300, 600)}, {kHigh, MediaTime(300, 600), MediaTime(600, 600)}});
  const Picture plain = straight(instruction({}), MediaTime(400, 600));
  (void)straight(ins, MediaTime(0, 600));  // the low box on the layer the next frame reuses
  const Picture next = straight(ins, MediaTime(400, 600));
  EXPECT_EQ(compare(next, plain, {kHighBand}).changedOutside, 0);
  EXPECT_EQ(straight(ins, MediaTime(700, 600)), plain) << "a frame without overlays is the scaled picture";
}

TEST_F(CompositorPictureTest, FramesThatNeedBgraAreTheBgraCompositionExactly) {
  const std::vector<CompositorInstruction::OverlayEntry> box{{kLow, MediaTime(0, 600), MediaTime(1200, 600)}};
  const FrameFilterChain::ColdOpenEffect coldOpen(0.65, 1.0, 0.93, 1.0, 12, MediaTime(0, 600), 1.05, MediaTime(1200, 600));
  struct Case {
    const char* what;
    CompositorInstruction ins;
    MediaTime t;
  } cases[] = {
      {"in the colour ramp", instruction(box, CropTransform::centered(640, 360), coldOpen), MediaTime(100, 600)},
      {"without a crop transform", instruction(box, std::nullopt), MediaTime(0, 600)},
  };
  for (const Case& c : cases) EXPECT_EQ(straight(c.ins, c.t), throughBgra(c.ins, c.t)) << c.what;
  // After the ramp the push-in still runs, straight into the picture.
  const auto ins = instruction({}, CropTransform::centered(640, 360), coldOpen);
  EXPECT_FALSE(straight(ins, MediaTime(600, 600)) == straight(instruction({}), MediaTime(600, 600)));
}

TEST_F(CompositorPictureTest, APictureWithoutPlanesIsTheOutputBufferFailure) {
  const auto ins = instruction({});
  platform::Yuv420View none;
  none.width = kW;
  none.height = kH;
  try {
    compositor_.compose(request(ins, MediaTime(0, 600)), none);
    ADD_FAILURE() << "composed into nothing";
  } catch (const CompositorError& e) {
    EXPECT_EQ(e.codeValue(), -3);
  }
}

}  // namespace
}  // namespace kelvara
