// The continuous corner: where it meets the edges, its 45° point, its limits.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "app/DesignSystem/ContinuousCorners.h"

namespace kelvara {
namespace {

TEST(ContinuousCorners, ExtentAndExponentFollowTheRadiusAndTheRoomLeft) {
  struct Case {
    QSizeF size;
    double radius;
    double extent;
    double exponent;
  };
  const Case cases[] = {
      {{200, 100}, 10, 15.28, 3.257},  // room to spare: 1.528 r and n ≈ 3.26
      {{200, 100}, 8, 12.224, 3.257},
      {{40, 30}, 12, 15, 2.596},        // the extent runs out at half the shorter side
      {{100, 18}, 9, 9, 2.0},           // a capsule: a circular end
      {{100, 18}, 50, 9, 2.0},          // more than half the side is still a capsule
      {{100, 100}, 0, 0, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "×" << c.size.height() << " r " << c.radius);
    EXPECT_NEAR(ContinuousCorners::cornerExtent(c.size, c.radius), c.extent, 1e-9);
    EXPECT_NEAR(ContinuousCorners::exponent(c.size, c.radius), c.exponent, 2e-3);
  }
}

TEST(ContinuousCorners, OutlineTouchesTheEdgesWhereTheCornerStartsAndMeetsTheArcAt45Degrees) {
  const QRectF rect(10, 20, 200, 100);
  const double r = 10;
  const QPainterPath path = ContinuousCorners::roundedRect(rect, r);
  const double e = ContinuousCorners::cornerExtent(rect.size(), r);
  // The straight top edge runs between the corners' extents.
  EXPECT_TRUE(path.contains(QPointF(rect.left() + e + 0.5, rect.top() + 0.01)));
  EXPECT_TRUE(path.contains(QPointF(rect.right() - e - 0.5, rect.top() + 0.01)));
  // The 45° point is where a circular corner of radius r passes.
  const QPointF diagonal = ContinuousCorners::diagonalPoint(rect, r);
  const double d = r * (1 - std::numbers::sqrt2 / 2);
  EXPECT_NEAR(diagonal.x(), rect.right() - d, 1e-9);
  EXPECT_NEAR(diagonal.y(), rect.top() + d, 1e-9);
  EXPECT_TRUE(path.contains(diagonal + QPointF(-0.05, 0.05)));
  EXPECT_FALSE(path.contains(diagonal + QPointF(0.05, -0.05)));
  // The curve leaves the edge before a circular corner would: r from the corner, where a
  // circular arc just meets the edge, the continuous outline is already ~0.15 below it.
  EXPECT_FALSE(path.contains(QPointF(rect.right() - r, rect.top() + 0.07)));
  EXPECT_TRUE(path.contains(QPointF(rect.right() - r, rect.top() + 0.3)));
  // …and every corner is cut alike.
  EXPECT_FALSE(path.contains(QPointF(rect.left() + 0.5, rect.top() + 0.5)));
  EXPECT_FALSE(path.contains(QPointF(rect.left() + 0.5, rect.bottom() - 0.5)));
  EXPECT_FALSE(path.contains(QPointF(rect.right() - 0.5, rect.bottom() - 0.5)));
  EXPECT_TRUE(path.contains(rect.center()));
}

TEST(ContinuousCorners, NoRadiusIsThePlainRectangle) {
  const QRectF rect(0, 0, 50, 30);
  EXPECT_EQ(ContinuousCorners::roundedRect(rect, 0).boundingRect(), rect);
  EXPECT_TRUE(ContinuousCorners::roundedRect(rect, 0).contains(QPointF(0.2, 0.2)));
  EXPECT_TRUE(ContinuousCorners::roundedRect(QRectF(), 5).isEmpty());
}

TEST(ContinuousCorners, InnerBorderStaysInsideTheFill) {
  // Painted into an image, the border's coverage never reaches outside the filled shape.
  QImage fill(64, 40, QImage::Format_ARGB32_Premultiplied);
  QImage border(64, 40, QImage::Format_ARGB32_Premultiplied);
  fill.fill(Qt::transparent);
  border.fill(Qt::transparent);
  const QRectF rect(4, 4, 56, 32);
  {
    QPainter p(&fill);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ContinuousCorners::roundedRect(rect, 8), Qt::white);
  }
  {
    QPainter p(&border);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ContinuousCorners::innerBorder(rect, 8, 1), Qt::white);
  }
  int borderPixels = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int b = qAlpha(border.pixel(x, y));
      if (b > 0) ++borderPixels;
      ASSERT_LE(b, qAlpha(fill.pixel(x, y)) + 1) << x << "," << y;
    }
  }
  EXPECT_GT(borderPixels, 2 * (56 + 32) - 16);
  // The middle of the top edge: a full 1-pixel line in the first row inside, nothing below it.
  EXPECT_EQ(qAlpha(border.pixel(32, 4)), 255);
  EXPECT_EQ(qAlpha(border.pixel(32, 5)), 0);
}

}  // namespace
}  // namespace kelvara
