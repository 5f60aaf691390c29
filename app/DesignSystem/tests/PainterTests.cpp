// The C++ painters: what lands in the pixels.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "app/DesignSystem/ContinuousCorners.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/DSSymbol.h"
#include "app/DesignSystem/KelvaraMarkPainter.h"
#include "app/DesignSystem/PlaceholderPainter.h"
#include "app/DesignSystem/PlaceholderPalettes.h"
#include "app/DesignSystem/ShadowPainter.h"
#include "app/DesignSystem/SurfacePainter.h"
#include "app/DesignSystem/TextPainter.h"
#include "app/DesignSystem/ThumbFramePainter.h"
#include "app/DesignSystem/Typography.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara {
namespace {

using testing::colorNear;
using testing::describe;

QImage canvas(int w, int h, QColor background = Qt::transparent) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  return image;
}

QColor at(const QImage& image, double x, double y) { return image.pixelColor(static_cast<int>(x), static_cast<int>(y)); }

std::vector<QColor> palette(std::size_t index) {
  std::vector<QColor> out;
  for (const ColorToken& c : placeholderPalettes()[index]) out.push_back(c.toQColor());
  return out;
}

TEST(KelvaraMarkPainter, DrawsFrameArrowAndDotOnTheDesignGrid) {
  for (int size : {64, 32, 128}) {
    SCOPED_TRACE(size);
    QImage image = canvas(size, size);
    {
      QPainter p(&image);
      KelvaraMarkPainter::paint(p, QRectF(0, 0, size, size));
    }
    const double u = size / 64.0;
    // The gold dot on the arrow's tip, drawn last.
    EXPECT_TRUE(colorNear(at(image, 56 * u, 32 * u), KelvaraMarkPainter::gold.toQColor(), 2))
        << describe(at(image, 56 * u, 32 * u));
    // The frame's stroke along its left edge: near mark teal.
    const QColor stroke = at(image, 8 * u, 32 * u);
    EXPECT_GT(stroke.alpha(), 150);  // a 2.4-unit line: at 32 px only 1.2 pixels wide
    EXPECT_GT(stroke.green(), stroke.red() + 80);
    // Inside the frame above the arrow: the 14 % teal fill only.
    const QColor inside = at(image, 12 * u, 16 * u);
    EXPECT_NEAR(inside.alphaF(), 0.14, 0.02);
    // The arrow is light near its base and deep near its tip.
    const QColor base = at(image, 18 * u, 32 * u);
    const QColor nearTip = at(image, 50 * u, 32 * u);
    EXPECT_GT(base.green(), nearTip.green() + 30) << describe(base) << " " << describe(nearTip);
    // Transparent outside every shape: beyond the tip and above the frame.
    EXPECT_EQ(at(image, 62 * u, 32 * u).alpha(), 0);
    EXPECT_EQ(at(image, 20 * u, 4 * u).alpha(), 0);
    EXPECT_EQ(at(image, 40 * u, 20 * u).alpha(), 0);  // above the arrow's upper edge, right of the frame
  }
}

TEST(PlaceholderPainter, SameSeedSamePixelsAndOnlyTheLowBitsCount) {
  auto render = [](std::int64_t seed, std::size_t paletteIndex) {
    QImage image = canvas(90, 160);
    QPainter p(&image);
    PlaceholderPainter::paint(p, QRectF(0, 0, 90, 160), palette(paletteIndex), seed);
    return image;
  };
  EXPECT_EQ(render(42, 3), render(42, 3));
  EXPECT_EQ(render(42, 3), render(42 + (1LL << 32), 3));
  EXPECT_NE(render(42, 3), render(43, 3));
  EXPECT_NE(render(42, 3), render(42, 4));
}

