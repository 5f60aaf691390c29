// The caption overlay: where its box sits, how it shrinks and wraps, which words it marks and
// when, the pop-in, outline and shadow rules, probed on rendered images (raster rows from the top).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RenderEngine/Overlays/SubtitleOverlay.h"
#include "RenderEngine/Styles/HexColor.h"
#include "RenderEngine/tests/OverlayScenes.h"
#include "RenderEngine/tests/OverlayTestSupport.h"

namespace kelvara::render_test {
namespace {

constexpr int W = kFrameWidth, H = kFrameHeight;
const platform::graphics::Size kFrame{W, H};
const Color kGold = cgColor("#FFD700");
const Color kBoxGrey = cgColor("#141414");

bool isGold(Pixel p) { return nearColor(p, kGold, 3); }
bool isBoxGrey(Pixel p) { return nearColor(p, kBoxGrey, 1); }
bool isWhite(Pixel p) { return p.alpha == 255 && p.red >= 250 && p.green >= 250 && p.blue >= 250; }

SubtitleOverlay::Fields phraseBlock(const std::string& text, ContentLanguage language = ContentLanguage::english) {
  return captionFields(CaptionStylePreset::phraseBlock, language, text, 10, 13);
}

/// The caption's opaque box (phraseBlock): the bounds of its grey pixels.
std::optional<PixelBox> greyBox(const Canvas& image) {
  PixelBox box{W, H, -1, -1};
  for (int row = 0; row < H; ++row)
    for (int x = 0; x < W; ++x)
      if (isBoxGrey(image.pixel(x, row))) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, row);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, row + 1);
      }
  if (box.right < 0) return std::nullopt;
  return box;
}

/// Horizontal extent of the white glyph pixels in rows [top, bottom).
std::optional<PixelBox> whiteInk(const Canvas& image, int top, int bottom) {
  PixelBox box{W, top, -1, bottom};
  for (int row = top; row < bottom; ++row)
    for (int x = 0; x < W; ++x)
      if (isWhite(image.pixel(x, row))) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
      }
  if (box.right < 0) return std::nullopt;
  return box;
}

TEST(SubtitleOverlay, BoxSitsAtTheBottomMarginCentred) {
  const SubtitleOverlay caption(phraseBlock("Short line"));
  const Canvas image = caption.render(seconds(11), kFrame);
  const auto box = greyBox(image);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->bottomMargin(H), 100);
  EXPECT_NEAR(box->centerX(), W / 2.0, 1);
  EXPECT_EQ(box->height(), 46 + 32);  // one line of the face's pitch (1 em) + 16 above and below
  EXPECT_GT(countPixels(image, isWhite, *box), 800);

  const SubtitleOverlay scaled(captionFields(CaptionStylePreset::phraseBlock, ContentLanguage::english, "Short line", 10, 13, 1.4));
  const auto bigger = greyBox(scaled.render(seconds(11), kFrame));
  ASSERT_TRUE(bigger);
  EXPECT_EQ(bigger->height(), static_cast<int>(std::ceil(46 * 1.4)) + 32);
  EXPECT_EQ(bigger->bottomMargin(H), 100);
}

TEST(SubtitleOverlay, ShrinksToMaxLinesButNotBelowSixTenths) {
  const std::string threeLines = "This caption line is much too long to fit in the two lines that the style allows at its nominal size, so it shrinks";
  const auto box = greyBox(SubtitleOverlay(phraseBlock(threeLines)).render(seconds(11), kFrame));
  ASSERT_TRUE(box);
  const double size = (box->height() - 32) / 2.0;  // two lines of one em each
  EXPECT_LT(size, 46);
  EXPECT_GE(size, 0.6 * 46);
  EXPECT_LE(box->width(), 0.9 * W);

  std::string endless;
  for (int i = 0; i < 12; ++i) endless += "and then it goes on ";
  const auto cut = greyBox(SubtitleOverlay(phraseBlock(endless)).render(seconds(11), kFrame));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->height(), static_cast<int>(std::ceil(2 * 0.6 * 46)) + 32);  // 0.6 × the size, cut to two lines
}

