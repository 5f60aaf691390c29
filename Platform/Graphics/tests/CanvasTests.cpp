/*
 * Checks the pixel store that drawing works on: its size and memory rules, source-over compositing
 * of one canvas onto another, and the box that records where writes may have landed. Most tests
 * fill small canvases with a solid colour, perform one operation and compare pixels with values
 * worked out by hand. The threaded test instead compares its frames with a composite made
 * beforehand on a single thread. Pixels are premultiplied and listed as blue, green, red, alpha,
 * with row 0 at the top.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/tests/GraphicsTestSupport.h"

using namespace kelvara::platform::graphics;
using namespace kelvara::graphics_test;

namespace {

constexpr Pixel kBlue{255, 0, 0, 255};
constexpr Pixel kClear{0, 0, 0, 0};

// Compares channel by channel; the default tolerance of 1 absorbs rounding in the blend.
void expectNear(Pixel actual, Pixel expected, int tolerance = 1) {
  EXPECT_NEAR(actual.blue, expected.blue, tolerance);
  EXPECT_NEAR(actual.green, expected.green, tolerance);
  EXPECT_NEAR(actual.red, expected.red, tolerance);
  EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

}  // namespace

// Seven pixels of 4 bytes make the 28-byte row. Clearing the original after clone() shows that the
// copy has pixels of its own.
TEST(Canvas, OwnedCanvasesStartTransparentWithPackedRows) {
  Canvas canvas(7, 3);
  EXPECT_EQ(canvas.bytesPerRow(), 28);
  EXPECT_TRUE(canvas.ownsPixels());
  EXPECT_FALSE(inkBounds(canvas).has_value());
  canvas.setPixel(6, 2, kBlue);
  Canvas copy = canvas.clone();
  canvas.clear();
  EXPECT_EQ(copy.pixel(6, 2), kBlue);
  EXPECT_EQ(canvas.pixel(6, 2), kClear);
}

TEST(Canvas, RefusesUnusableSizesAndMemory) {
  // The alignment is fixed so that memory + 1 is certain to be misaligned in the case below.
  alignas(16) std::uint8_t memory[16 * 4 * 4 + 4] = {};
  EXPECT_THROW(Canvas(0, 5), std::invalid_argument);
  EXPECT_THROW(Canvas(5, -1), std::invalid_argument);
  EXPECT_THROW(Canvas::wrapping(nullptr, 4, 4, 16), std::invalid_argument);
  EXPECT_THROW(Canvas::wrapping(memory, 4, 4, 12), std::invalid_argument);      // row shorter than 4 pixels
  EXPECT_THROW(Canvas::wrapping(memory, 4, 4, 18), std::invalid_argument);      // not a multiple of 4
  EXPECT_THROW(Canvas::wrapping(memory + 1, 4, 4, 16), std::invalid_argument);  // misaligned
  // A stride of 20 is longer than the 16 bytes a row needs and still a multiple of 4, so padding
  // alone is no reason to refuse.
  EXPECT_NO_THROW(Canvas::wrapping(memory, 4, 4, 20));
}

// A decoded frame with padded rows is drawn into in place, and the padding is never touched.
TEST(Canvas, WrappedFrameMemoryIsDrawnInPlace) {
  constexpr int w = 6, h = 4, stride = 32;  // 8 bytes of padding per row
  // Every byte starts as 0xAB, so a write into the padding would show up as a changed value.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(stride) * h, 0xAB);
  Canvas canvas = Canvas::wrapping(frame.data(), w, h, stride);
  EXPECT_FALSE(canvas.ownsPixels());
  {
    // The inner block ends the context's life before the pixels are read back.
    GraphicsContext context(canvas);
    context.fill(Rect{0, 0, 6, 4}, Color{0, 0, 1, 1});  // opaque blue everywhere
  }
  for (int row = 0; row < h; ++row) {
    for (int x = 0; x < w; ++x) EXPECT_EQ(canvas.pixel(x, row), kBlue);
    for (int b = w * 4; b < stride; ++b) EXPECT_EQ(frame[static_cast<std::size_t>(row) * stride + b], 0xAB) << "row " << row;
  }
}

// Each result is source + destination × (1 − source alpha), with the source scaled by the opacity
// first. For half red over blue, blue keeps 255 × (1 − 128 / 255) = 127 while red becomes 128.
TEST(CanvasComposite, SourceOverOnPremultipliedPixels) {
  struct Case {
    const char* name;
    Pixel source;
    Pixel destination;
    double opacity;
    Pixel expected;
  };
  const Case cases[] = {
      {"opaque source replaces", Pixel{0, 0, 255, 255}, kBlue, 1.0, Pixel{0, 0, 255, 255}},
      {"transparent source keeps", kClear, kBlue, 1.0, kBlue},
      {"half red over blue", Pixel{0, 0, 128, 128}, kBlue, 1.0, Pixel{127, 0, 128, 255}},
      {"half red over nothing", Pixel{0, 0, 128, 128}, kClear, 1.0, Pixel{0, 0, 128, 128}},
      {"opaque red at opacity 0.5", Pixel{0, 0, 255, 255}, kBlue, 0.5, Pixel{127, 0, 128, 255}},
      {"opacity 0 leaves it", Pixel{0, 0, 255, 255}, kBlue, 0.0, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas destination = solidCanvas(2, 2, c.destination);
    Canvas source = solidCanvas(1, 1, c.source);
    // The 1x1 source lands on column 1, row 0 only, so the neighbours checked below must keep
    // their exact value.
    destination.compositeOver(source, 1, 0, c.opacity);
    expectNear(destination.pixel(1, 0), c.expected);
    EXPECT_EQ(destination.pixel(0, 0), c.destination);
    EXPECT_EQ(destination.pixel(1, 1), c.destination);
  }
}

// Only the overlap of the patch and the frame is touched, whatever the offset.
TEST(CanvasComposite, IsLimitedToTheSourceBoundsAndClipsAtTheFrameEdges) {
  const Pixel red{0, 0, 255, 255};
  const Pixel grey{50, 50, 50, 255};
  struct Case {
    int left, top;
    int expectedRed;
  };
  // A 4x3 patch onto a 10x8 frame.
  const Case cases[] = {{3, 2, 12}, {-2, 0, 6}, {8, 6, 4}, {-4, 0, 0}, {10, 0, 0}, {0, -3, 0}, {-3, -2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.left << "," << c.top);
    Canvas frame = solidCanvas(10, 8, grey);
    frame.compositeOver(solidCanvas(4, 3, red), c.left, c.top);
    EXPECT_EQ(countPixels(frame, [&](Pixel p) { return p == red; }), c.expectedRed);
    // Red and grey together must account for all 80 pixels, which rules out any blended or stray
    // colour.
    EXPECT_EQ(countPixels(frame, [&](Pixel p) { return p == grey; }), 80 - c.expectedRed);
    // Only the case that lies wholly inside has 12 red pixels; its first and last patch pixels and
    // the one just right of it are checked.
    if (c.expectedRed == 12) {
      EXPECT_EQ(frame.pixel(3, 2), red);
      EXPECT_EQ(frame.pixel(6, 4), red);
      EXPECT_EQ(frame.pixel(7, 4), grey);
    }
  }
}

// Overlay patches are drawn once and then composited by every compositor worker at once.
TEST(CanvasComposite, OneSharedPatchCompositesOnManyThreadsAtOnce) {
  Canvas patch(300, 120);
  {
    GraphicsContext context(patch);
    context.fill(RoundedRect{Rect{10, 10, 280, 100}, 24}, Color{0.2, 0.6, 1.0, 0.8});
  }
  Canvas expected = solidCanvas(640, 360, Pixel{20, 30, 40, 255});
  expected.compositeOver(patch, 170, 120);

  constexpr int kThreads = 6;
  std::vector<Canvas> frames;
  // All frames exist before the first worker starts, so the vector never reallocates while threads
  // hold references into it.
  for (int i = 0; i < kThreads; ++i) frames.push_back(solidCanvas(640, 360, Pixel{20, 30, 40, 255}));
  std::vector<std::thread> workers;
  for (int i = 0; i < kThreads; ++i)
    workers.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) {
        Canvas& frame = frames[static_cast<std::size_t>(i)];
        // The patch is translucent, so compositing it again onto the same frame would build up;
        // each round therefore starts from a fresh background.
        if (n > 0) frame = solidCanvas(640, 360, Pixel{20, 30, 40, 255});
        frame.compositeOver(patch, 170, 120);
      }
    });
  // Joining first makes the workers' writes visible to the comparison below.
  for (auto& t : workers) t.join();
  for (const Canvas& frame : frames) EXPECT_EQ(differingPixels(frame, expected), 0);
}

// The written box bounds everything that may have changed, so a caller can look for ink inside
// it only: exact for composites (clipped at the edges) and single pixels, the whole canvas for
// anything that had the pixels writable.
TEST(Canvas, TheWrittenBoxHoldsEveryChangedPixel) {
  using Box = Canvas::Box;
  const Canvas patch = solidCanvas(4, 3, kBlue);
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers and receive the
    // patch as an argument.
    void (*write)(Canvas&, const Canvas&);
    Box expected;
  };
  // Boxes are left, top, right, bottom, with right and bottom exclusive. Several writes give one
  // enclosing box: patches at (0, 0) and (5, 4) cover up to (4, 3) and (9, 7), which makes {0, 0,
  // 9, 7}. Creating a context or calling data() claims the whole canvas, however little is then
  // drawn.
  const Case cases[] = {
      {"nothing", [](Canvas&, const Canvas&) {}, Box{}},
      {"a patch inside", [](Canvas& c, const Canvas& p) { c.compositeOver(p, 3, 2); }, Box{3, 2, 7, 5}},
      {"a patch over the corner", [](Canvas& c, const Canvas& p) { c.compositeOver(p, -2, 6); }, Box{0, 6, 2, 8}},
      {"a patch outside", [](Canvas& c, const Canvas& p) { c.compositeOver(p, 10, 0); }, Box{}},
      {"at opacity 0", [](Canvas& c, const Canvas& p) { c.compositeOver(p, 1, 1, 0.0); }, Box{}},
      {"two patches", [](Canvas& c, const Canvas& p) { c.compositeOver(p, 0, 0); c.compositeOver(p, 5, 4); }, Box{0, 0, 9, 7}},
      {"a pixel and a patch", [](Canvas& c, const Canvas& p) { c.setPixel(9, 7, kBlue); c.compositeOver(p, 2, 1); }, Box{2, 1, 10, 8}},
      {"drawn with a context", [](Canvas& c, const Canvas&) { GraphicsContext g(c); }, Box{0, 0, 10, 8}},
      {"writable pixels", [](Canvas& c, const Canvas&) { c.data()[0] = 1; }, Box{0, 0, 10, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas canvas(10, 8);
    c.write(canvas, patch);
    EXPECT_EQ(canvas.writtenBox(), c.expected);
    const Box box = canvas.writtenBox();
    // Nothing outside the box differs from transparent.
    int outside = 0;
    for (int row = 0; row < 8; ++row)
      for (int x = 0; x < 10; ++x)
        if (!(x >= box.left && x < box.right && row >= box.top && row < box.bottom)) outside += !(canvas.pixel(x, row) == kClear);
    EXPECT_EQ(outside, 0);
    // The box must travel with the pixels through a move and then a clone.
    const Canvas moved = std::move(canvas);
    EXPECT_EQ(moved.writtenBox(), c.expected);
    EXPECT_EQ(moved.clone().writtenBox(), c.expected);
  }
  Canvas canvas(10, 8);
  canvas.compositeOver(patch, 1, 1);
  // Forgetting the writes empties the box even though the patch was composited just before.
  canvas.forgetWrites();
  EXPECT_TRUE(canvas.writtenBox().empty());
  // 32-bit elements give the 4-byte alignment that wrapping demands. A wrapped canvas reports its
  // whole area before anything is written through it.
  std::vector<std::uint32_t> memory(10 * 8, 0);
  EXPECT_EQ(Canvas::wrapping(reinterpret_cast<std::uint8_t*>(memory.data()), 10, 8, 40).writtenBox(), (Box{0, 0, 10, 8}));
}
