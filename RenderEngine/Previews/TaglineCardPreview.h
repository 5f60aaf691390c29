#pragma once
// The tagline card style preview the clip editor shows: the card exactly as the card overlays
// draw it into a frame, with the clip's tagline or, for a style swatch, a sample title.
//
// render(): style none or a text of blanks only give no image (as in a render). The font is the language's heavy caption
// face (CaptionFont.h), as name and as fallback (the template's font name is not used).
// titleCardWhite draws a TitleCardOverlay with the text, accentHex, that font and fontScale and
// the overlay's default values; every other style a TaglineCardOverlay from
// CardTemplate::templateFor(style, accentHex): size = template size × fontScale, its colours,
// border, corner radius and top margin (its padding is not used). The image is the overlay's
// whole frame of `size` (width and height truncated to whole pixels) at time zero, transparent
// around the card. fontScale is used as given (the render service clamps its own).
//
// renderSample(): the language's sample title ("Your hook line", "你的标题文字", "你的標題文字",
// "見出しテキスト", "제목 텍스트") at font scale 1 in a 540 × 960 frame.
//
// Never throws: no image when the frame size is not positive and finite or drawing fails. Blocking
// (a few milliseconds) and safe on any thread, also several at once; callers run it off the UI
// thread.

#include <optional>
#include <string_view>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/Geometry.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara::TaglineCardPreview {

std::optional<platform::graphics::Canvas> render(std::string_view text, TaglineCardStylePreset style, std::string_view accentHex,
                                                 ContentLanguage language, double fontScale, platform::graphics::Size size);

std::optional<platform::graphics::Canvas> renderSample(TaglineCardStylePreset style, std::string_view accentHex,
                                                       ContentLanguage language);

/// The sample title of a language.
std::string_view sampleTitle(ContentLanguage language);

}  // namespace kelvara::TaglineCardPreview