TEST(SubtitleOverlay, CjkWrapsBetweenCharactersLatinBetweenWords) {
  // A short word, a space, a long word: breaking between characters fills the first line;
  // breaking between words would leave it a third full.
  const std::string korean = "그때 저는 이 모든 계획이 처음부터 완전히 잘못되었다는 사실을 깨달았습니다";
  const std::string chinese = "那一刻我才意识到整个计划从一开始就错了而且错得非常离谱";
  for (const auto& [text, language] : {std::pair{korean, ContentLanguage::korean}, std::pair{chinese, ContentLanguage::chinese}}) {
    const Canvas image = SubtitleOverlay(phraseBlock(text, language)).render(seconds(11), kFrame);
    const auto box = greyBox(image);
    ASSERT_TRUE(box);
    const auto firstLine = whiteInk(image, box->top, box->top + box->height() / 2);
    ASSERT_TRUE(firstLine);
    EXPECT_GT(firstLine->width(), 0.9 * W - 48 - 2 * 46) << toRaw(language);  // within two characters of the limit
  }
  // The long last word does not fit the first line and moves, whole, to the second.
  const Canvas latin = SubtitleOverlay(phraseBlock("I told them about it and then incomprehensibilities")).render(seconds(11), kFrame);
  const auto box = greyBox(latin);
  ASSERT_TRUE(box);
  ASSERT_EQ(box->height(), 2 * 46 + 32);
  const auto firstLine = whiteInk(latin, box->top + 16, box->top + 16 + 46);
  const auto secondLine = whiteInk(latin, box->top + 16 + 46, box->bottom - 16);
  ASSERT_TRUE(firstLine && secondLine);
  EXPECT_LT(firstLine->width(), 0.75 * (0.9 * W - 48));
  EXPECT_GT(secondLine->width(), 400);
}

TEST(SubtitleOverlay, WordHighlightMarksTheWordBeingSpoken) {
  auto fields = captionFields(CaptionStylePreset::boldWord, ContentLanguage::english, "one two three four", 10, 14);
  fields.wordWindows = {{"one", 10, 11}, {"two", 11, 12}, {"three", 12, 13}, {"four", 13, 14}};
  const SubtitleOverlay caption(fields);
  EXPECT_EQ(caption.markedWords(10.5), (std::vector<std::size_t>{0}));
  EXPECT_EQ(caption.markedWords(11.0), (std::vector<std::size_t>{1}));  // lit from its start, not at its end
  EXPECT_EQ(caption.markedWords(14.0), (std::vector<std::size_t>{}));
  EXPECT_EQ(caption.markedWords(9.9), (std::vector<std::size_t>{}));

  const Canvas first = caption.render(seconds(10.5), kFrame);
  const Canvas third = caption.render(seconds(12.5), kFrame);
  const auto firstGold = inkBounds(first, 0);  // all ink
  ASSERT_TRUE(firstGold);
  auto goldBounds = [](const Canvas& image) {
    PixelBox box{W, H, -1, -1};
    for (int row = 0; row < H; ++row)
      for (int x = 0; x < W; ++x)
        if (isGold(image.pixel(x, row))) {
          box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
          box.top = std::min(box.top, row), box.bottom = std::max(box.bottom, row + 1);
        }
    return box;
  };
  const PixelBox one = goldBounds(first);
  const PixelBox three = goldBounds(third);
  ASSERT_GT(one.right, 0);
  ASSERT_GT(three.right, 0);
  EXPECT_GT(countPixels(first, isGold), 300);  // the glyphs' own pixels are in the accent colour
  EXPECT_LT(one.right, three.left);             // "one" lies left of "three"
  EXPECT_GT(three.width(), one.width());
  // Before the first word nothing is marked: the line is white.
  EXPECT_EQ(countPixels(caption.render(seconds(9.9), kFrame), isGold), 0);
  // The bottom of the caption's ink lies near its margin: the text box starts 16 above 110.
  EXPECT_NEAR(firstGold->bottomMargin(H), 110 + 16, 16);
}

TEST(SubtitleOverlay, KaraokeFillsTheLineWordByWordWithALead) {
  auto fields = captionFields(CaptionStylePreset::karaokePerWord, ContentLanguage::english, "one two three four", 10, 14);
  fields.wordWindows = {{"one", 10.03, 11}, {"two", 11, 12}, {"three", 12, 13}, {"four", 13, 14}};
  const SubtitleOverlay caption(fields);
  EXPECT_EQ(caption.markedWords(10.0), (std::vector<std::size_t>{0}));  // floored at the line's start, not 0.04 s before it
  EXPECT_EQ(caption.markedWords(10.92), (std::vector<std::size_t>{0}));
  EXPECT_EQ(caption.markedWords(10.935), (std::vector<std::size_t>{0, 1}));  // 0.07 s early
  EXPECT_EQ(caption.markedWords(13.95), (std::vector<std::size_t>{0, 1, 2, 3}));
  int previous = 0;
  for (const double s : {10.0, 11.5, 12.5, 13.5}) {
    const int gold = countPixels(caption.render(seconds(s), kFrame), isGold);
    EXPECT_GT(gold, previous) << s;
    previous = gold;
  }
}

