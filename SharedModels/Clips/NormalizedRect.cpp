/*
 * Converts a face box to and from JSON and hashes it, refusing NaN and infinity in both
 * directions.
 */
#include "SharedModels/Clips/NormalizedRect.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/internal/FiniteNumber.h"

namespace kelvara {

using internal::finiteNumber;
using internal::requireFinite;

platform::Json NormalizedRect::toJson() const {
  return {{"x", finiteNumber(x, "x")},
          {"y", finiteNumber(y, "y")},
          {"width", finiteNumber(width, "width")},
          {"height", finiteNumber(height, "height")}};
}

NormalizedRect NormalizedRect::fromJson(const platform::Json& json) {
  platform::json::requireObject(json, "NormalizedRect");
  // Four doubles matched by position, so the order must stay that of the struct: x, y, width,
  // height.
  return {requireFinite(json, "x"), requireFinite(json, "y"), requireFinite(json, "width"),
          requireFinite(json, "height")};
}

}  // namespace kelvara

// Equality treats 0 and -0 as the same, so the hash contract needs both zeros to contribute alike.
std::size_t std::hash<kelvara::NormalizedRect>::operator()(const kelvara::NormalizedRect& value) const noexcept {
  kelvara::HashBuilder h;
  h.add(value.x);
  h.add(value.y);
  h.add(value.width);
  h.add(value.height);
  return h.value();
}
