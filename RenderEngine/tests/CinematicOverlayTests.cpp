// The cold open's overlays: letterbox bars, vignette, flash, cold-open caption and context label,
// probed on their rendered images (1080 × 1920, raster rows counted from the top).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RenderEngine/Overlays/ColdOpenCaptionOverlay.h"
#include "RenderEngine/Overlays/ContextLabelOverlay.h"
#include "RenderEngine/Overlays/FlashTransitionOverlay.h"
#include "RenderEngine/Overlays/LetterboxBarsOverlay.h"
#include "RenderEngine/Overlays/VignetteOverlay.h"
#include "RenderEngine/Styles/HexColor.h"
#include "RenderEngine/tests/OverlayTestSupport.h"

namespace kelvara::render_test {
namespace {

constexpr int W = kFrameWidth, H = kFrameHeight;
const platform::graphics::Size kFrame{W, H};
const Color kGold = cgColor("#FFD700");

/// Opaque #0A0A0A rows at column x, counted from the top or from the bottom of the image.
int barRows(const Canvas& image, bool fromTop, int x = W / 2) {
  int rows = 0;
  for (int i = 0; i < H; ++i) {
    const Pixel p = image.pixel(x, fromTop ? i : H - 1 - i);
    if (!(p == Pixel{10, 10, 10, 255})) break;
    ++rows;
  }
  return rows;
}

TEST(LetterboxBars, SlideInOverEightFramesAndOutOverTwelve) {
  const LetterboxBarsOverlay bars({frameTime(0), frameTime(60), 30});
  const struct {
    int frame;
    double hidden;
  } cases[] = {{-3, 154}, {0, 154}, {4, 77}, {6, 38.5}, {8, 0}, {30, 0}, {48, 0}, {54, 77}, {60, 154}, {75, 154}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(bars.hiddenHeight(frameTime(c.frame)), c.hidden) << "frame " << c.frame;
    const Canvas image = bars.render(frameTime(c.frame), kFrame);
    const int shown = static_cast<int>(std::floor(154 - c.hidden));
    EXPECT_EQ(barRows(image, true), shown) << "top bar, frame " << c.frame;
    EXPECT_EQ(barRows(image, false), shown) << "bottom bar, frame " << c.frame;
    if (shown < 154) {
      EXPECT_LT(image.pixel(W / 2, shown + 1).alpha, 255) << "frame " << c.frame;  // the partly covered row, then nothing
      EXPECT_EQ(image.pixel(W / 2, shown + 2).alpha, 0) << "frame " << c.frame;
    }
    EXPECT_EQ(image.pixel(W / 2, H / 2).alpha, 0);
  }
  // A half-covered edge row: the bar's edge is antialiased, not rounded to a row.
  const Canvas sixth = bars.render(frameTime(6), kFrame);
  EXPECT_NEAR(sixth.pixel(10, 115).alpha, 128, 2);
  EXPECT_NEAR(sixth.pixel(10, H - 116).alpha, 128, 2);
}

TEST(LetterboxBars, ShortWindowSlidesInThenOut) {
  const LetterboxBarsOverlay bars({frameTime(0), frameTime(14), 30});
  EXPECT_DOUBLE_EQ(bars.hiddenHeight(frameTime(4)), 77);        // slide-in rule for the first 8 frames
  EXPECT_DOUBLE_EQ(bars.hiddenHeight(frameTime(8)), 0);
  EXPECT_NEAR(bars.hiddenHeight(frameTime(10)), 154.0 * 8 / 12, 1e-9);  // then the slide-out rule (from frame 2)
  EXPECT_DOUBLE_EQ(bars.hiddenHeight(frameTime(14)), 154);
}

TEST(Vignette, DarkensTheEdgesAndFadesOverTheLastTwelveFrames) {
  const VignetteOverlay vignette({frameTime(0), frameTime(60), 30});
  const Canvas full = vignette.render(frameTime(30), kFrame);
  EXPECT_EQ(full.pixel(W / 2, H / 2).alpha, 0);
  EXPECT_EQ(full.pixel(0, H / 2).alpha, 0);  // 540 from the centre lies inside 0.65 R (716)
  // Near the corner: alpha 0.25 of black, premultiplied (colour bytes 0).
  EXPECT_NEAR(full.pixel(0, 0).alpha, 64, 1);
  EXPECT_EQ(full.pixel(0, 0).red, 0);
  // Halfway between the two circles (r = 0.825 R, straight above the centre): half strength.
  const double radius = std::sqrt(double(W) * W + double(H) * H) / 2;
  const int row = static_cast<int>(std::lround(H / 2.0 - 0.825 * radius));
  EXPECT_NEAR(full.pixel(W / 2, row).alpha, 32, 1);
  EXPECT_EQ(vignette.strength(frameTime(30)), 1);

  const Canvas fading = vignette.render(frameTime(54), kFrame);  // six frames before the end: k = 0.5
  EXPECT_DOUBLE_EQ(vignette.strength(frameTime(54)), 0.5);
  EXPECT_NEAR(fading.pixel(0, 0).alpha, 32, 1);  // edge alpha 0.125
  for (const int frame : {60, 61, 90})
    EXPECT_FALSE(inkBounds(vignette.render(frameTime(frame), kFrame))) << "frame " << frame;
}

TEST(Flash, PeaksAtTheBoundaryAndLastsEighteenFrames) {
  const FlashTransitionOverlay flash({seconds(2), 30});  // the boundary is frame 60
  const struct {
    platform::MediaTime t;
    double alpha;
  } cases[] = {{frameTime(50), 0}, {frameTime(51), 0}, {frameTime(55), 0.15 * 4 / 9}, {frameTime(60), 0.15},
               {platform::MediaTime(1290, 600), 0.075},  // 4.5 frames after the boundary
               {frameTime(69), 0},  {frameTime(70), 0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(flash.alphaAt(c.t), c.alpha, 1e-12) << c.t.description();
    const Canvas image = flash.render(c.t, kFrame);
    const int expected = static_cast<int>(std::lround(c.alpha * 255));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{W / 2, H / 2}, std::pair{W - 1, H - 1}}) {
      const Pixel p = image.pixel(x, y);
      EXPECT_NEAR(p.alpha, expected, 1) << c.t.description();
      EXPECT_EQ(p.red, p.alpha);  // premultiplied white
    }
  }
  EXPECT_EQ(FlashTransitionOverlay({seconds(2), 0}).alphaAt(frameTime(60)), 0);
}

TEST(ColdOpenCaption, AccentBoxSitsAboveTheBottomWithTheQuoteInWhite) {
  const ColdOpenCaptionOverlay caption({"It changed everything", kGold, "Helvetica-Bold", "Helvetica-Bold"});
  const Canvas image = caption.render(frameTime(0), kFrame);
  const Canvas later = caption.render(seconds(7.3), kFrame);
  EXPECT_TRUE(identical(image, later));  // time plays no part

  const auto box = inkBounds(image, 250);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->bottomMargin(H), 214);
  EXPECT_NEAR(box->centerX(), W / 2.0, 1);
  EXPECT_LE(box->width(), 0.88 * W);
  EXPECT_EQ(box->height(), static_cast<int>(std::ceil(64 * 1.2)) + 40);  // one line of 64 × 1.2
  EXPECT_TRUE(nearColor(image.pixel(box->left + 8, box->top + 8), kGold));
  EXPECT_GT(countPixels(image, [](Pixel p) { return p.alpha == 255 && p.red > 250 && p.green > 250 && p.blue > 250; }, *box), 500);
  // The drop shadow lies below the box (offset 2 down, blur 8) and fades out within it.
  EXPECT_GT(image.pixel(W / 2, box->bottom + 2).alpha, 0);
  EXPECT_EQ(image.pixel(W / 2, box->bottom + 30).alpha, 0);
}

