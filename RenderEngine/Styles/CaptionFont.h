#pragma once
// The caption faces per content language, so Chinese, Japanese and Korean captions get a face
// with their glyphs. Names are the PostScript names the styles use; Platform/Graphics'
// FontCatalog maps them to installed faces. Pure, thread-safe.

#include <string_view>

#include "SharedModels/ContentLanguage.h"

namespace kelvara::CaptionFont {

enum class Role { heavy, block, medium };

/// english: "Helvetica-Bold" for every role; chinese: "PingFangSC-Semibold" / "HiraginoSansGB-W6" /
/// "PingFangSC-Medium"; traditionalChinese: "PingFangTC-Semibold" / "PingFangTC-Semibold" /
/// "PingFangTC-Medium"; japanese: "HiraginoSans-W7" / "-W8" / "-W6"; korean:
/// "AppleSDGothicNeo-Bold" / "-Heavy" / "-Medium" (heavy / block / medium).
std::string_view fontName(Role role, ContentLanguage language);

/// The heavy face: the captions' and cards' face, and the fallback when a named font is missing.
std::string_view fontName(ContentLanguage language);

}  // namespace kelvara::CaptionFont
