// The tagline card, the title card and the watermark, probed on rendered images (raster rows
// from the top).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/Graphics/FontCatalog.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Overlays/TaglineCardOverlay.h"
#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "RenderEngine/Overlays/WatermarkOverlay.h"
#include "RenderEngine/Styles/HexColor.h"
#include "RenderEngine/tests/OverlayScenes.h"
#include "RenderEngine/tests/OverlayTestSupport.h"

namespace kelvara::render_test {
namespace {

constexpr int W = kFrameWidth, H = kFrameHeight;
const platform::graphics::Size kFrame{W, H};
const Color kGold = cgColor("#FFD700");
const Color kBlue = cgColor("#2196F3");

TaglineCardOverlay::Fields coverCard(const std::string& text) {
  return {.text = text,
          .fontSize = 46,
          .fontName = "Helvetica-Bold",
          .fallbackFontName = "Helvetica-Bold",
          .textColor = Color::white(),
          .backgroundColor = cgColor("#0A0A0AF2"),
          .borderColor = std::nullopt,
          .borderWidth = 0,
          .cornerRadius = 22,
          .topMargin = 120};
}

TitleCardOverlay::Fields titleCard(const std::string& text, const char* font = "Helvetica-Bold", double scale = 1) {
  TitleCardOverlay::Fields fields;
  fields.text = text;
  fields.accentColor = kBlue;
  fields.fontName = font;
  fields.fallbackFontName = font;
  fields.fontScale = scale;
  return fields;
}

/// Pixels of the card's own fill: alpha 242 at the given grey.
std::optional<PixelBox> cardFill(const Canvas& image, int grey) {
  PixelBox box{W, H, -1, -1};
  for (int row = 0; row < H; ++row)
    for (int x = 0; x < W; ++x) {
      const Pixel p = image.pixel(x, row);
      if (p.alpha == 242 && std::abs(p.red - grey) <= 1 && std::abs(p.blue - grey) <= 1) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, row), box.bottom = std::max(box.bottom, row + 1);
      }
    }
  if (box.right < 0) return std::nullopt;
  return box;
}

int whiteRows(const Canvas& image, const PixelBox& within) {
  int rows = 0;
  for (int row = within.top; row < within.bottom; ++row)
    for (int x = within.left; x < within.right; ++x)
      if (image.pixel(x, row).alpha == 255 && image.pixel(x, row).red > 250) {
        ++rows;
        break;
      }
  return rows;
}

TEST(TaglineCard, SitsBelowTheTopMarginCentredWithItsText) {
  const TaglineCardOverlay card(coverCard("The hook line"));
  const Canvas image = card.render(seconds(3), kFrame);
  EXPECT_TRUE(identical(image, card.render(seconds(0), kFrame)));
  const auto fill = cardFill(image, 0x0A * 242 / 255);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->top, 120);
  EXPECT_NEAR(fill->centerX(), W / 2.0, 1);
  EXPECT_EQ(fill->height(), 46 + 48);  // one line of 1 em + 24 above and below
  EXPECT_GT(whiteRows(image, *fill), 25);
  // The text starts 32 in from the card's left edge (natural alignment).
  const auto text = inkBounds(image, 250, *fill);
  ASSERT_TRUE(text);
  EXPECT_NEAR(text->left - fill->left, 32, 4);
}

