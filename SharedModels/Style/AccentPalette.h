#pragma once
// Three overlay colours, each "#RRGGBB". The texts are stored as given; the render engine parses
// them. Plain value; safe to copy between threads.

#include <cstddef>
#include <functional>
#include <string>

#include "Platform/Json/Json.h"

namespace kelvara {

struct AccentPalette {
  std::string primary;     ///< the accent colour
  std::string background;  ///< the background colour
  std::string text;        ///< the text colour

  /// The built-in palettes. gold is the one the application uses for every run.
  static const AccentPalette& gold();
  static const AccentPalette& blue();
  static const AccentPalette& coral();
  static const AccentPalette& green();

  /// Keys "primary", "background", "text".
  platform::Json toJson() const;
  /// All three keys required as texts; unknown keys ignored. Throws JsonError.
  static AccentPalette fromJson(const platform::Json& json);

  /// Texts compared byte for byte.
  bool operator==(const AccentPalette&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::AccentPalette> {
  std::size_t operator()(const kelvara::AccentPalette& value) const noexcept;
};
