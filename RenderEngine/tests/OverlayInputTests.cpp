// Overlays take outside text and service-made numbers as they come: markup is drawn as the
// characters it is, and values that cannot be drawn leave the frame as it was, without a crash.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "RenderEngine/Overlays/ColdOpenCaptionOverlay.h"
#include "RenderEngine/Overlays/ContextLabelOverlay.h"
#include "RenderEngine/Overlays/FlashTransitionOverlay.h"
#include "RenderEngine/Overlays/LetterboxBarsOverlay.h"
#include "RenderEngine/Overlays/SubtitleOverlay.h"
#include "RenderEngine/Overlays/TaglineCardOverlay.h"
#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "RenderEngine/Overlays/VignetteOverlay.h"
#include "RenderEngine/Overlays/WatermarkOverlay.h"
#include "RenderEngine/tests/OverlayScenes.h"
#include "RenderEngine/tests/OverlayTestSupport.h"

namespace kelvara::render_test {
namespace {

const platform::graphics::Size kFrame{kFrameWidth, kFrameHeight};

// Both strings go through the same preset, language and time window, so any difference between the
// two boxes comes from the text alone. Read as markup, the tagged string would show just the word,
// large and red; the three checks look for its length, its size and its colour in turn.
TEST(OverlayInput, MarkupInCloudTextIsDrawnLiterally) {
  const std::string markup = "<span size='400000' foreground='red'>BIG</span>";
  const auto ink = inkBounds(captionOverlay(CaptionStylePreset::phraseBlock, ContentLanguage::english, markup, 0, 2)->render(seconds(1), kFrame));
  const auto plain = inkBounds(captionOverlay(CaptionStylePreset::phraseBlock, ContentLanguage::english, "BIG", 0, 2)->render(seconds(1), kFrame));
  // Stops here when either image has no ink, as the lines below dereference both boxes.
  ASSERT_TRUE(ink && plain);
  // The tagged string has 47 characters against 3, so a factor of 3 is a loose bound that still
  // holds if the long line wraps or is shrunk.
  EXPECT_GT(ink->width(), 3 * plain->width());  // every character of the tags is drawn
  // The bound is a factor and not equality because the longer string may take more than one line.
  EXPECT_LT(ink->height(), 3 * plain->height());  // and the size attribute did nothing
  EXPECT_EQ(countPixels(captionOverlay(CaptionStylePreset::phraseBlock, ContentLanguage::english, markup, 0, 2)->render(seconds(1), kFrame),
                        [](Pixel p) { return p.alpha == 255 && p.red > 200 && p.green < 60; }),
            0);
}

// Each case spoils one value or time window and composites the overlay onto a copy of one
// background. Byte equality then shows that nothing was drawn, not even a faint edge.
TEST(OverlayInput, ValuesThatCannotBeDrawnLeaveTheFrameUnchanged) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Finite on purpose: a check that only turns away NaN and infinity would let it through.
  constexpr double huge = 1e9;
  const platform::MediaTime invalid = platform::MediaTime::invalid();
  // Starts from complete caption fields and replaces just the size. The window of 0 to 2 s
  // contains the drawing time of 1 s, so an unchanged frame can't be put down to the caption being
  // off screen.
  auto caption = [](double size) {
    auto f = captionFields(CaptionStylePreset::boldWord, ContentLanguage::english, "word", 0, 2);
    f.fontSize = size;
    return std::make_shared<const SubtitleOverlay>(f);
  };
  auto card = [](double size) {
    TaglineCardOverlay::Fields f;
    f.text = "card";
    f.fontSize = size;
    f.fontName = f.fallbackFontName = "Helvetica-Bold";
    // A white card would stand out against the coloured background if it were drawn.
    f.backgroundColor = Color::white();
    return std::make_shared<const TaglineCardOverlay>(f);
  };
  auto title = [](double scale) {
    TitleCardOverlay::Fields f;
    f.text = "title";
    f.fontName = f.fallbackFontName = "Helvetica-Bold";
    f.fontScale = scale;
    return std::make_shared<const TitleCardOverlay>(f);
  };
  auto mark = [](double size) {
    WatermarkOverlay::Fields f;
    f.text = "@me";
    f.fontSize = size;
    f.textColor = Color::white();
    return std::make_shared<const WatermarkOverlay>(f);
  };
  // The names are printed when a check fails, since the loop goes on through the remaining cases.
  const std::vector<std::pair<const char*, OverlayPointer>> cases{
      {"caption size 0", caption(0)},          {"caption size NaN", caption(nan)},   {"caption size huge", caption(huge)},
      {"caption size negative", caption(-4)},  {"card size NaN", card(nan)},         {"card size huge", card(huge)},
      {"title scale 0", title(0)},              {"title scale huge", title(huge)},    {"watermark size huge", mark(huge)},
      {"flash fps 0", std::make_shared<const FlashTransitionOverlay>(FlashTransitionOverlay::Fields{seconds(1), 0})},
      {"bars fps 0", std::make_shared<const LetterboxBarsOverlay>(LetterboxBarsOverlay::Fields{seconds(0), seconds(2), 0})},
      {"vignette empty window", std::make_shared<const VignetteOverlay>(VignetteOverlay::Fields{seconds(1), seconds(1), 30})},
      {"label fps 0", std::make_shared<const ContextLabelOverlay>(ContextLabelOverlay::Fields{"x", Color::white(), seconds(0), seconds(2), 0,
                                                                                              "Helvetica-Bold", "Helvetica-Bold"})},
      {"bars invalid window", std::make_shared<const LetterboxBarsOverlay>(LetterboxBarsOverlay::Fields{invalid, invalid, 30})},
  };
  const Canvas background = backgroundFrame();
  for (const auto& [name, overlay] : cases) {
    EXPECT_TRUE(identical(composited(*overlay, seconds(1), background), background)) << name;
    // An invalid time is a second, separate fault for each overlay, and it too must leave every
    // byte alone.
    EXPECT_TRUE(identical(composited(*overlay, invalid, background), background)) << name << " at an invalid time";
  }
}

}  // namespace
}  // namespace kelvara::render_test
