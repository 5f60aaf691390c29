// Layout rules of the picture tile and the vertical clip frame, and the caption split.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/DesignSystem/FrameGeometry.h"

namespace kelvara {
namespace {

TEST(ThumbFrameGeometry, AspectFitTakesTheLargestCentredRectangle) {
  struct Case {
    QSizeF available;
    double ratio;
    QRectF expected;
  };
  const Case cases[] = {
      {{160, 90}, 16.0 / 9, {0, 0, 160, 90}},
      {{200, 90}, 16.0 / 9, {20, 0, 160, 90}},      // wider than needed: centred horizontally
      {{160, 200}, 16.0 / 9, {0, 55, 160, 90}},     // taller: centred vertically
      {{90, 160}, 9.0 / 16, {0, 0, 90, 160}},
      {{100, 100}, 9.0 / 16, {21.875, 0, 56.25, 100}},
      {{90, 70}, 9.0 / 7, {0, 0, 90, 70}},
      {{100, 100}, 0, {}},
      {{100, 100}, -1, {}},
      {{100, 100}, std::numeric_limits<double>::quiet_NaN(), {}},
      {{0, 100}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.available.width() << "×" << c.available.height() << " ratio " << c.ratio);
    const QRectF r = ThumbFrameGeometry::aspectFit(c.available, c.ratio);
    EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
    EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
  }
}

TEST(ThumbFrameGeometry, AspectFillShowsTheCentreOfTheImage) {
  // A 16:9 image in a 9:16 tile: full height, the middle slice of the width.
  QRectF s = ThumbFrameGeometry::aspectFillSource({1920, 1080}, {90, 160});
  EXPECT_NEAR(s.height(), 1080, 1e-9);
  EXPECT_NEAR(s.width(), 1080 * 90.0 / 160, 1e-9);
  EXPECT_NEAR(s.center().x(), 960, 1e-9);
  // A portrait image in a landscape tile: full width, the middle band.
  s = ThumbFrameGeometry::aspectFillSource({1080, 1920}, {160, 90});
  EXPECT_NEAR(s.width(), 1080, 1e-9);
  EXPECT_NEAR(s.height(), 1080 * 90.0 / 160, 1e-9);
  EXPECT_NEAR(s.center().y(), 960, 1e-9);
  EXPECT_TRUE(ThumbFrameGeometry::aspectFillSource({0, 0}, {10, 10}).isEmpty());
}

TEST(ThumbFrameGeometry, ProgressBarFillsItsShareOfTheInnerWidth) {
  const QSizeF frame(112, 63);
  EXPECT_EQ(ThumbFrameGeometry::progressTrack(frame), QRectF(6, 55, 100, 2));
  struct Case {
    double progress;
    double width;
  };
  const Case cases[] = {{0, 0},   {0.5, 50}, {1, 100}, {1.5, 150},  // not clamped above
                        {-0.2, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ThumbFrameGeometry::progressFillWidth(frame, c.progress), c.width) << c.progress;
  }
}

TEST(ThumbFrameGeometry, LabelAndTimeBadgeSitInTheirCorners) {
  EXPECT_EQ(ThumbFrameGeometry::labelOrigin(), QPointF(8, 6));
  // Text 30 × 13: badge 40 × 15, 6 from the trailing edge and the bottom.
  EXPECT_EQ(ThumbFrameGeometry::timeBadge({160, 90}, {30, 13}), QRectF(114, 69, 40, 15));
}

TEST(VerticalFrameGeometry, PlacesEveryLayerByTheFramesSize) {
  const QSizeF frame(180, 320);
  EXPECT_EQ(VerticalFrameGeometry::guideOutline(frame), QRectF(10.8, 32, 158.4, 243.2));
  EXPECT_EQ(VerticalFrameGeometry::taglineCenter(frame), QPointF(90, 64.8));
  EXPECT_EQ(VerticalFrameGeometry::captionCenter(frame), QPointF(90, 262.4));
  EXPECT_DOUBLE_EQ(VerticalFrameGeometry::contentWidth(frame), 151.2);
  // Six segments 3 apart share 158.4: each (158.4 − 15) / 6 = 23.9 wide, the row centred at 0.06 h.
  for (int i = 0; i < 6; ++i) {
    const QRectF s = VerticalFrameGeometry::chromeSegment(frame, i);
    EXPECT_NEAR(s.width(), 23.9, 1e-9);
    EXPECT_NEAR(s.height(), 2, 1e-9);
    EXPECT_NEAR(s.center().y(), 19.2, 1e-9);
    EXPECT_NEAR(s.x(), 10.8 + i * 26.9, 1e-9);
  }
  EXPECT_NEAR(VerticalFrameGeometry::chromeSegment(frame, 5).right(), 180 - 10.8, 1e-9);
}

TEST(CaptionSplit, PutsTheFirstTwoWordsOnTheChipAndTheRestInTheTail) {
  struct Case {
    const char* text;
    const char* lead;
    const char* tail;
  };
  const Case cases[] = {
      {"hello", "hello", ""},
      {"hello world", "hello world", ""},
      {"hello big world", "hello big", "world"},
      {"one two three four five", "one two", "three four five"},
      {"  leading spaces here", "leading spaces", "here"},
      {"a   b c", "a b", "c"},                       // runs of spaces between the first words vanish
      {"a b  c  d", "a b", " c  d"},                 // the tail is the untouched remainder
      {"a b ", "a b", ""},
      {"a b   ", "a b", "  "},
      {"   ", "", ""},
      {"", "", ""},
      {"字幕 测试 第三", "字幕 测试", "第三"},
      {"tab\tis not a space", "tab\tis not", "a space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const CaptionSplit split = splitCaption(QString::fromUtf8(c.text));
    EXPECT_EQ(split.lead, QString::fromUtf8(c.lead));
    EXPECT_EQ(split.tail, QString::fromUtf8(c.tail));
  }
}

}  // namespace
}  // namespace kelvara
