/*
 * Turns font names, strings, times and sizes into the values overlay drawing and its cache keys
 * are built from. The functions keep no state of their own; only the font lookup reaches outside,
 * into the shared catalogue.
 */
#include "RenderEngine/Overlays/internal/OverlayText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "Platform/Graphics/FontCatalog.h"
#include "SharedModels/Text/CaptionText.h"

namespace kelvara::detail {

platform::graphics::FontFace resolveFont(std::string_view fontName, std::string_view fallbackFontName) {
  return platform::graphics::FontCatalog::shared().resolve(fontName, fallbackFontName);
}

platform::graphics::LineBreakMode lineBreakFor(std::string_view text) {
  return CaptionText::containsCJK(text) ? platform::graphics::LineBreakMode::byCharWrapping
                                        : platform::graphics::LineBreakMode::byWordWrapping;
}

std::string uppercased(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toUpper(icu::Locale::getRoot());
  std::string result;
  unicode.toUTF8String(result);
  return result;
}

double framesSince(platform::MediaTime t, platform::MediaTime start, int fps) { return (t - start).seconds() * fps; }

// The larger of one em and the face's pitch is used: two lines at 1.4 give 2.8 for a pitch of 0.9,
// but 4.06 for 1.45.
double lineBudgetPerSize(const platform::graphics::FontFace& face, double lines, double multiple) {
  return lines * multiple * std::max(1.0, face.lineHeightEm);
}

std::int64_t keyBits(double value) { return std::bit_cast<std::int64_t>(value); }

// Only the distance counts, so an upward shadow reaches as far: blur 4 with offset -3 gives 3 + 8
// + 2 = 13.
double shadowReach(double blur, double offsetY) { return std::abs(offsetY) + 2 * std::max(0.0, blur) + 2; }

}  // namespace kelvara::detail
