// The frame compositor on real decoded frames: its three failures, the filtered frame without
// overlays, the pass-through size without a crop, and the overlay order and windows.

#include <gtest/gtest.h>

#include "Platform/Log/Log.h"
#include "Platform/Media/FrameSampler.h"
#include "RenderEngine/Compositing/CompositorError.h"
#include "RenderEngine/Compositing/CompositorInstruction.h"
#include "RenderEngine/Compositing/ShortVideoCompositor.h"
#include "RenderEngine/tests/RenderTestSupport.h"

namespace kelvara {
namespace {

using platform::FrameSampler;
using platform::MediaTime;
using platform::VideoFrame;
using Pixel = platform::graphics::Pixel;

// An output buffer of the render size holding stale content; none (no pixels) when !works.
VideoFrame buffer(int w, int h, bool works = true) {
  VideoFrame b;
  // The default frame has no size or pixels, which the compositor must report as its output buffer
  // failure.
  if (!works) return b;
  b.width = w;
  b.height = h;
  b.bytesPerRow = w * 4;
  // The size is widened before multiplying. The filler 77 makes leftovers visible where the
  // compositor fails to overwrite or clear the buffer.
  b.pixels.assign(static_cast<std::size_t>(w) * h * 4, 77);
  return b;
}

// A complete instruction with a usable time range and track 1, so that its type is the one thing
// the compositor can object to.
class OtherInstruction final : public VideoCompositionInstruction {
 public:
  platform::MediaTimeRange timeRange() const override { return {MediaTime(0, 600), MediaTime(600, 600)}; }
  std::optional<std::vector<std::int64_t>> requiredSourceTrackIDs() const override { return std::vector<std::int64_t>{1}; }
};

class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override { frame_ = render_test::counterSourceFrame(); }

  // The source frame as decoded from `track`.
  VideoCompositionRequest request(const VideoCompositionInstruction& instruction, MediaTime t = MediaTime(10, 30),
                                  std::int32_t track = 1) {
    // The request holds plain pointers to the instruction and the decoded frame, so both must
    // outlive the compose call. A temporary instruction works only when the request is consumed in
    // the same expression.
    return VideoCompositionRequest{&instruction, t, track, frame_.get()};
  }

  static CompositorInstruction instruction(std::optional<CropTransform> crop,
                                           std::vector<CompositorInstruction::OverlayEntry> entries = {},
                                           std::int32_t track = 1) {
    // Covers 0 to 1 s; the default request time of 10/30 s is tick 200 of 600 and so falls inside.
    return CompositorInstruction({MediaTime(0, 600), MediaTime(600, 600)}, track, FrameFilterChain(crop, std::nullopt),
                                 std::move(entries));
  }