TEST(SubtitleOverlay, WordWindowsAreMatchedInOrderAfterTheCursor) {
  auto fields = captionFields(CaptionStylePreset::boldWord, ContentLanguage::english, "the cat saw the dog", 10, 12);
  fields.wordWindows = {{"the", 10, 10.2}, {"bird", 10.2, 10.4}, {"cat", 10.4, 10.6}, {"The", 10.6, 10.7},
                        {"the", 10.7, 11}, {"dog", 11, 11.5}, {"dog", 11.5, 12}};
  const SubtitleOverlay caption(fields);
  using M = SubtitleOverlay::WordMatch;
  EXPECT_EQ(caption.wordMatches(), (std::vector<M>{{0, 0, 3}, {2, 4, 7}, {4, 12, 15}, {5, 16, 19}}));
  // Marking follows the matches: at 10.75 s the second "the" is lit, not the first.
  const Canvas image = caption.render(seconds(10.75), kFrame);
  const auto ink = inkBounds(image);
  ASSERT_TRUE(ink);
  int goldLeft = W;
  for (int row = ink->top; row < ink->bottom; ++row)
    for (int x = 0; x < W; ++x)
      if (isGold(image.pixel(x, row))) goldLeft = std::min(goldLeft, x);
  EXPECT_GT(goldLeft, ink->centerX());

  fields.renderMode = CaptionRenderMode::plain;
  EXPECT_TRUE(SubtitleOverlay(fields).wordMatches().empty());
  EXPECT_EQ(countPixels(SubtitleOverlay(fields).render(seconds(10.75), kFrame), isGold), 0);
}

TEST(SubtitleOverlay, PopInGrowsAndFadesInOverItsDuration) {
  const SubtitleOverlay caption(phraseBlock("Pop goes the caption"));
  EXPECT_EQ(caption.entranceProgress(10), 0);
  EXPECT_NEAR(caption.entranceProgress(10.1), 0.875, 1e-9);
  EXPECT_EQ(caption.entranceProgress(10.2), 1);
  EXPECT_FALSE(inkBounds(caption.render(seconds(10), kFrame)));  // alpha 0, scale 0.8: nothing shows

  const Canvas full = caption.render(seconds(11), kFrame);
  const auto fullBox = greyBox(full);
  ASSERT_TRUE(fullBox);
  EXPECT_TRUE(identical(caption.render(seconds(10.2), kFrame), full));

  const Canvas half = caption.render(seconds(10.1), kFrame);
  const auto halfBox = inkBounds(half, 200);  // the box at alpha 0.875
  ASSERT_TRUE(halfBox);
  EXPECT_NEAR(halfBox->width(), 0.975 * fullBox->width(), 2);
  EXPECT_NEAR(halfBox->centerX(), fullBox->centerX(), 1);
  const Pixel inside = half.pixel(halfBox->left + 12, (halfBox->top + halfBox->bottom) / 2);
  EXPECT_NEAR(inside.alpha, 0.875 * 255, 2);
}

TEST(SubtitleOverlay, EmptyTextDrawsOnlyAVisibleBox) {
  const auto box = greyBox(SubtitleOverlay(phraseBlock("")).render(seconds(11), kFrame));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->width(), 48);
  EXPECT_EQ(box->height(), 32);
  EXPECT_EQ(box->bottomMargin(H), 100);
  EXPECT_FALSE(inkBounds(captionOverlay(CaptionStylePreset::boldWord, ContentLanguage::english, "", 10, 13)->render(seconds(11), kFrame)));
}

TEST(SubtitleOverlay, UppercasesByTheRootLocale) {
  auto fields = captionFields(CaptionStylePreset::boldWord, ContentLanguage::english, "straße in istanbul", 10, 12);
  fields.uppercase = true;
  EXPECT_EQ(SubtitleOverlay(fields).displayText(), "STRASSE IN ISTANBUL");
  fields.uppercase = false;
  EXPECT_EQ(SubtitleOverlay(fields).displayText(), "straße in istanbul");
}

TEST(SubtitleOverlay, TheShadowIsCastOnceAndOnlyWhenVisible) {
  auto fields = captionFields(CaptionStylePreset::minimalBottom, ContentLanguage::english, "Shadows fall here", 10, 12);
  auto inkCount = [](const SubtitleOverlay::Fields& f) { return countPixels(SubtitleOverlay(f).render(seconds(11), kFrame), [](Pixel p) { return p.alpha > 0; }); };
  auto image = [](const SubtitleOverlay::Fields& f) { return SubtitleOverlay(f).render(seconds(11), kFrame); };

  const int withShadow = inkCount(fields);
  auto faint = fields;
  faint.shadowColor = Color::black(0.001);
  auto unblurred = fields;
  unblurred.shadowBlur = 0;
  EXPECT_LT(inkCount(faint), withShadow);
  EXPECT_TRUE(identical(image(faint), image(unblurred)));

  // Without an outline the fill casts the shadow.
  auto bare = fields;
  bare.outlineWidthPercent = 0;
  auto bareFaint = bare;
  bareFaint.shadowColor = Color::black(0.001);
  EXPECT_GT(inkCount(bare), inkCount(bareFaint));
  // The outline draws outside the glyphs: more ink than the fill alone.
  EXPECT_GT(inkCount(faint), inkCount(bareFaint));
}

}  // namespace
}  // namespace kelvara::render_test