TEST(TaglineCard, LongTaglinesShrinkIntoTwoLinesWithinTheWidth) {
  const std::string threeLines = "A tagline that runs far too long for two lines of the card at its own size and has to shrink to fit";
  const auto fill = cardFill(TaglineCardOverlay(coverCard(threeLines)).render(seconds(0), kFrame), 0x0A * 242 / 255);
  ASSERT_TRUE(fill);
  EXPECT_LE(fill->width(), std::ceil(0.85 * W));
  const double size = (fill->height() - 48) / 2.0;
  EXPECT_LT(size, 46);
  EXPECT_GE(size, 0.6 * 46 - 0.5);

  const std::string chinese = "这是一条非常长的标语它需要两行以上才能放下所以卡片会把文字缩小到两行之内";
  auto fields = coverCard(chinese);
  fields.fontName = fields.fallbackFontName = "PingFangSC-Semibold";
  const auto cjk = cardFill(TaglineCardOverlay(fields).render(seconds(0), kFrame), 0x0A * 242 / 255);
  ASSERT_TRUE(cjk);
  const double cjkSize = (cjk->height() - 48) / (2 * 1.4);  // two lines of the CJK face's 1.4 em
  EXPECT_LT(cjkSize, 46);
  EXPECT_GE(cjkSize, 0.6 * 46 - 0.5);
  EXPECT_GT(cjk->width(), 0.8 * W);  // character wrapping fills the lines
}

TEST(TaglineCard, BorderLiesInsideTheCardEdge) {
  auto fields = coverCard("Outlined");
  fields.backgroundColor = cgColor("#0A0A0A59");
  fields.borderColor = kGold;
  fields.borderWidth = 3;
  fields.cornerRadius = 24;
  const Canvas image = TaglineCardOverlay(fields).render(seconds(0), kFrame);
  const auto card = inkBounds(image);
  ASSERT_TRUE(card);
  const int middle = (card->top + card->bottom) / 2;
  // The card's left edge may fall on half a pixel: the first whole pixels inside it are the border's.
  for (int x = card->left + 1; x < card->left + 3; ++x) EXPECT_TRUE(nearColor(image.pixel(x, middle), kGold)) << x;
  EXPECT_LT(image.pixel(card->left + 5, middle).alpha, 100);  // then the translucent fill
  for (int row = card->top; row < card->top + 3; ++row) EXPECT_TRUE(nearColor(image.pixel(W / 2, row), kGold)) << row;

  fields.borderWidth = 0;
  EXPECT_EQ(countPixels(TaglineCardOverlay(fields).render(seconds(0), kFrame), [](Pixel p) { return nearColor(p, kGold, 3); }), 0);

  // A border wider than twice the corner radius has square corners.
  fields.borderWidth = 30;
  fields.cornerRadius = 10;
  const Canvas square = TaglineCardOverlay(fields).render(seconds(0), kFrame);
  const auto squareCard = inkBounds(square);
  ASSERT_TRUE(squareCard);
  EXPECT_TRUE(nearColor(square.pixel(squareCard->left + 1, squareCard->top), kGold));
  fields.borderWidth = 3;
  EXPECT_EQ(TaglineCardOverlay(fields).render(seconds(0), kFrame).pixel(squareCard->left + 1, squareCard->top).alpha, 0);  // rounded
}

TEST(TitleCard, OneWordCardWithStripAndShadow) {
  const std::string word = "Hooked";
  const Canvas image = TitleCardOverlay(titleCard(word)).render(seconds(0), kFrame);
  // Width: 2 × 36 of padding + the word's width rounded up.
  using namespace platform::graphics;
  AttributedText text;
  text.text = word;
  text.font = FontCatalog::shared().resolve("Helvetica-Bold", "Helvetica-Bold");
  text.fontSize = 46;
  const double wordWidth = TextLayout(text, TextConstraints{918 - 72}).suggestedSize().width;
  const auto card = inkBounds(image, 240);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->width(), 72 + static_cast<int>(std::ceil(wordWidth)));
  EXPECT_NEAR(card->centerX(), W / 2.0, 1);
  EXPECT_EQ(card->top, 120);
  EXPECT_EQ(card->height(), 2 * 24 + static_cast<int>(std::ceil(46 * 1.15)));  // one line
  // The accent strip: the card's top 8 rows, in the accent colour, rounded by the card's corners.
  for (int row = card->top; row < card->top + 8; ++row) EXPECT_TRUE(nearColor(image.pixel(W / 2, row), kBlue)) << row;
  const Pixel belowStrip = image.pixel(W / 2, card->top + 9);
  EXPECT_EQ(belowStrip.red, 242);  // white at 242 / 255 (over its own shadow)
  EXPECT_EQ(belowStrip.blue, 242);
  EXPECT_LT(image.pixel(card->left, card->top).alpha, 128);
  // Near-black text inside, a soft shadow below (offset 8 down, blur 32) that is gone 100 rows on.
  EXPECT_GT(countPixels(image, [](Pixel p) { return p.alpha == 255 && p.red == 11 && p.green == 11; }, *card), 200);
  EXPECT_GT(image.pixel(W / 2, card->bottom + 10).alpha, 0);
  EXPECT_EQ(image.pixel(W / 2, card->bottom + 100).alpha, 0);
}

