// The caption tile and tagline card previews, and the preview geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "RenderEngine/Previews/CaptionTilePreview.h"
#include "RenderEngine/Previews/OverlayLayout.h"
#include "RenderEngine/Previews/PreviewRenderer.h"
#include "RenderEngine/Previews/TaglineCardPreview.h"
#include "RenderEngine/Styles/CaptionFont.h"
#include "RenderEngine/Styles/HexColor.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "RenderEngine/tests/OverlayTestSupport.h"

namespace kelvara::render_test {
namespace {

using platform::graphics::Rect;
using platform::graphics::Size;

// The same hex value is passed as the accent to the tile calls below, so counting gold pixels
// counts highlighted ones.
const Color kGold = cgColor("#FFD700");
bool isGold(Pixel p) { return nearColor(p, kGold, 3); }

TextStyle style(CaptionStylePreset preset, ContentLanguage language = ContentLanguage::english) {
  return TextStyle::captionPreset(preset, language);
}

TEST(CaptionTilePreview, TileSizeIsTextPlusPaddingAndBleed) {
  // minimalBottom at font scale 1 on a 2× screen: 88-pixel text (one line of 1 em), padding 36
  // and 24, bleed ⌈88 × 0.13 + 16 + 6⌉ = 34.
  const auto tile = CaptionTilePreview::renderTile("Short", std::nullopt, style(CaptionStylePreset::minimalBottom),
                                                   ContentLanguage::english, 1, 2, "#FFD700");
  ASSERT_TRUE(tile);
  // Comes to 48 + 88 + 68 = 204 pixels.
  EXPECT_EQ(tile->height(), 2 * 24 + 88 + 2 * 34);
  const auto ink = inkBounds(*tile, 128);
  ASSERT_TRUE(ink);
  EXPECT_NEAR(ink->centerX(), tile->width() / 2.0, 2);

  // Too long for two lines: shrunk, never below 0.6 × 88, and then cut to two lines.
  std::string endless;
  // Twelve repeats of 20 characters make 240, far more than two lines hold even at the smallest
  // size.
  for (int i = 0; i < 12; ++i) endless += "and then it goes on ";
  const auto cut = CaptionTilePreview::renderTile(endless, std::nullopt, style(CaptionStylePreset::minimalBottom),
                                                  ContentLanguage::english, 1, 2, "#FFD700");
  ASSERT_TRUE(cut);
  const double size = 0.6 * 88;
  // At the floor size of 52.8 the two lines take ⌈105.6⌉ = 106 pixels and the bleed is ⌈28.864⌉ =
  // 29 a side, so the height is 48 + 106 + 58 = 212. The padding stays at 24, while the bleed
  // shrinks with the text.
  EXPECT_EQ(cut->height(), 2 * 24 + static_cast<int>(std::ceil(2 * size)) + 2 * static_cast<int>(std::ceil(size * 0.13 + 22)));
}

// The same sentence is drawn three times, with only the marked word or the preset changed, so the
// gold count shows what each of them does.
TEST(CaptionTilePreview, BoxesHighlightsAndModes) {
  const auto bold = CaptionTilePreview::renderTile("make it count", std::string("it"), style(CaptionStylePreset::boldWord),
                                                   ContentLanguage::english, 1, 2, "#FFD700");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->pixel(0, 0).alpha, 0);  // no box: only outlined, shadowed text on a transparent tile
  EXPECT_GT(countPixels(*bold, isGold), 200);

  // A highlight word that isn't in the sentence still gives a tile, just without gold.
  const auto missing = CaptionTilePreview::renderTile("make it count", std::string("never"), style(CaptionStylePreset::boldWord),
                                                      ContentLanguage::english, 1, 2, "#FFD700");
  ASSERT_TRUE(missing);
  EXPECT_EQ(countPixels(*missing, isGold), 0);

