#pragma once
// A caption style record with a JSON form. Kept for format completeness: nothing in the
// application creates or reads one, and no preset values exist.

#include <cstddef>
#include <functional>
#include <string>

#include "Platform/Json/Json.h"

namespace kelvara {

struct SubtitleStyle {
  double fontSize = 0;  ///< points
  std::string fontWeight;
  std::string textColor;
  std::string containerColor;
  double cornerRadius = 0;  ///< points

  /// Keys equal to the field names. Throws JsonError when a number is not finite.
  platform::Json toJson() const;
  /// All five keys required; unknown keys ignored. Throws JsonError.
  static SubtitleStyle fromJson(const platform::Json& json);

  bool operator==(const SubtitleStyle&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::SubtitleStyle> {
  std::size_t operator()(const kelvara::SubtitleStyle& value) const noexcept;
};