  std::unique_ptr<FrameSampler::DecodedFrame> frame_;
  ShortVideoCompositor compositor_;
};

TEST_F(CompositorTest, FailuresCarryTheirCodeAndTextAndAreLogged) {
  platform::LogCapture logs;
  // These instructions are named locals because the requests in the table keep pointers to them
  // until the loop has run.
  const OtherInstruction other;
  const auto ours = instruction(CropTransform::centered(640, 360));
  // Asks for track 9 while the request delivers its frame as track 1, so a frame is present but
  // not the one required.
  const auto elsewhere = instruction(CropTransform::centered(640, 360), {}, 9);
  struct Case {
    VideoCompositionRequest request;
    // False hands over a buffer without pixels.
    bool buffer;
    int code;
    const char* text;
    const char* log;
  } cases[] = {
      {request(other), true, -1, "Invalid instruction type", "ShortVideoCompositor: invalid instruction type"},
      {request(elsewhere), true, -2, "Missing source frame", "ShortVideoCompositor: missing source frame"},
      {VideoCompositionRequest{&ours, MediaTime(10, 30), 1, nullptr}, true, -2, "Missing source frame",
       "ShortVideoCompositor: missing source frame"},
      {request(ours), false, -3, "Failed to create output buffer",
       "ShortVideoCompositor: failed to create output buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      compositor_.compose(c.request, buffer(1080, 1920, c.buffer));
      ADD_FAILURE() << "composed";
    } catch (const CompositorError& e) {
      EXPECT_EQ(e.codeValue(), c.code);
      EXPECT_EQ(e.localizedDescription(), c.text);
      // The full message also carries the error domain, whereas the localized description is the
      // bare text.
      EXPECT_NE(std::string(e.what()).find("com.kelvaraworks.compositor"), std::string::npos);
    }
    EXPECT_TRUE(logs.contains(c.log));
  }
  // A failed request leaves the compositor working.
  EXPECT_EQ(compositor_.compose(request(ours), buffer(1080, 1920)).width, 1080);
}

TEST_F(CompositorTest, WithoutOverlaysTheFilteredFrameAlone) {
  const VideoFrame out =
      compositor_.compose(request(instruction(CropTransform::centered(640, 360))), buffer(1080, 1920));
  // The counter is looked for through the centred crop window, so the expected number depends on
  // the crop and scaling having placed the picture correctly.
  EXPECT_EQ(render_test::readCounter(out, render_test::centredWindow(640, 360), 640, 360), 10);
}

TEST_F(CompositorTest, WithoutACropTheSourceKeepsItsSizeAndOverlaysDrawAtIt) {
  // A box at the frame's bottom-left corner (frame coordinates: y up).
  const auto box = std::make_shared<render_test::BoxOverlay>(0, 0, 20, 20, Pixel{0, 255, 0, 255});
  const VideoFrame out =
      compositor_.compose(request(instruction(std::nullopt, {{box, MediaTime(0, 600), MediaTime(600, 600)}})),
                          buffer(1080, 1920));
  ASSERT_EQ(out.width, 1080);
  // The 640×360 picture lies at the buffer's bottom-left, the box at its own bottom-left corner.
  EXPECT_EQ(out.pixel(5, 1920 - 5)[1], 255);
  // Pixels are BGRA, so index 2 is red. The picture's strong red is fully hidden by the opaque
  // green box.
  EXPECT_EQ(out.pixel(5, 1920 - 5)[2], 0);
  // This patch lies within the 640-pixel picture but well to the right of the 20-pixel box, so it
  // shows the source untouched by the overlay.
  const render_test::Rgb backdrop = render_test::meanColor(out, 600, 1920 - 20, 10, 10);
  EXPECT_NEAR(backdrop.r, 200, 10);
  // Column 700 is past the 640-pixel width. Alpha 0 instead of the filler 77 proves that the area
  // was cleared.
  EXPECT_EQ(out.pixel(700, 100)[3], 0);  // beyond the picture: transparent black
}

TEST_F(CompositorTest, ActiveOverlaysStartInclusiveEndExclusiveInListOrder) {
  // The overlays are told apart by address below; nothing is drawn, so sharing one position does
  // not matter.
  const auto a = std::make_shared<render_test::BoxOverlay>(0, 0, 10, 10, Pixel{0, 0, 255, 255});
  const auto b = std::make_shared<render_test::BoxOverlay>(0, 0, 10, 10, Pixel{255, 0, 0, 255});
  const auto ins = instruction(std::nullopt, {{a, MediaTime(300, 600), MediaTime(600, 600)},
                                              {b, MediaTime(0, 600), MediaTime(300, 600)},
                                              {a, MediaTime(0, 600), MediaTime(600, 600)}});
  // At tick 299 the first entry has not started, which leaves b and then the long-running a, in
  // list order.
  EXPECT_EQ(ins.activeOverlays(MediaTime(299, 600)), (std::vector<const OverlayRenderable*>{b.get(), a.get()}));
  // At tick 300 b has just ended and the first entry has just begun. The overlay a is listed twice
  // because each open entry counts, with no merging of duplicates.
  EXPECT_EQ(ins.activeOverlays(MediaTime(300, 600)), (std::vector<const OverlayRenderable*>{a.get(), a.get()}));
  // The last two open windows end at tick 600, which is itself excluded.
  EXPECT_TRUE(ins.activeOverlays(MediaTime(600, 600)).empty());
  EXPECT_EQ(ins.requiredSourceTrackIDs(), (std::vector<std::int64_t>{1}));
}

}  // namespace
}  // namespace kelvara