  const auto block = CaptionTilePreview::renderTile("make it count", std::string("it"), style(CaptionStylePreset::phraseBlock),
                                                    ContentLanguage::english, 1, 2, "#FFD700");
  ASSERT_TRUE(block);
  EXPECT_EQ(countPixels(*block, isGold), 0);  // plain mode marks nothing
  // The dark box fills the tile with corners of radius 10 × 2.
  EXPECT_TRUE(nearColor(block->pixel(block->width() / 2, 1), cgColor("#141414"), 1));
  // One pixel in from the edge is already box colour, so a boxed tile has no transparent bleed
  // around it.
  EXPECT_TRUE(nearColor(block->pixel(1, block->height() / 2), cgColor("#141414"), 1));
  // With a corner radius of 20 the arc is centred on (20, 20). The point (0, 0) is about 28 pixels
  // from there and so outside the box, while the centre itself must be filled.
  EXPECT_EQ(block->pixel(0, 0).alpha, 0);
  EXPECT_TRUE(nearColor(block->pixel(20, 20), cgColor("#141414"), 1));
}

// The two styles differ only in font name, one unknown and one the heavy face by its real name.
// Identical bytes show that the fallback picked that very face and changed nothing else.
TEST(CaptionTilePreview, MissingFontFallsBackToTheLanguagesHeavyFace) {
  TextStyle missing = style(CaptionStylePreset::boldWord, ContentLanguage::japanese);
  missing.fontName = "NoSuchFace-W9";
  TextStyle heavy = missing;
  heavy.fontName = std::string(CaptionFont::fontName(ContentLanguage::japanese));
  const auto a = CaptionTilePreview::renderTile("見出しテキスト", std::nullopt, missing, ContentLanguage::japanese, 1, 2, "#FFD700");
  const auto b = CaptionTilePreview::renderTile("見出しテキスト", std::nullopt, heavy, ContentLanguage::japanese, 1, 2, "#FFD700");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(identical(*a, *b));
}

// The last two numbers are the font scale and the screen scale: a NaN screen scale, an enormous
// font scale and a negative screen scale each give an empty result.
TEST(CaptionTilePreview, SizesThatCannotMakeATileGiveNone) {
  const TextStyle s = style(CaptionStylePreset::boldWord);
  EXPECT_FALSE(CaptionTilePreview::renderTile("x", std::nullopt, s, ContentLanguage::english, 1, NAN, "#FFD700"));
  EXPECT_FALSE(CaptionTilePreview::renderTile("x", std::nullopt, s, ContentLanguage::english, 1e6, 2, "#FFD700"));
  EXPECT_FALSE(CaptionTilePreview::renderTile("x", std::nullopt, s, ContentLanguage::english, 1, -1, "#FFD700"));
}

TEST(TaglineCardPreview, CardsExactlyAsTheOverlaysDrawThem) {
  EXPECT_FALSE(TaglineCardPreview::render("Hook", TaglineCardStylePreset::none, "#FFD700", ContentLanguage::english, 1, {1080, 1920}));
  // Text made only of spaces, tabs or newlines counts as empty. Two styles are tried because the
  // white title card and the other cards are drawn by different overlay classes.
  for (const char* blank : {"", "  ", "\n\t"}) {
    EXPECT_FALSE(TaglineCardPreview::render(blank, TaglineCardStylePreset::titleCardWhite, "#FFD700", ContentLanguage::english, 1, {1080, 1920}));
    EXPECT_FALSE(TaglineCardPreview::render(blank, TaglineCardStylePreset::glassOutlined, "#FFD700", ContentLanguage::english, 1, {1080, 1920}));
  }
  EXPECT_FALSE(TaglineCardPreview::render("Hook", TaglineCardStylePreset::titleCardWhite, "#FFD700", ContentLanguage::english, 1, {0, 0}));

  const auto preview = TaglineCardPreview::render("Hook", TaglineCardStylePreset::titleCardWhite, "#FFD700", ContentLanguage::chinese, 1.2,
                                                  {1080, 1920});
  ASSERT_TRUE(preview);
  // Builds by hand the overlay that the preview should have used, so the test pins the accent,
  // font and scale passed on to it.
  TitleCardOverlay::Fields fields;
  fields.text = "Hook";
  fields.accentColor = kGold;
  // The language chooses the face, not the text: "Hook" is Latin, yet the Chinese heavy face is
  // expected.
  fields.fontName = fields.fallbackFontName = "PingFangSC-Semibold";
  fields.fontScale = 1.2;
  EXPECT_TRUE(identical(*preview, TitleCardOverlay(fields).render(seconds(0), {1080, 1920})));

  const auto sticker = TaglineCardPreview::render("Hook", TaglineCardStylePreset::stickerBouncy, "#2196F3", ContentLanguage::english, 1,
                                                  {1080, 1920});
  ASSERT_TRUE(sticker);
  const auto card = inkBounds(*sticker, 250);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->top, 120);
  // A point just below the top edge and 30 pixels in from the side, to sample the card's fill and
  // not its corner or text.
  EXPECT_TRUE(nearColor(sticker->pixel(card->left + 30, card->top + 4), cgColor("#2196F3")));
  // White text on this blue (its contrast colour).
  EXPECT_GT(countPixels(*sticker, [](Pixel p) { return p.alpha == 255 && p.red > 250 && p.blue > 250; }, *card), 100);
}