TEST(ColdOpenCaption, LongQuotesKeepThreeLinesAndTheBoxWithinTheFrame) {
  const std::string latin = "This is the kind of quote that goes on and on far beyond what three lines of the cold open can ever hold";
  const std::string chinese = "这是一段非常非常长的引语它远远超过了冷开场字幕能够容纳的三行文字所以后面的部分会被截断而不会显示出来";
  const struct {
    std::string text;
    const char* font;
    double linePitch;  // per font size
  } cases[] = {{latin, "Helvetica-Bold", 1.2}, {chinese, "PingFangSC-Semibold", 1.4 * 1.2}};
  for (const auto& c : cases) {
    const ColdOpenCaptionOverlay caption({c.text, kGold, c.font, c.font});
    const auto box = inkBounds(caption.render(frameTime(0), kFrame), 250);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->height(), static_cast<int>(std::ceil(3 * 64 * c.linePitch)) + 40) << c.font;
    EXPECT_LE(box->width(), std::ceil(0.88 * W)) << c.font;
    EXPECT_EQ(box->bottomMargin(H), 214);
  }
}

TEST(ContextLabel, FadesInAndOutWithItsAccentBar) {
  const ContextLabelOverlay label({"Coming up", kGold, frameTime(0), frameTime(60), 30, "Helvetica-Bold", "Helvetica-Bold"});
  EXPECT_EQ(label.opacity(frameTime(0)), 0);
  EXPECT_DOUBLE_EQ(label.opacity(frameTime(5)), 0.5);
  EXPECT_EQ(label.opacity(frameTime(30)), 1);
  EXPECT_DOUBLE_EQ(label.opacity(frameTime(54)), 0.5);
  EXPECT_EQ(label.opacity(frameTime(60)), 0);
  EXPECT_FALSE(inkBounds(label.render(frameTime(0), kFrame)));
  EXPECT_FALSE(inkBounds(label.render(frameTime(60), kFrame)));

  const Canvas full = label.render(frameTime(30), kFrame);
  const auto box = inkBounds(full);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->left, 40);
  EXPECT_EQ(box->top, 178);
  // Accent bar: three columns of the accent colour along the box's straight left edge.
  const int middle = (box->top + box->bottom) / 2;
  for (int x = 40; x < 43; ++x) EXPECT_TRUE(nearColor(full.pixel(x, middle), kGold)) << x;
  EXPECT_NEAR(full.pixel(43, box->top + 3).alpha, std::lround(0.35 * 255), 1);  // the box: black at 0.35
  EXPECT_EQ(full.pixel(43, box->top + 3).red, 0);

  const Canvas half = label.render(frameTime(5), kFrame);
  EXPECT_NEAR(half.pixel(41, middle).alpha, std::lround((0.5 + 0.35 * 0.5 * 0.5) * 255), 1);  // the bar at 0.5 over the box
  EXPECT_NEAR(half.pixel(43, box->top + 3).alpha, std::lround(0.35 * 0.5 * 255), 1);
}

