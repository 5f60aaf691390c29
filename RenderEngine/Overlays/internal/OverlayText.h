#pragma once
// The drawing rules every overlay shares: font resolution, the wrapping test, upper-casing,
// frame counting in ramps, and the small geometry helpers.

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Graphics/AttributedText.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/FontFace.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Media/MediaTime.h"

namespace kelvara::detail {

/// The face of fontName when it is installed, else that of fallbackFontName (FontCatalog).
platform::graphics::FontFace resolveFont(std::string_view fontName, std::string_view fallbackFontName);

/// Character wrapping for text with Chinese, Japanese or Korean characters, word wrapping
/// otherwise (CaptionText::containsCJK).
platform::graphics::LineBreakMode lineBreakFor(std::string_view text);

/// Upper case by the root locale's rules (ICU), e.g. "ß" → "SS".
std::string uppercased(std::string_view text);

/// (t − start) × fps: fractional frames since start. Throws std::invalid_argument for an invalid time.
double framesSince(platform::MediaTime t, platform::MediaTime start, int fps);

/// Height per font size of `lines` lines at a line-height multiple, for the face: lines ×
/// multiple, times the face's line pitch where that is more than one em (the CJK faces), so a
/// budget of "two lines" holds two lines of any face.
double lineBudgetPerSize(const platform::graphics::FontFace& face, double lines, double multiple);

/// A font size text can be laid out at: positive, and no larger than the largest image side.
inline bool isDrawableFontSize(double size) { return size > 0 && size <= 32767; }

/// A colour drawn at all: alpha above 0.001.
inline bool isVisible(const platform::graphics::Color& c) { return c.alpha > 0.001; }

/// The bits of a double, for cache keys.
std::int64_t keyBits(double value);

/// How far a drop shadow can leave ink beyond its shape: offset and blur, generously.
double shadowReach(double blur, double offsetY);

inline platform::graphics::Rect inflated(const platform::graphics::Rect& r, double d) { return r.insetBy(-d); }

}  // namespace kelvara::detail
