/*
 * Checks that a crop given in upright display pixels takes the right part of the stored picture,
 * first as pure geometry and then on decoded frames. The geometry tests compare codedCrop with
 * rectangles worked out by hand. The conversion tests get a frame from decodedAt, convert a crop
 * to BGRA and find the edges of coloured shapes with runAlongRow and runAlongColumn. Further tests
 * cover agreement with the whole-frame conversion, logging, refused requests, buffer reuse and
 * conversion on several threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "Platform/Log/Log.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/internal/CropGeometry.h"
#include "Platform/Media/tests/MediaTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara::platform;
using kelvara::platform::detail::CodedRect;
using kelvara::platform::detail::codedCrop;
using kelvara::platform::detail::Orientation;
using kelvara::platform::testing::meanChannel;

namespace {

// A twentieth of a frame at 30 per second (1/600 s against 20/600 s), enough for requests at exact
// frame times such as n/30.
const MediaTime kTolerance(1, 600);

FrameSampler::DecodedFrame decodedAt(FrameSampler& sampler, const MediaTime& t) {
  auto frame = sampler.decodedFrameAt(t, kTolerance);
  // Throws because there is no frame to return; the test framework reports the exception as a
  // failure of the calling test.
  if (!frame) throw std::runtime_error("no frame at " + t.description());
  return std::move(*frame);
}

using PixelTest = std::function<bool(const std::uint8_t* bgra)>;

// Bytes are in the order B, G, R, A, so p[2] is red. The limits are loose, so that compression
// noise inside a shape still passes while the grey background, at about 128, does not.
bool isRed(const std::uint8_t* p) { return p[2] > 180 && p[1] < 100 && p[0] < 100; }
bool isGreen(const std::uint8_t* p) { return p[1] > 150 && p[2] < 100 && p[0] < 100; }
bool isWhite(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// First and last position along a row (or column) where the test holds; {-1, -1} when nowhere.
std::pair<int, int> runAlongRow(const VideoFrame& f, int y, const PixelTest& test) {
  // Both ends are inclusive, so a width is last - first + 1, and tests compare last + 1 with a
  // shape's exclusive edge. Gaps in between are ignored: pixels 3, 4 and 7 give {3, 7}.
  int first = -1, last = -1;
  for (int x = 0; x < f.width; ++x)
    if (test(f.pixel(x, y))) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

std::pair<int, int> runAlongColumn(const VideoFrame& f, int x, const PixelTest& test) {
  int first = -1, last = -1;
  for (int y = 0; y < f.height; ++y)
    if (test(f.pixel(x, y))) {
      if (first < 0) first = y;
      last = y;
    }
  return {first, last};
}

}  // namespace

// Where a crop of the upright display picture lies in the coded picture.
TEST(CropGeometry, MapsUprightDisplayRectanglesToCodedPixels) {
  const Orientation identity{};
  const Orientation clockwise{0, 1, -1, 0};      // coded turned a quarter clockwise to display
  const Orientation counterClockwise{0, -1, 1, 0};
  const Orientation halfTurn{-1, 0, 0, -1};
  const Orientation mirrored{-1, 0, 0, 1};       // left-right mirror
  struct Case {
    const char* what;
    CropRect crop;
    int codedW, codedH;
    double sar;
    Orientation orientation;
    CodedRect expected;
  };
  // With 4:2:0 an origin goes to the nearest even pixel and a tie goes up: 670.714 becomes 670,
  // 25.714 becomes 26 and 341 becomes 342. Sizes round to whole pixels. Pixels of 4:3 divide x and
  // width by 4/3, so 400 becomes 300 and 120 becomes 90. A quarter turn swaps the sides: a 100 by
  // 200 crop is 200 by 100 when stored, and clockwise it starts at y = 1080 - 100 = 980.
  const Case cases[] = {
      {"whole picture", {0, 0, 1920, 1080}, 1920, 1080, 1, identity, {0, 0, 1920, 1080}},
      {"9:16 crop, centred", {670.714, 25.714, 578.571, 1028.571}, 1920, 1080, 1, identity, {670, 26, 579, 1029}},
      {"odd origin goes to the chroma grid", {341, 241, 270, 480}, 1920, 1080, 1, identity, {342, 242, 270, 480}},
      {"fraction rounds to the nearest even", {340.9, 240.9, 270, 480}, 1920, 1080, 1, identity, {340, 240, 270, 480}},
      {"4:4:4 keeps odd origins", {341, 241, 270, 480}, 1920, 1080, 1, identity, {341, 241, 270, 480}},
      {"a hair past the right edge moves inside", {1650.6, 0, 270, 480}, 1920, 1080, 1, identity, {1650, 0, 270, 480}},
      {"anamorphic: x and width shrink by the aspect", {400, 300, 120, 120}, 1440, 1080, 4.0 / 3, identity, {300, 300, 90, 120}},
      {"quarter turn: upright top-left is coded bottom-left", {0, 0, 100, 200}, 1920, 1080, 1, clockwise, {0, 980, 200, 100}},
      {"quarter turn the other way", {0, 0, 100, 200}, 1920, 1080, 1, counterClockwise, {1720, 0, 200, 100}},
      {"half turn", {0, 0, 100, 200}, 1920, 1080, 1, halfTurn, {1820, 880, 100, 200}},
      {"mirror", {0, 0, 100, 200}, 1920, 1080, 1, mirrored, {1820, 0, 100, 200}},
      {"quarter turn of an anamorphic picture", {0, 0, 1080, 960}, 1440, 1080, 4.0 / 3, clockwise, {0, 0, 720, 1080}},
  };
  for (const auto& c : cases) {
    // The case's text selects the chroma shifts, 0 for 4:4:4 and 1 for the rest, so rewording that
    // case changes what it tests.
    const bool full444 = std::string(c.what).find("4:4:4") != std::string::npos;
    const CodedRect r = codedCrop(c.crop, c.codedW, c.codedH, c.sar, c.orientation, full444 ? 0 : 1, full444 ? 0 : 1);
    EXPECT_EQ(r, c.expected) << c.what << ": got " << r.x << "," << r.y << " " << r.width << "x" << r.height;
  }
}

TEST(CropGeometry, RefusesRectanglesThatAreNotInThePicture) {
  // The last three stick out by 2, 2 and 20 pixels. An overshoot below one pixel, like the 0.6 in
  // the table above, is moved inside instead of refused.
  const CropRect bad[] = {{NAN, 0, 10, 10}, {0, 0, 0, 10}, {0, 0, 10, -1}, {0, 0, INFINITY, 10},
                          {-2, 0, 100, 100}, {0, 0, 1922, 100}, {0, 1000, 100, 100}};
  for (const auto& crop : bad) {
    try {
      codedCrop(crop, 1920, 1080, 1, Orientation{}, 1, 1);
      ADD_FAILURE() << crop.x << "," << crop.y << " " << crop.width << "x" << crop.height << " accepted";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::invalidArgument);
    }
  }
}

// A 9:16 window out of a landscape source, scaled up by two: the red square lands where the
// window puts it, with the colours it has in the source (tagged BT.709).
TEST(CropConversion, ASquareLandsWhereTheCropSays) {
  KELVARA_REQUIRE_FIXTURE(path, "crop-pattern.mp4");
  FrameSampler sampler(path);
  EXPECT_DOUBLE_EQ(sampler.displaySize().width, 1920);
  EXPECT_DOUBLE_EQ(sampler.displaySize().height, 1080);
  const auto decoded = decodedAt(sampler, MediaTime(10, 30));
  // The red square covers source x 400..519, y 300..419.
  for (const CropRect crop : {CropRect{340, 240, 270, 480}, CropRect{341.3, 241, 270, 480}, CropRect{300.5, 150.25, 270, 480}}) {
    SCOPED_TRACE(crop.x);
    const VideoFrame out = decoded.convert(crop, 540, 960);
    ASSERT_EQ(out.width, 540);
    ASSERT_EQ(out.height, 960);
    const double scale = 2.0;
    // With the crop at x = 340 the square's left edge comes out at (400 - 340) * 2 = 120 and its
    // right edge, exclusive, at (520 - 340) * 2 = 360.
    const double left = (400 - crop.x) * scale, right = (520 - crop.x) * scale;
    const double top = (300 - crop.y) * scale, bottom = (420 - crop.y) * scale;
    const int midY = static_cast<int>((top + bottom) / 2), midX = static_cast<int>((left + right) / 2);
    const auto [x0, x1] = runAlongRow(out, midY, isRed);
    const auto [y0, y1] = runAlongColumn(out, midX, isRed);
    // One coded pixel of rounding, two output pixels at this scale, plus the edge's own blur.
    EXPECT_NEAR(x0, left, 3);
    EXPECT_NEAR(x1 + 1, right, 3);
    EXPECT_NEAR(y0, top, 3);
    EXPECT_NEAR(y1 + 1, bottom, 3);
    // The square is R 230, G 30, B 40. Converted with BT.601 coefficients instead, it would come
    // out near R 213 and G 8, well past the tolerance.
    EXPECT_NEAR(meanChannel(out, 2, midX - 10, midY - 10, 20, 20), 230, 4);
    EXPECT_NEAR(meanChannel(out, 1, midX - 10, midY - 10, 20, 20), 30, 4);
    EXPECT_NEAR(meanChannel(out, 0, midX - 10, midY - 10, 20, 20), 40, 4);
    // Grey has equal channels, so a chroma error would show here as a tint.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(meanChannel(out, c, 10, 700, 40, 40), 128, 3) << "grey, channel " << c;
    EXPECT_EQ(out.pixel(5, 5)[3], 255);
  }
}

// An anamorphic source (1440x1080 stored, 4:3 pixels) is cropped in display pixels and comes
// out like the square-pixel original: the circle stays round.
TEST(CropConversion, AnamorphicSourcesKeepCirclesRound) {
  KELVARA_REQUIRE_FIXTURE(square, "crop-pattern.mp4");
  KELVARA_REQUIRE_FIXTURE(anamorphic, "crop-pattern-anamorphic.mp4");
  FrameSampler squareSampler(square), anamorphicSampler(anamorphic);
  EXPECT_DOUBLE_EQ(anamorphicSampler.displaySize().width, 1920);
  EXPECT_DOUBLE_EQ(anamorphicSampler.displaySize().height, 1080);
  const auto a = decodedAt(anamorphicSampler, MediaTime(0, 1));
  EXPECT_DOUBLE_EQ(a.displaySize().width, 1920);
  const auto s = decodedAt(squareSampler, MediaTime(0, 1));
  // The circle (radius 200 at 960, 540) in a 9:16 window, at scale 1.
  const CropRect crop{690, 60, 540, 960};
  const VideoFrame fromAnamorphic = a.convert(crop, 540, 960);
  const VideoFrame fromSquare = s.convert(crop, 540, 960);
  for (const VideoFrame* f : {&fromAnamorphic, &fromSquare}) {
    const auto [x0, x1] = runAlongRow(*f, 480, isWhite);
    const auto [y0, y1] = runAlongColumn(*f, 270, isWhite);
    // As stored, the circle is only 300 pixels wide (400 * 1440 / 1920) but 400 tall, so equal
    // width and height show that the pixel aspect was applied.
    EXPECT_NEAR(x1 - x0 + 1, 400, 4) << (f == &fromAnamorphic ? "anamorphic" : "square");
    EXPECT_NEAR(y1 - y0 + 1, 400, 4) << (f == &fromAnamorphic ? "anamorphic" : "square");
    EXPECT_NEAR((x0 + x1) / 2.0, 270, 2);
  }
  // The whole picture, halved: the squares are where the square-pixel original has them.
  const VideoFrame whole = a.convert(CropRect{0, 0, 1920, 1080}, 960, 540);
  // Row 180 is source row 360, through the middle of the red square; its source columns 400 to 520
  // halve to 200 and 260.
  const auto [rx0, rx1] = runAlongRow(whole, 180, isRed);
  EXPECT_NEAR(rx0, 200, 2);
  EXPECT_NEAR(rx1 + 1, 260, 2);
  const auto [gy0, gy1] = runAlongColumn(whole, 730, isGreen);
  EXPECT_NEAR(gy0, 350, 2);
  EXPECT_NEAR(gy1 + 1, 410, 2);
}

// A portrait phone video stored sideways is cropped in upright coordinates.
TEST(CropConversion, RotatedSourcesAreCroppedUpright) {
  KELVARA_REQUIRE_FIXTURE(path, "crop-pattern-portrait.mp4");
  FrameSampler sampler(path);
  EXPECT_DOUBLE_EQ(sampler.displaySize().width, 1080);
  EXPECT_DOUBLE_EQ(sampler.displaySize().height, 1920);
  const auto decoded = decodedAt(sampler, MediaTime(0, 1));
  // Red square at upright (120..279, 200..359): a window from (40, 120) puts it at (80, 80).
  const VideoFrame corner = decoded.convert(CropRect{40, 120, 320, 320}, 320, 320);
  // Row and column 160 pass through the middle of the square, which is 160 wide and so spans 80 to
  // 240.
  const auto [x0, x1] = runAlongRow(corner, 160, isRed);
  const auto [y0, y1] = runAlongColumn(corner, 160, isRed);
  EXPECT_NEAR(x0, 80, 2);
  EXPECT_NEAR(x1 + 1, 240, 2);
  EXPECT_NEAR(y0, 80, 2);
  EXPECT_NEAR(y1 + 1, 240, 2);
  // The whole upright picture, halved: circle at (270, 480) r 75, green square at (400, 750).
  const VideoFrame whole = decoded.convert(CropRect{0, 0, 1080, 1920}, 540, 960);
  const auto [cx0, cx1] = runAlongRow(whole, 480, isWhite);
  const auto [cy0, cy1] = runAlongColumn(whole, 270, isWhite);
  EXPECT_NEAR(cx1 - cx0 + 1, 150, 3);
  EXPECT_NEAR(cy1 - cy0 + 1, 150, 3);
  EXPECT_NEAR((cx0 + cx1) / 2.0, 270, 2);
  EXPECT_NEAR((cy0 + cy1) / 2.0, 480, 2);
  // Row 790 runs through the middle of the green square, which starts at 750 and is 80 wide at
  // this scale.
  const auto [gx0, gx1] = runAlongRow(whole, 790, isGreen);
  EXPECT_NEAR(gx0, 400, 2);
  EXPECT_NEAR(gx1 + 1, 480, 2);
  // The phone fixture's mark (coded top-left) is at the upright top-right.
  KELVARA_REQUIRE_FIXTURE(phone, "rotated-phone.mp4");
  FrameSampler phoneSampler(phone);
  // The crop is the right half of the upper half of the 1080 by 1920 upright picture.
  const VideoFrame topRight = decodedAt(phoneSampler, MediaTime(1, 1)).convert(CropRect{540, 0, 540, 960}, 540, 960);
  EXPECT_GT(meanChannel(topRight, 2, 540 - 200, 40, 150, 150), 200);
  EXPECT_LT(meanChannel(topRight, 1, 540 - 200, 40, 150, 150), 60);
  // The same patch near the crop's left side must not be as red, so a picture that is red all
  // over, or a mark on the wrong side, fails.
  EXPECT_LT(meanChannel(topRight, 2, 40, 40, 150, 150), 160);
}

// Cropping reads the right pixels in every plane layout: at scale 1 the crop is the same picture
// as the same part of the uncropped conversion (8- and 10-bit, 4:2:0, 4:2:2, 4:4:4 with alpha).
TEST(CropConversion, MatchesTheWholeFrameConversionAcrossFormats) {
  for (const char* name : {"frame-counter.mp4", "codec-vp9.mp4", "codec-hevc-hvc1.mp4", "codec-mpeg4.mp4",
                           "codec-prores-hq.mov", "codec-prores-4444.mov", "codec-av1.mp4"}) {
    KELVARA_REQUIRE_FIXTURE(path, name);
    FrameSampler sampler(path);
    const auto decoded = decodedAt(sampler, MediaTime(15, 30));
    const auto size = decoded.displaySize();
    const VideoFrame whole = decoded.convert(CropRect{0, 0, size.width, size.height}, static_cast<int>(size.width),
                                             static_cast<int>(size.height));
    // The origin is even in both directions, so the chroma grid does not move it, and pixel (x, y)
    // of the part must match (64 + x, 48 + y) of the whole.
    const CropRect crop{64, 48, 160, 120};
    const VideoFrame part = decoded.convert(crop, 160, 120);
    double sum = 0;
    int worst = 0, n = 0;
    // Away from the crop's own edges, where the chroma filter sees different neighbours.
    for (int y = 4; y < 116; ++y)
      for (int x = 4; x < 156; ++x)
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(part.pixel(x, y)[c] - whole.pixel(64 + x, 48 + y)[c]);
          sum += d;
          worst = std::max(worst, d);
          ++n;
        }
    // A crop shifted by a pixel raises the mean wherever the picture has detail, while the looser
    // limit on the worst value leaves room for single differences from chroma filtering.
    EXPECT_LT(sum / n, 1.0) << name;
    EXPECT_LE(worst, 12) << name;
  }
}

TEST(CropConversion, DeepColourSourcesAreConvertedAndSaidSoOnce) {
  KELVARA_REQUIRE_FIXTURE(deep, "codec-prores-hq.mov");
  KELVARA_REQUIRE_FIXTURE(plain, "codec-h264.mp4");
  // Must exist before the samplers, so that a note written while a file is being opened is
  // captured too.
  LogCapture capture;
  {
    FrameSampler sampler(deep);
    const auto decoded = decodedAt(sampler, MediaTime(0, 1));
    const VideoFrame out = decoded.convert(CropRect{0, 0, 320, 240}, 160, 120);
    EXPECT_EQ(out.width, 160);
    (void)decoded.convert(CropRect{0, 0, 160, 240}, 80, 120);
  }
  { FrameSampler sampler(plain); }
  int notes = 0;
  for (const auto& e : capture.entries())
    if (e.message.find("converted to 8-bit") != std::string::npos) {
      ++notes;
      EXPECT_NE(e.message.find("10-bit"), std::string::npos) << e.message;
    }
  // Two conversions of the deep source leave one note between them, and opening the H.264 file
  // adds none.
  EXPECT_EQ(notes, 1);
}

TEST(CropConversion, RefusesImpossibleRequestsAndReusesTheCallersBuffer) {
  KELVARA_REQUIRE_FIXTURE(path, "crop-pattern.mp4");
  FrameSampler sampler(path);
  const auto decoded = decodedAt(sampler, MediaTime(0, 1));
  struct Case {
    CropRect crop;
    int w, h;
  };
  // The first two cases have an impossible output size, the others an impossible crop: no width, a
  // right edge at 1900 + 100 = 2000 in a picture 1920 wide, and a width that is not a number.
  for (const Case c : {Case{{0, 0, 100, 100}, 0, 100}, Case{{0, 0, 100, 100}, 100, -1}, Case{{0, 0, 0, 100}, 100, 100},
                       Case{{1900, 0, 100, 100}, 100, 100}, Case{{0, 0, NAN, 100}, 100, 100}}) {
    try {
      decoded.convert(c.crop, c.w, c.h);
      ADD_FAILURE() << "accepted " << c.crop.x << " " << c.crop.width << " -> " << c.w << "x" << c.h;
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::invalidArgument) << e.what();
    }
  }
  // Half a pixel past the edge (rounding in the caller's maths) is fine.
  EXPECT_NO_THROW(decoded.convert(CropRect{1920 - 269.5, 0, 270, 480}, 270, 480));

  // Starts empty, so the first call has to allocate. Comparing it with the returned frame shows
  // that both overloads give the same pixels.
  VideoFrame into;
  decoded.convert(CropRect{340, 240, 270, 480}, 540, 960, into);
  const std::uint8_t* memory = into.pixels.data();
  const VideoFrame fresh = decoded.convert(CropRect{340, 240, 270, 480}, 540, 960);
  EXPECT_TRUE(into.pixels == fresh.pixels);
  // A different crop of the same output size: the pixels change, but the buffer must stay where it
  // is, so a caller converting many frames does not allocate for each.
  decoded.convert(CropRect{600, 300, 270, 480}, 540, 960, into);
  EXPECT_EQ(into.pixels.data(), memory) << "the same size reuses the buffer";
  EXPECT_EQ(into.presentationTime, decoded.presentationTime());
}

// Renderer workers convert frames of one clip side by side, each on its own context.
TEST(CropConversion, ConvertsOnSeveralThreadsAtOnce) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  FrameSampler sampler(path);
  std::vector<FrameSampler::DecodedFrame> frames;
  // All frames are taken before the threads start, so the sampler itself is used by one thread
  // only and the workers share nothing but finished frames.
  for (int n = 0; n < 24; ++n) frames.push_back(decodedAt(sampler, MediaTime(n, 30)));
  // The expected counters start at 0, so a slot that no worker filled keeps -2 and fails the
  // comparison.
  std::vector<int> counters(frames.size(), -2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      VideoFrame out;
      // Worker t takes frames t, t + 4, t + 8 and so on; worker 1 gets 1, 5, 9 up to 21. No two
      // workers write the same counter, so no lock is needed, and each keeps its own output frame.
      for (std::size_t i = t; i < frames.size(); i += 4) {
        frames[i].convert(CropRect{0, 60, 320, 120}, 640, 240, out);
        counters[i] = kelvara::platform::testing::decodeFrameCounter(out);
      }
    });
  // The joins must come before the counters are read, as they make the workers' writes visible
  // here.
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(counters[i], static_cast<int>(i));
}
