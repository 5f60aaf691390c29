#pragma once
// What a TextLayout lays out: plain text with one font, a base colour, colour ranges, a
// content language and a paragraph style.
//
// The text is always taken literally (it is never parsed as markup: caption and tagline texts
// come from the cloud). It is UTF-8; invalid bytes are drawn as Pango's "invalid input" glyph
// and keep their byte positions. Upper-casing, if wanted, is the caller's (with ICU) before
// the text gets here.

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/FontFace.h"

namespace kelvara::platform::graphics {

enum class LineBreakMode {
  /// Break at word boundaries (UAX #14 line-break opportunities); a word longer than the line
  /// is broken between characters.
  byWordWrapping,
  /// Break between any two characters (grapheme clusters), as for Chinese, Japanese and Korean.
  byCharWrapping,
};

enum class TextAlignment {
  natural,  ///< left for left-to-right text, right for right-to-left text
  left,
  center,
  right,
};

struct ParagraphStyle {
  LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
  TextAlignment alignment = TextAlignment::natural;
  /// Multiplies the face's line pitch (FontFace::lineHeightEm × size); the extra space goes
  /// above each line's glyphs. 0 or less means 1.
  double lineHeightMultiple = 0;
};

/// A colour for the bytes [start, end) of the text (UTF-8 byte offsets on character boundaries;
/// parts beyond the text are ignored). Later ranges win where ranges overlap.
struct ColorRange {
  std::size_t start = 0;
  std::size_t end = 0;
  Color color;
};

struct AttributedText {
  std::string text;
  FontFace font;
  double fontSize = 12;  ///< pixels of the canvas (a point is a pixel)
  Color color = Color::black();
  /// BCP 47 tag of the content language ("en", "zh-Hans", "zh-Hant", "ja", "ko"); it selects
  /// the regional glyph forms (OpenType locl) and the regional fallback faces for characters the
  /// font lacks (zh-Hans → Simplified Chinese faces, zh-Hant → Traditional). Empty: none.
  std::string languageTag;
  ParagraphStyle paragraph;
  std::vector<ColorRange> colorRanges;
};

}  // namespace kelvara::platform::graphics
