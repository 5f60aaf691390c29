#pragma once
// Lays out an AttributedText in a width and height constraint, measures it and (through
// GraphicsContext::drawText / strokeText) draws it. Pango shapes and breaks the lines (HarfBuzz,
// fontconfig); the vertical placement of lines is this class's own, so line budgets are exact.
//
// Contract
// - Lines: the text is broken into lines no wider than constraints.width (a width of +infinity
//   never wraps; a width that is not above 0 lays nothing out). Hard line breaks ("\n") start
//   new lines. Lines are linePitch() apart: lineHeightMultiple × the face's pitch
//   (FontFace::lineHeightEm × fontSize, or the font's ascent + descent). Line i occupies
//   [i × pitch, (i + 1) × pitch] below the top of the text; its baseline lies the face's descent
//   share of the pitch above the box's bottom, so extra space from a multiple goes above.
// - Visible lines: the leading lines whose box bottom lies within constraints.height (to a
//   tolerance of 1e-6 px), and at most constraints.maxLines of them. Only visible lines are
//   measured and drawn: a text taller than its constraint is cut, never squeezed.
// - suggestedSize(): (widest visible line, visible lines × pitch), the size a text box for it
//   needs; (0, 0) for empty text. Widths exclude the trailing space at a wrap.
// - fitsEntirely(): every character lies on a visible line (always true for empty text).
// - Drawing places the first line's top at the text rectangle's top edge and aligns each line
//   within the rectangle's width (centre: (width − line width) / 2). Line breaks are those of
//   the constraint width, whatever the rectangle's width.
// - Threads: a TextLayout belongs to the thread that made it (Pango's font map is per thread).
//   Measuring or drawing it on another thread throws std::logic_error. Layouts made on
//   different threads are independent; each compositor worker makes its own.
// - Cost: one shaping pass at construction (about 0.05–0.3 ms for a caption line); queries are
//   cheap. A shrink-to-fit search makes up to eight layouts (ShrinkToFit.h).

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Graphics/AttributedText.h"
#include "Platform/Graphics/Geometry.h"

struct _cairo;

namespace kelvara::platform::graphics {

struct TextConstraints {
  static constexpr double unlimited = std::numeric_limits<double>::infinity();

  TextConstraints() = default;
  explicit TextConstraints(double width, double height = unlimited, std::optional<int> maxLines = std::nullopt)
      : width(width), height(height), maxLines(maxLines) {}

  double width = unlimited;   ///< pixels; +infinity never wraps
  double height = unlimited;  ///< pixels
  std::optional<int> maxLines;
};

class TextLayout {
 public:
  TextLayout(AttributedText text, TextConstraints constraints);
  ~TextLayout();
  TextLayout(TextLayout&&) noexcept;
  TextLayout& operator=(TextLayout&&) noexcept;
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  const AttributedText& text() const;
  const TextConstraints& constraints() const;

  Size suggestedSize() const;
  bool fitsEntirely() const;
  /// Lines of the whole text (0 for empty text), and how many of them are visible.
  int lineCount() const;
  int visibleLineCount() const;
  /// Baseline-to-baseline distance in pixels.
  double linePitch() const;

  struct Line {
    std::size_t start = 0;   ///< UTF-8 byte offset of the line's first character
    std::size_t length = 0;  ///< bytes, including a trailing space or newline
    double width = 0;        ///< pixels, without the trailing space at a wrap
    bool visible = false;
  };
  std::vector<Line> lines() const;

  /// PostScript names of the faces that shape the visible text, in order of first use.
  std::vector<std::string> fontsUsed() const;
  /// Characters of the visible text that no installed face has a glyph for (drawn as boxes).
  int unknownGlyphCount() const;

 private:
  friend class GraphicsContext;
  enum class Pass { fill, stroke };
  /// Draws the visible lines with the first line's top at `top` (canvas user space, y down),
  /// aligned in [left, left + width). fill: glyphs in the text's colours; stroke: glyph outlines
  /// added to the current path of `cr` (the caller strokes them).
  void render(_cairo* cr, double left, double top, double width, Pass pass) const;
  void checkThread() const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvara::platform::graphics
