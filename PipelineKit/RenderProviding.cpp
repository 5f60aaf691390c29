/*
 * Converts between the render options of a run and the settings recorded for it, field by field,
 * so a new look field must be added to both from() and settings().
 */
#include "PipelineKit/RenderProviding.h"

namespace kelvara {

RenderOptions RenderOptions::from(const RenderSettings& settings) {
  RenderOptions o;
  // Settings carry no size or rate, so a round trip resets them: options with fps 60 come back
  // with 30.
  o.outputWidth = 1080;
  o.outputHeight = 1920;
  o.fps = 30;
  o.captionStyle = settings.captionStyle;
  o.taglineCardStyle = settings.taglineCardStyle;
  o.watermarkText = settings.watermarkText;
  o.accentPalette = settings.accentPalette;
  o.coldOpenEnabled = settings.coldOpenEnabled;
  o.captionFontScale = settings.captionFontScale;
  o.taglineFontScale = settings.taglineCardFontScale;
  o.captionsEnabled = settings.captionsEnabled;
  return o;
}

RenderOptions RenderOptions::forNewRun() {
  RenderSettings look;
  // Set explicitly so that new runs have it on whatever the RenderSettings default is.
  look.coldOpenEnabled = true;
  return from(look);
}

RenderSettings RenderOptions::settings() const {
  RenderSettings s;
  s.schemaVersion = RenderSettings::currentSchemaVersion;
  s.captionStyle = captionStyle;
  s.taglineCardStyle = taglineCardStyle;
  s.coldOpenEnabled = coldOpenEnabled;
  s.watermarkText = watermarkText;
  s.accentPalette = accentPalette;
  s.captionFontScale = captionFontScale;
  s.taglineCardFontScale = taglineFontScale;
  s.captionsEnabled = captionsEnabled;
  return s;
}

}  // namespace kelvara