TEST(PlaceholderPainter, EmptyPaletteStillDrawsSkylineAndVignette) {
  QImage empty = canvas(160, 90);
  {
    QPainter p(&empty);
    PlaceholderPainter::paint(p, QRectF(0, 0, 160, 90), {}, 0);
  }
  // The base is transparent: the top centre (no bar, inside the vignette's clear middle) shows nothing.
  EXPECT_EQ(at(empty, 80, 20).alpha(), 0);
  // The ground band multiplied at 62 %: black 40 % · 0.62 ≈ 25 % coverage.
  // x 74 falls between bars for seed 0, and lies within the vignette's clear middle.
  EXPECT_NEAR(at(empty, 74, 80).alphaF(), 0.4 * 0.62, 0.02);
  // Near a corner the vignette adds its darkness.
  EXPECT_GT(at(empty, 158, 2).alphaF(), 0.15);

  QImage flat = canvas(160, 90);
  {
    QPainter p(&flat);
    PlaceholderPainter::paint(p, QRectF(0, 0, 160, 90), {DSColor::accent.toQColor()}, 0);
  }
  // One colour: a flat base under the glow (same colour, so the top row reads the same across).
  EXPECT_TRUE(colorNear(at(flat, 40, 2), at(flat, 120, 2), 3));
}

TEST(ShadowPainter, GlowIsVisibleAroundTheCasterAndGoneBeyondItsReach) {
  QImage image = canvas(200, 120);
  const QRectF button(50, 40, 100, 32);
  {
    QPainter p(&image);
    ShadowPainter::paintShadow(p, ContinuousCorners::roundedRect(button, 8), DSColor::accentGlow.toQColor(), 13,
                               QPointF(0, 2));
  }
  const double reach = ShadowPainter::reach(13, QPointF(0, 2));
  // Just below the button the glow is clearly there, and teal.
  const QColor below = at(image, 100, button.bottom() + 4);
  EXPECT_GT(below.alpha(), 25) << describe(below);
  EXPECT_GT(below.green(), below.red());
  // It fades with distance and has vanished by its reach.
  EXPECT_GT(at(image, 100, button.bottom() + 4).alpha(), at(image, 100, button.bottom() + 12).alpha());
  EXPECT_EQ(at(image, 100, button.bottom() + reach + 1).alpha(), 0);
  // Offset down: more glow below the button than above it.
  EXPECT_GT(at(image, 100, button.bottom() + 6).alpha(), at(image, 100, button.top() - 6).alpha());
}

TEST(SurfacePainter, CardGradientRunsTopToBottomAndItsEdgeIsLitFromAbove) {
  QImage image = canvas(120, 100, DSColor::bg1.toQColor());
  SurfaceStyle card;
  card.radius = 14;
  card.fill = {DSColor::bg2.toQColor(), DSColor::bg1.toQColor()};
  card.border = {ColorToken::white(0.10).toQColor(), ColorToken::white(0.02).toQColor()};
  card.borderWidth = 1;
  {
    QPainter p(&image);
    SurfacePainter::paint(p, QRectF(10, 10, 100, 80), card);
  }
  EXPECT_TRUE(colorNear(at(image, 60, 11.5), DSColor::bg2.toQColor(), 3)) << describe(at(image, 60, 11.5));
  EXPECT_TRUE(colorNear(at(image, 60, 88.5), DSColor::bg1.toQColor(), 3)) << describe(at(image, 60, 88.5));
  // Edge: white 10 % over bg2 at the top, white 2 % over bg1 at the bottom.
  const QColor top = at(image, 60, 10);
  const QColor bottom = at(image, 60, 89);
  EXPECT_NEAR(top.red(), 26 + (255 - 26) * 0.10, 3);
  EXPECT_NEAR(bottom.red(), 18 + (255 - 18) * 0.02, 3);
  // Without a shadow nothing lands outside the card.
  EXPECT_EQ(at(image, 60, 95), DSColor::bg1.toQColor());
  EXPECT_EQ(SurfacePainter::reach(card), 0);
}

