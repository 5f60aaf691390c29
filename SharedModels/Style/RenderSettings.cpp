/*
 * Maps the style settings of a video to JSON and back. The two directions depend on each other:
 * what toJson leaves out, fromJson has to restore with the same default.
 */
#include "SharedModels/Style/RenderSettings.h"

#include "SharedModels/internal/FiniteNumber.h"

namespace kelvara {

namespace json = platform::json;

platform::Json RenderSettings::toJson() const {
  // schemaVersion is written as the value holds it, so settings read with version 3 are written
  // back with 3. Both scales are checked while the object is built, so a NaN or infinite one
  // throws before anything is returned.
  platform::Json j = {
      {"schemaVersion", schemaVersion},
      {"captionStyle", json::from(captionStyle)},
      {"taglineCardStyle", json::from(taglineCardStyle)},
      {"coldOpenEnabled", coldOpenEnabled},
      {"accentPalette", accentPalette.toJson()},
      {"captionFontScale", internal::finiteNumber(captionFontScale, "captionFontScale")},
      {"taglineCardFontScale", internal::finiteNumber(taglineCardFontScale, "taglineCardFontScale")},
  };
  json::setOptional(j, "watermarkText", watermarkText);
  // Paired with value_or(true) in fromJson: changing that default would switch captions off for
  // every document without the key.
  if (!captionsEnabled) j["captionsEnabled"] = false;
  return j;
}

RenderSettings RenderSettings::fromJson(const platform::Json& j) {
  json::requireObject(j, "RenderSettings");
  // The order is that of the struct, not of toJson: watermarkText comes before accentPalette. The
  // styles go through requireStylePreset because the generic reader would reject an unknown text.
  return {
      json::require<std::int64_t>(j, "schemaVersion"),
      requireStylePreset<CaptionStylePreset>(j, "captionStyle"),
      requireStylePreset<TaglineCardStylePreset>(j, "taglineCardStyle"),
      json::require<bool>(j, "coldOpenEnabled"),
      json::optional<std::string>(j, "watermarkText"),
      json::require<AccentPalette>(j, "accentPalette"),
      internal::requireFinite(j, "captionFontScale"),
      internal::optionalFinite(j, "taglineCardFontScale").value_or(1.0),
      json::optional<bool>(j, "captionsEnabled").value_or(true),
  };
}

}  // namespace kelvara
