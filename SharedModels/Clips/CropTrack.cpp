/*
 * Translates a crop track, its keyframes and its fallback ranges to and from JSON and hashes each
 * of the three. Conversion is nested: the track passes its two lists to the JSON layer, whose
 * elements have the converters defined here. Nothing here compares frames or centres with a range,
 * so values are carried as they stand.
 */
#include "SharedModels/Clips/CropTrack.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/internal/FiniteNumber.h"

namespace kelvara {

namespace json = platform::json;
using platform::Json;

// JSON has no spelling for NaN or infinity, so both doubles are checked on their way into the
// object.
Json CropKeyframe::toJson() const {
  return {{"frame", frame},
          {"centerX", internal::finiteNumber(centerX, "centerX")},
          {"confidence", internal::finiteNumber(confidence, "confidence")},
          {"type", json::from(type)}};
}

CropKeyframe CropKeyframe::fromJson(const Json& j) {
  json::requireObject(j, "CropKeyframe");
  // Filled by position: centerX and confidence are neighbouring doubles, so exchanging them would
  // compile and silently swap their meaning.
  return {json::require<std::int64_t>(j, "frame"), internal::requireFinite(j, "centerX"),
          internal::requireFinite(j, "confidence"), json::require<CropKeyframeType>(j, "type")};
}

// Both ends are integers, so no finiteness check is needed.
Json FallbackRange::toJson() const { return {{"start", start}, {"end", end}}; }

FallbackRange FallbackRange::fromJson(const Json& j) {
  json::requireObject(j, "FallbackRange");
  return {json::require<std::int64_t>(j, "start"), json::require<std::int64_t>(j, "end")};
}

Json CropTrack::toJson() const {
  return {{"version", version},
          {"sourceWidth", sourceWidth},
          {"sourceHeight", sourceHeight},
          {"sourceFPS", internal::finiteNumber(sourceFPS, "sourceFPS")},
          {"smoothingWindow", smoothingWindow},
          {"keyframes", json::from(keyframes)},
          {"fallbackRanges", json::from(fallbackRanges)}};
}

CropTrack CropTrack::fromJson(const Json& j) {
  json::requireObject(j, "CropTrack");
  // The order is that of the struct's members; several neighbours share the 64-bit integer type,
  // so the compiler would not notice a mix-up.
  return {json::require<std::int64_t>(j, "version"),
          json::require<std::int64_t>(j, "sourceWidth"),
          json::require<std::int64_t>(j, "sourceHeight"),
          internal::requireFinite(j, "sourceFPS"),
          json::require<std::int64_t>(j, "smoothingWindow"),
          json::require<std::vector<CropKeyframe>>(j, "keyframes"),
          json::require<std::vector<FallbackRange>>(j, "fallbackRanges")};
}

}  // namespace kelvara

std::size_t std::hash<kelvara::CropKeyframe>::operator()(const kelvara::CropKeyframe& value) const noexcept {
  kelvara::HashBuilder h;
  h.add(value.frame);
  h.add(value.centerX);
  h.add(value.confidence);
  h.add(value.type);
  return h.value();
}

std::size_t std::hash<kelvara::FallbackRange>::operator()(const kelvara::FallbackRange& value) const noexcept {
  kelvara::HashBuilder h;
  h.add(value.start);
  h.add(value.end);
  return h.value();
}

// Covers all seven members that operator== compares. Equality looks at both lists in order, so
// tracks holding the same keyframes in a different order count as different keys.
std::size_t std::hash<kelvara::CropTrack>::operator()(const kelvara::CropTrack& value) const noexcept {
  kelvara::HashBuilder h;
  h.add(value.version);
  h.add(value.sourceWidth);
  h.add(value.sourceHeight);
  h.add(value.sourceFPS);
  h.add(value.smoothingWindow);
  h.add(value.keyframes);
  h.add(value.fallbackRanges);
  return h.value();
}