TEST(ThumbFramePainter, LayersFollowWhatIsGiven) {
  auto render = [](const ThumbFrameContent& content) {
    QImage image = canvas(160, 90);
    QPainter p(&image);
    ThumbFramePainter::paint(p, QRectF(0, 0, 160, 90), content);
    return image;
  };
  ThumbFrameContent loading;
  loading.picture = ThumbFrameContent::Picture::none;
  loading.cornerRadius = 6;
  const QImage bare = render(loading);
  // While loading only the backing shows, clipped to the rounded corners.
  EXPECT_EQ(at(bare, 80, 45), DSColor::bg3.toQColor());
  EXPECT_EQ(at(bare, 80, 85), DSColor::bg3.toQColor());
  EXPECT_EQ(at(bare, 0, 0).alpha(), 0);

  // A label darkens the bottom (legibility gradient) but not the top half.
  ThumbFrameContent labelled = loading;
  labelled.label = QStringLiteral("IMPORTED");
  const QImage withLabel = render(labelled);
  EXPECT_LT(at(withLabel, 80, 85).red(), DSColor::bg3.red - 8);
  EXPECT_EQ(at(withLabel, 80, 40), DSColor::bg3.toQColor());

  // Progress 0.5 fills half of w − 12 from the leading end.
  ThumbFrameContent progress = loading;
  progress.progress = 0.5;
  const QImage withProgress = render(progress);
  EXPECT_TRUE(colorNear(at(withProgress, 10, 83), DSColor::accent.toQColor(), 4)) << describe(at(withProgress, 10, 83));
  EXPECT_TRUE(colorNear(at(withProgress, 76, 83), DSColor::accent.toQColor(), 4));  // the fill ends at 6 + 74 = 80
  EXPECT_FALSE(colorNear(at(withProgress, 84, 83), DSColor::accent.toQColor(), 30));
  EXPECT_FALSE(colorNear(at(withProgress, 150, 83), DSColor::accent.toQColor(), 30));
  ThumbFrameContent negative = loading;
  negative.progress = -1;
  EXPECT_FALSE(colorNear(at(render(negative), 10, 83), DSColor::accent.toQColor(), 30));

  // An image fills the tile (aspect fill) and covers the backing.
  ThumbFrameContent image = loading;
  image.picture = ThumbFrameContent::Picture::image;
  image.image = QImage(40, 40, QImage::Format_RGB32);
  image.image.fill(QColor(200, 30, 30));
  const QImage filled = render(image);
  EXPECT_EQ(at(filled, 2, 45), QColor(200, 30, 30));
  EXPECT_EQ(at(filled, 158, 45), QColor(200, 30, 30));
}

// The copy made on a worker is drawn only when it has the frame's device size; otherwise the
// full picture is scaled as before. The copy shows the centre of the picture, as the fill does.
TEST(ThumbFramePainter, AFittedCopyIsDrawnOnlyAtTheFramesDeviceSize) {
  QImage picture(300, 100, QImage::Format_RGB32);
  picture.fill(QColor(200, 30, 30));
  QPainter(&picture).fillRect(QRect(100, 0, 100, 100), QColor(30, 30, 200));  // the centre third
  const QImage fitted = ThumbFramePainter::fitImage(picture, QSizeF(80, 80), QSize(80, 80));
  ASSERT_EQ(fitted.size(), QSize(80, 80));
  EXPECT_TRUE(colorNear(fitted.pixelColor(2, 40), QColor(30, 30, 200), 8)) << describe(fitted.pixelColor(2, 40));
  EXPECT_TRUE(colorNear(fitted.pixelColor(77, 40), QColor(30, 30, 200), 8));
  EXPECT_TRUE(ThumbFramePainter::fitImage(picture, QSizeF(80, 80), QSize()).isNull());
  EXPECT_EQ(ThumbFramePainter::devicePixelSize(QSizeF(80, 45.5), 2), QSize(160, 91));

  ThumbFrameContent content;
  content.picture = ThumbFrameContent::Picture::image;
  content.image = picture;
  struct Case {
    const char* name;
    QSize fittedSize;
    double scale;
    QColor expected;
  };
  const Case cases[] = {
      {"matching copy", {80, 80}, 1, QColor(30, 200, 60)},
      {"copy of another size", {40, 40}, 1, QColor(30, 30, 200)},
      {"matching on a 2x device", {160, 160}, 2, QColor(30, 200, 60)},
      {"logical size on a 2x device", {80, 80}, 2, QColor(30, 30, 200)},
  };
  for (const Case& c : cases) {
    content.fitted = QImage(c.fittedSize, QImage::Format_RGB32);
    content.fitted.fill(QColor(30, 200, 60));
    QImage image = canvas(static_cast<int>(80 * c.scale), static_cast<int>(80 * c.scale));
    QPainter p(&image);
    p.scale(c.scale, c.scale);
    ThumbFramePainter::paint(p, QRectF(0, 0, 80, 80), content);
    p.end();
    EXPECT_TRUE(colorNear(image.pixelColor(image.width() / 2, image.height() / 2), c.expected, 8))
        << c.name << ": " << describe(image.pixelColor(image.width() / 2, image.height() / 2));
  }
}

