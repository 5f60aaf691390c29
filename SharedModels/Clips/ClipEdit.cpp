/*
 * Carries a clip edit to JSON, back again and into a hash value. Writing puts the four plain
 * fields in first and then adds the optional ones; reading fills the struct in declaration order,
 * with preset styles and font scales going through readers of their own.
 */
#include "SharedModels/Clips/ClipEdit.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/internal/FiniteNumber.h"

namespace kelvara {

namespace json = platform::json;

platform::Json ClipEdit::toJson() const {
  platform::Json j = {
      {"taglineIndex", taglineIndex},
      {"captionsEnabled", captionsEnabled},
      {"taglineEnabled", taglineEnabled},
      {"introEnabled", introEnabled},
  };
  json::setOptional(j, "taglineText", taglineText);
  json::setOptional(j, "taglineStyle", taglineStyle);
  // A NaN or infinite scale throws here, before the object is returned, so the caller never holds
  // a partly filled edit.
  json::setOptional(j, "taglineFontScale", internal::finiteNumber(taglineFontScale, "taglineFontScale"));
  json::setOptional(j, "captionStyle", captionStyle);
  json::setOptional(j, "captionFontScale", internal::finiteNumber(captionFontScale, "captionFontScale"));
  json::setOptional(j, "captionTextOverrides", captionTextOverrides);
  return j;
}

ClipEdit ClipEdit::fromJson(const platform::Json& j) {
  json::requireObject(j, "ClipEdit");
  // Values are matched to fields by position, so this list must follow the declaration order in
  // the struct; swapping two of the bool entries would still compile and exchange their flags.
  return {
      json::require<std::int64_t>(j, "taglineIndex"),
      json::optional<std::string>(j, "taglineText"),
      json::require<bool>(j, "captionsEnabled"),
      json::require<bool>(j, "taglineEnabled"),
      json::require<bool>(j, "introEnabled"),
      optionalStylePreset<TaglineCardStylePreset>(j, "taglineStyle"),
      internal::optionalFinite(j, "taglineFontScale"),
      optionalStylePreset<CaptionStylePreset>(j, "captionStyle"),
      internal::optionalFinite(j, "captionFontScale"),
      json::optional<std::vector<std::string>>(j, "captionTextOverrides"),
  };
}

}  // namespace kelvara

// Mixes in the same ten fields that the defaulted operator== compares; hashing something that
// equality ignores would let equal edits hash differently.
std::size_t std::hash<kelvara::ClipEdit>::operator()(const kelvara::ClipEdit& value) const noexcept {
  kelvara::HashBuilder h;
  h.add(value.taglineIndex);
  h.add(value.taglineText);
  h.add(value.captionsEnabled);
  h.add(value.taglineEnabled);
  h.add(value.introEnabled);
  h.add(value.taglineStyle);
  h.add(value.taglineFontScale);
  h.add(value.captionStyle);
  h.add(value.captionFontScale);
  h.add(value.captionTextOverrides);
  return h.value();
}
