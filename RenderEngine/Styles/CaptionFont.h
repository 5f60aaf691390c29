#pragma once
// The caption faces per content language, so Chinese, Japanese and Korean captions get a face
// with their glyphs. Names are the PostScript names the styles use; Platform/Graphics'
// FontCatalog maps them to installed faces. Pure, thread-safe.

#include <string_view>

#include "SharedModels/ContentLanguage.h"

namespace kelvara::CaptionFont {

enum class Role { heavy, block, medium };

/// The PostScript name of the role's face for the language (English uses one bold face for
/// every role; each CJK language a face of its own regional glyph set).
std::string_view fontName(Role role, ContentLanguage language);

/// The heavy face: the captions' and cards' face, and the fallback when a named font is missing.
std::string_view fontName(ContentLanguage language);

}  // namespace kelvara::CaptionFont
