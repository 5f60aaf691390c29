/*
 * Converts a caption style record to and from JSON and hashes it; both directions insist that the
 * two numbers are finite.
 */
#include "SharedModels/Style/SubtitleStyle.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/internal/FiniteNumber.h"

namespace kelvara {

namespace json = platform::json;

platform::Json SubtitleStyle::toJson() const {
  // JSON has no form for NaN or infinity, so both numbers are checked before they enter the
  // object.
  return {{"fontSize", internal::finiteNumber(fontSize, "fontSize")},
          {"fontWeight", fontWeight},
          {"textColor", textColor},
          {"containerColor", containerColor},
          {"cornerRadius", internal::finiteNumber(cornerRadius, "cornerRadius")}};
}

SubtitleStyle SubtitleStyle::fromJson(const platform::Json& j) {
  json::requireObject(j, "SubtitleStyle");
  // Weight, text colour and container colour are neighbouring texts filled by position, so a
  // changed order would compile and mix them up.
  return {internal::requireFinite(j, "fontSize"), json::require<std::string>(j, "fontWeight"),
          json::require<std::string>(j, "textColor"), json::require<std::string>(j, "containerColor"),
          internal::requireFinite(j, "cornerRadius")};
}

}  // namespace kelvara

std::size_t std::hash<kelvara::SubtitleStyle>::operator()(const kelvara::SubtitleStyle& value) const noexcept {
  // Takes in the same five fields as the defaulted equality, and a new field must be added here as
  // well.
  kelvara::HashBuilder h;
  h.add(value.fontSize);
  h.add(value.fontWeight);
  h.add(value.textColor);
  h.add(value.containerColor);
  h.add(value.cornerRadius);
  return h.value();
}