// The sample is compared with a normal render of the Japanese title at 540 × 960, which also
// covers that language's sample title; the others are checked by string.
TEST(TaglineCardPreview, SamplesInEveryLanguage) {
  const auto sample = TaglineCardPreview::renderSample(TaglineCardStylePreset::coverCardTopSafe, "#FFD700", ContentLanguage::japanese);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->width(), 540);
  EXPECT_EQ(sample->height(), 960);
  const auto expected = TaglineCardPreview::render("見出しテキスト", TaglineCardStylePreset::coverCardTopSafe, "#FFD700",
                                                   ContentLanguage::japanese, 1, {540, 960});
  ASSERT_TRUE(expected);
  EXPECT_TRUE(identical(*sample, *expected));
  EXPECT_EQ(TaglineCardPreview::sampleTitle(ContentLanguage::english), "Your hook line");
  EXPECT_EQ(TaglineCardPreview::sampleTitle(ContentLanguage::chinese), "你的标题文字");
  EXPECT_EQ(TaglineCardPreview::sampleTitle(ContentLanguage::traditionalChinese), "你的標題文字");
  EXPECT_EQ(TaglineCardPreview::sampleTitle(ContentLanguage::korean), "제목 텍스트");
  EXPECT_FALSE(TaglineCardPreview::renderSample(TaglineCardStylePreset::none, "#FFD700", ContentLanguage::english));
}

// Export rectangles measure y from the bottom and preview rectangles from the top, so mapping
// scales and flips.
TEST(OverlayLayout, MapsBetweenExportAndPreview) {
  const OverlayLayout layout{{1080, 1920}, {270, 480}, 2};
  // The scale is 270 / 1080 = 1/4. The caption's export rectangle is 54, 100, 972 × 200, so its
  // top edge lies 1920 − 300 = 1620 below the frame's top, which gives y = 405.
  EXPECT_EQ(layout.previewRect(layout.captionRect()), (Rect{13.5, 405, 243, 50}));
  EXPECT_EQ(layout.taglineRect(), (Rect{40, 1720, 1000, 80}));
  EXPECT_EQ(layout.watermarkRect(), (Rect{880, 20, 180, 30}));
  // Exact equality works because a factor of 1/4 loses nothing in binary floating point; another
  // preview size might need a tolerance.
  for (const Rect r : {layout.taglineRect(), layout.captionRect(), layout.watermarkRect(), Rect{1, 2, 3, 4}})
    EXPECT_EQ(layout.exportRect(layout.previewRect(r)), r);
  // Negative sizes count by their absolute value.
  EXPECT_EQ(layout.previewRect(Rect{54, 100, -972, -200}), layout.previewRect(layout.captionRect()));
  // The scale factor does not change the mapping.
  const OverlayLayout retina{{1080, 1920}, {270, 480}, 3};
  EXPECT_EQ(retina.previewRect(retina.captionRect()), layout.previewRect(layout.captionRect()));

  // Given just a preview size, the renderer fills in a 1080 × 1920 export and a scale factor of 2.
  const PreviewRenderer renderer(Size{270, 480});
  EXPECT_EQ(renderer.overlayLayout.exportSize, (Size{1080, 1920}));
  EXPECT_EQ(renderer.overlayLayout.scaleFactor, 2);
  EXPECT_EQ(renderer.captionPreviewRect(), (Rect{13.5, 405, 243, 50}));
  // The tagline's top edge is at 1720 + 80 = 1800 from the bottom, so 120 from the top and 30 in
  // the preview.
  EXPECT_EQ(renderer.taglinePreviewRect(), (Rect{10, 30, 250, 20}));
  // Likewise (1920 − 50) / 4 = 467.5; the half pixel is kept, not rounded.
  EXPECT_EQ(renderer.watermarkPreviewRect(), (Rect{220, 467.5, 45, 7.5}));
}

}  // namespace
}  // namespace kelvara::render_test
