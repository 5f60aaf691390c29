#pragma once
// The caption style preview the clip editor shows: one caption line drawn as a small tile in a
// caption style, the way captions are burned into clips.
//
// renderTile(), with s = fontScale × scale (scale: device pixels per point of the screen):
// - the font is the style's, or the language's heavy caption face when that is not installed;
//   the text is upper-cased (root locale) when the style says so; it is centred and wraps by
//   character for Chinese, Japanese and Korean, by word otherwise, within 924 × scale pixels;
// - it is shrunk to fit maxLines lines of 1.4 × its size from max(style.fontSize × fontScale ×
//   scale, 1) (bisection, never below 0.6 of that; a line too long even then overflows);
// - the first literal occurrence of `highlight` is drawn in accentHex when the style's render
//   mode is not plain;
// - the tile is the text's size (w, h) plus 18 s of padding left and right, 12 s above and
//   below, and a bleed b = ⌈size × outline % / 100 + shadowBlur × s + |shadowOffsetY| × s⌉ on every
//   side; the style's box (when visible) fills the whole tile with corner radius
//   cornerRadius × s; outline and shadow as the caption overlay draws them, scaled by s.
// The style's bottomMargin is not used. Colours are hex texts (cgColor(fromHex:)).
//
// Returns no image when the tile's size is not finite and positive or too large to allocate, or
// when drawing fails; never throws. Pure apart from the font catalogue; any thread (the text
// layout is made and used on the calling thread).

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Graphics/Canvas.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara::CaptionTilePreview {

std::optional<platform::graphics::Canvas> renderTile(std::string_view text, const std::optional<std::string>& highlight,
                                                     const TextStyle& style, ContentLanguage language, double fontScale,
                                                     double scale, std::string_view accentHex);

}  // namespace kelvara::CaptionTilePreview
