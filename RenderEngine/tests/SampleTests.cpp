// Writes sample frames for a person to look at when KELVARA_RENDER_SAMPLES_DIR is set (skipped
// otherwise): every caption style in every language over a stand-in video frame with its card
// and a watermark, the cold open's frames, and the style previews.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Graphics/ImageFiles.h"
#include "RenderEngine/Previews/CaptionTilePreview.h"
#include "RenderEngine/Previews/TaglineCardPreview.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "RenderEngine/tests/OverlayScenes.h"
#include "RenderEngine/tests/OverlayTestSupport.h"
#include "SharedModels/Style/AccentPalette.h"
#include "SharedModels/Text/CaptionText.h"

namespace kelvara::render_test {
namespace {

using platform::graphics::writePng;

// The two caption loops use this list, so an added language needs texts in sampleTexts() and adds
// four caption images, four tiles and five card samples. The cold open test names its two
// languages itself.
constexpr ContentLanguage kLanguages[] = {ContentLanguage::english, ContentLanguage::chinese, ContentLanguage::traditionalChinese,
                                          ContentLanguage::japanese, ContentLanguage::korean};
constexpr CaptionStylePreset kCaptionStyles[] = {CaptionStylePreset::boldWord, CaptionStylePreset::karaokePerWord,
                                                 CaptionStylePreset::minimalBottom, CaptionStylePreset::phraseBlock};
// Five entries, matching the literal 5 in index % 5 below. With fewer the index would run past the
// end; with more the extra styles would not appear in the caption images.
constexpr TaglineCardStylePreset kCardStyles[] = {TaglineCardStylePreset::titleCardWhite, TaglineCardStylePreset::coverCardTopSafe,
                                                  TaglineCardStylePreset::titleBarSlim, TaglineCardStylePreset::stickerBouncy,
                                                  TaglineCardStylePreset::glassOutlined};

// Writes 5 × 4 = 20 images. The index runs on across languages instead of restarting, and since 4
// and 5 share no factor, the 20 images show each pairing of caption style and card style exactly
// once.
TEST(RenderSamples, CaptionsCardsAndWatermarkInEveryStyleAndLanguage) {
  const auto dir = samplesDir();
  // GTEST_SKIP returns from the test, so *dir below is read only when a folder was given.
  if (!dir) GTEST_SKIP() << "set KELVARA_RENDER_SAMPLES_DIR to write samples";
  int index = 0;
  for (const ContentLanguage language : kLanguages) {
    const SampleTexts texts = sampleTexts(language);
    for (const CaptionStylePreset preset : kCaptionStyles) {
      // For example, index 4 (Chinese, boldWord) takes glassOutlined and index 5 (Chinese,
      // karaokePerWord) wraps round to titleCardWhite.
      const TaglineCardStylePreset cardStyle = kCardStyles[index % 5];
      ++index;
      const auto caption = captionOverlay(preset, language, texts.caption, 10, 13);
      const auto card = cardOverlay(cardStyle, language, texts.tagline);
      const auto mark = watermarkOverlay("@kelvara");
      // A new background for each image, because composite() draws into the canvas it is given and
      // the previous card and caption would still show.
      Canvas frame = backgroundFrame();
      const auto t = seconds(11.2);  // a word in the middle is being spoken
      // Order matters where overlays meet: the caption is drawn over the card, and the watermark
      // over both.
      card->composite(t, frame);
      caption->composite(t, frame);
      mark->composite(t, frame);
      writePng(frame, *dir / (std::string(toRaw(language)) + "-" + std::string(toRaw(preset)) + "-" + std::string(toRaw(cardStyle)) + ".png"));
    }
  }
}

// Builds the overlays once per language and draws the same objects at three frame times, in list
// order.
TEST(RenderSamples, ColdOpenFrames) {
  const auto dir = samplesDir();
  if (!dir) GTEST_SKIP() << "set KELVARA_RENDER_SAMPLES_DIR to write samples";
  for (const ContentLanguage language : {ContentLanguage::english, ContentLanguage::japanese}) {
    // At 30 frames a second 2.5 s is frame 75, the last one sampled below.
    const auto overlays = coldOpenOverlays(language, sampleTexts(language).tagline, 2.5);
    for (const int n : {4, 30, 75}) {  // bars sliding in, the cold open, the cut with the flash
      Canvas frame = backgroundFrame();
      for (const auto& o : overlays) o->composite(frameTime(n), frame);
      writePng(frame, *dir / ("coldopen-" + std::string(toRaw(language)) + "-frame" + std::to_string(n) + ".png"));
    }
  }
}

// Writes 20 caption tiles and 25 card samples. A preview that comes back empty ends the whole
// test, so files after it are not written.
TEST(RenderSamples, StylePreviews) {
  const auto dir = samplesDir();
  if (!dir) GTEST_SKIP() << "set KELVARA_RENDER_SAMPLES_DIR to write samples";
  for (const ContentLanguage language : kLanguages) {
    const SampleTexts texts = sampleTexts(language);
    for (const CaptionStylePreset preset : kCaptionStyles) {
      const TextStyle style = TextStyle::captionPreset(preset, language);
      const auto words = CaptionText::wordUnits(texts.caption);
      // The third word unit is the highlighted one. at(2) throws when a sample caption has fewer
      // than three units, which fails the test instead of reading past the end.
      const auto tile = CaptionTilePreview::renderTile(texts.caption, words.at(2).text, style, language, 1, 2, "#FFD700");
      ASSERT_TRUE(tile);
      writePng(*tile, *dir / ("tile-" + std::string(toRaw(language)) + "-" + std::string(toRaw(preset)) + ".png"));
    }
    for (const TaglineCardStylePreset cardStyle : kCardStyles) {
      const auto sample = TaglineCardPreview::renderSample(cardStyle, "#2196F3", language);
      ASSERT_TRUE(sample);
      writePng(*sample, *dir / ("card-" + std::string(toRaw(language)) + "-" + std::string(toRaw(cardStyle)) + ".png"));
    }
  }
}

}  // namespace
}  // namespace kelvara::render_test