TEST(ContextLabel, ShortWindowNeverReachesFullOpacityAndTextsPerLanguage) {
  const ContextLabelOverlay label({"Coming up", kGold, frameTime(0), frameTime(20), 30, "Helvetica-Bold", "Helvetica-Bold"});
  double peak = 0;
  for (int tick = 0; tick <= 400; ++tick) peak = std::max(peak, label.opacity(platform::MediaTime(tick, 600)));
  EXPECT_NEAR(peak, 10.0 / 11, 1e-3);  // min(e / 10, (20 − e) / 12) peaks at e = 100 / 11
  EXPECT_EQ(ContextLabelOverlay::defaultText(ContentLanguage::english), "Coming up");
  EXPECT_EQ(ContextLabelOverlay::defaultText(ContentLanguage::chinese), "稍后精彩");
  EXPECT_EQ(ContextLabelOverlay::defaultText(ContentLanguage::traditionalChinese), "稍後精彩");
  EXPECT_EQ(ContextLabelOverlay::defaultText(ContentLanguage::japanese), "この後すぐ");
  EXPECT_EQ(ContextLabelOverlay::defaultText(ContentLanguage::korean), "잠시 후");
}

// A face that is not installed gives way to the fallback; one that differs only in letter case
// is installed.
TEST(OverlayFonts, FallbackAndCaseInsensitiveNames) {
  auto image = [](const char* font, const char* fallback) {
    return ColdOpenCaptionOverlay({"Fonts resolve once", kGold, font, fallback}).render(frameTime(0), kFrame);
  };
  const Canvas bold = image("Helvetica-Bold", "Helvetica-Bold");
  EXPECT_TRUE(identical(image("helvetica-bold", "Helvetica"), bold));
  EXPECT_TRUE(identical(image("NoSuchFace-Black", "Helvetica-Bold"), bold));
  EXPECT_FALSE(identical(image("Helvetica", "Helvetica-Bold"), bold));
}

}  // namespace
}  // namespace kelvara::render_test
