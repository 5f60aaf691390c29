// The look of a run between its two forms: the options a render is given and the settings
// "render_settings.json" stores.

#include <gtest/gtest.h>

#include "PipelineKit/RenderProviding.h"
#include "Platform/Json/Json.h"

namespace kelvara {
namespace {

// Every field differs from its default and from every other field of its type, so a field
// dropped or crossed with another shows.
RenderSettings unusualLook() {
  RenderSettings s;
  s.captionStyle = CaptionStylePreset::karaokePerWord;
  s.taglineCardStyle = TaglineCardStylePreset::glassOutlined;
  s.coldOpenEnabled = true;
  s.watermarkText = "@studio";
  s.accentPalette = AccentPalette::coral();
  s.captionFontScale = 1.3;
  s.taglineCardFontScale = 0.8;
  return s;
}

TEST(RenderOptionsLook, OptionsFromSettingsCarryEveryFieldAndTheOneOutputFormat) {
  const RenderOptions o = RenderOptions::from(unusualLook());
  EXPECT_EQ(o, (RenderOptions{1080, 1920, 30, CaptionStylePreset::karaokePerWord, TaglineCardStylePreset::glassOutlined,
                              "@studio", AccentPalette::coral(), true, 1.3, 0.8}));
  EXPECT_EQ(o.settings().toJson(), unusualLook().toJson()) << "and back again";

  RenderOptions wide = o;
  wide.outputWidth = 720;
  wide.fps = 60;
  EXPECT_EQ(wide.settings().toJson(), o.settings().toJson()) << "size and frame rate are not recorded";
  RenderSettings old = unusualLook();
  old.schemaVersion = 1;
  EXPECT_EQ(RenderOptions::from(old).settings().schemaVersion, RenderSettings::currentSchemaVersion);
}

TEST(RenderOptionsLook, ANewRunHasTheStoredDefaultsWithColdOpensOn) {
  const RenderOptions o = RenderOptions::forNewRun();
  EXPECT_EQ(o, (RenderOptions{1080, 1920, 30, CaptionStylePreset::boldWord, TaglineCardStylePreset::titleCardWhite,
                              std::nullopt, AccentPalette::gold(), true, 1.0, 1.0}));
}

}  // namespace
}  // namespace kelvara