TEST(TitleCard, ScaleAndTwoLineTitlesInEveryScript) {
  const auto small = inkBounds(TitleCardOverlay(titleCard("Scaled")).render(seconds(0), kFrame), 240);
  const auto large = inkBounds(TitleCardOverlay(titleCard("Scaled", "Helvetica-Bold", 1.5)).render(seconds(0), kFrame), 240);
  ASSERT_TRUE(small && large);
  EXPECT_EQ(large->height(), 48 + static_cast<int>(std::ceil(69 * 1.15)));  // fitting starts at 46 × 1.5 = 69

  // A title that needs two lines keeps both, in Latin and in CJK faces (whose lines are 1.4 em).
  const struct {
    std::string text;
    const char* font;
    double linePitch;
  } cases[] = {{"The one mistake that cost us a whole year", "Helvetica-Bold", 1.15},
               {"让我们白白损失了整整一年时间的那一个小小错误", "PingFangSC-Semibold", 1.4 * 1.15},
               {"一年を無駄にしてしまった、たった一つの小さな間違い", "HiraginoSans-W7", 1.4 * 1.15}};
  for (const auto& c : cases) {
    const auto card = inkBounds(TitleCardOverlay(titleCard(c.text, c.font)).render(seconds(0), kFrame), 240);
    ASSERT_TRUE(card);
    // Two lines; the card is 48 + min(budget, ⌈th⌉) high, here the budget of two lines exactly,
    // so its last row is only partly covered.
    EXPECT_EQ(card->height(), static_cast<int>(std::floor(48 + 2 * 46 * c.linePitch))) << c.font;
    EXPECT_LE(card->width(), std::ceil(0.85 * W));
  }
}

TEST(Watermark, TwentyPixelsFromTheCornerAtItsOpacity) {
  const auto overlay = [](WatermarkOverlay::WatermarkPosition position, const std::string& text) {
    return WatermarkOverlay({.text = text, .fontSize = 24, .textColor = Color::white(0.2), .opacity = 0.6, .position = position});
  };
  using Position = WatermarkOverlay::WatermarkPosition;
  for (const std::string text : {"@me", "@a-much-longer-handle"}) {
    const Canvas right = overlay(Position::bottomRight, text).render(seconds(0), kFrame);
    const auto ink = inkBounds(right);
    ASSERT_TRUE(ink);
    EXPECT_LE(ink->right, W - 20) << text;
    EXPECT_GE(ink->right, W - 24) << text;
    EXPECT_GE(ink->bottomMargin(H), 20) << text;
    EXPECT_LE(ink->bottomMargin(H), 26) << text;
    int peak = 0;
    for (int row = ink->top; row < ink->bottom; ++row)
      for (int x = ink->left; x < ink->right; ++x) peak = std::max<int>(peak, right.pixel(x, row).alpha);
    EXPECT_NEAR(peak, 153, 1);  // white at 0.6, whatever the colour's own alpha

    const auto left = inkBounds(overlay(Position::bottomLeft, text).render(seconds(0), kFrame));
    ASSERT_TRUE(left);
    EXPECT_GE(left->left, 20);
    EXPECT_LE(left->left, 23);
  }
  EXPECT_FALSE(inkBounds(overlay(Position::bottomRight, "").render(seconds(0), kFrame)));
}

}  // namespace
}  // namespace kelvara::render_test