TEST(TextPainter, ShadowsFallOutsideTheGlyphsAndTheCompositeShadowSpreadsFurther) {
  const TextBlock text{QStringLiteral("Tail"), Typography::uiFont(13.5, QFont::Bold), Qt::white, 0, Qt::AlignLeft, 0};
  const QSizeF size = text.size();
  auto render = [&](const std::vector<TextShadow>& shadows) {
    QImage image = canvas(120, 80);
    QPainter p(&image);
    text.paint(p, QPointF(30, 30), shadows);
    return image;
  };
  const QImage plain = render({});
  const QImage single = render({{QColor(0, 0, 0, 217), 4, QPointF(0, 2), false}});
  const QImage both = render({{QColor(0, 0, 0, 217), 4, QPointF(0, 2), false},
                              {QColor(0, 0, 0, 128), 14, QPointF(0, 0), true}});
  // "Tail" has no descenders: its ink ends on the baseline.
  const double baseline = 30 + QFontMetricsF(text.font).ascent();
  const double below = baseline + 3;
  EXPECT_EQ(at(plain, 36, below).alpha(), 0);
  EXPECT_GT(at(single, 36, below).alpha(), 10);
  const double far = baseline + 12;
  EXPECT_EQ(at(single, 36, far).alpha(), 0);
  EXPECT_GT(at(both, 36, far).alpha(), 0);
  (void)size;
  EXPECT_GE(TextBlock::reach({{Qt::black, 4, QPointF(0, 2), false}, {Qt::black, 14, QPointF(), true}}), 21 + 9);
}

TEST(DSSymbol, ADropShadowFallsBelowTheGlyphOutsideItsSquare) {
  DSSymbol symbol;
  symbol.setName(QStringLiteral("xmark"));
  symbol.setSize(13);
  symbol.setWidth(13);
  symbol.setHeight(13);
  symbol.setColor(Qt::white);
  const QImage plain = symbol.renderToImage();
  EXPECT_EQ(plain.size(), QSize(13, 13));

  symbol.setShadowColor(QColor(0, 0, 0, 128));
  symbol.setShadowRadius(2);
  symbol.setShadowOffsetY(1);
  const QImage shadowed = symbol.renderToImage();
  // The image grows by the shadow's reach on every side; the box sits inside it.
  const int bleed = (shadowed.width() - 13) / 2;
  ASSERT_GT(bleed, 0);
  EXPECT_EQ(shadowed.height(), 13 + 2 * bleed);
  // The lowest ink of the plain glyph; two pixels under it the shadowed one has shadow only.
  int inkX = -1, inkY = -1;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixelColor(x, y).alpha() > 128) inkX = x, inkY = y;
  ASSERT_GE(inkY, 0);
  ASSERT_LT(inkY + 2, 13);
  EXPECT_EQ(plain.pixelColor(inkX, inkY + 2).alpha(), 0);
  const QColor under = shadowed.pixelColor(bleed + inkX, bleed + inkY + 2);
  EXPECT_GT(under.alpha(), 0);
  EXPECT_LT(under.alpha(), 128);
  EXPECT_LT(under.red(), 40);
  // The glyph itself stays white over its shadow.
  const QColor centre = shadowed.pixelColor(bleed + 6, bleed + 6);
  EXPECT_GT(centre.red(), 200);
  EXPECT_EQ(centre.alpha(), 255);
}

}  // namespace
}  // namespace kelvara
