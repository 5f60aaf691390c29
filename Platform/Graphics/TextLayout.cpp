/*
 * Breaks a text into lines with Pango and decides which of them fit the constraints. The
 * constructor does the layout and measuring and stores the results; plain getters return those,
 * while render() and the two glyph queries walk the Pango lines again up to the visible count.
 * These walks are bound to the thread that made the layout. Lines are spaced by one fixed pitch,
 * not by the heights Pango measures for them. Empty text, or a width not above 0, leaves no Pango
 * layout, so code using it must check for null.
 */
#include "Platform/Graphics/TextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "Platform/Graphics/internal/PangoSupport.h"

namespace kelvara::platform::graphics {
namespace {

constexpr double kFitTolerance = 1e-6;  // pixels; budgets are products of the same doubles

double fromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// NaN is turned into 0 first because clamp would let it through to lround. 0.5 becomes 32768.
guint16 channel(double c) { return static_cast<guint16>(std::lround(std::clamp(std::isnan(c) ? 0.0 : c, 0.0, 1.0) * 65535.0)); }

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character. Positions at
// or past the end count as boundaries, so a range may run beyond the text.
bool isCharBoundary(const std::string& s, std::size_t i) {
  return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Pango keeps colour and alpha as separate attributes, so both get the same byte range. The list
// owns them once inserted.
void addColor(PangoAttrList* list, const Color& color, std::size_t start, std::size_t end) {
  PangoAttribute* fg = pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue));
  // Pango reads a foreground alpha of 0 as "not set" (opaque); 1/65535 is invisible.
  PangoAttribute* alpha = pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(color.alpha)));
  for (PangoAttribute* a : {fg, alpha}) {
    a->start_index = static_cast<guint>(start);
    a->end_index = end >= static_cast<std::size_t>(G_MAXUINT) ? PANGO_ATTR_INDEX_TO_TEXT_END : static_cast<guint>(end);
    pango_attr_list_insert(list, a);
  }
}

}  // namespace

struct TextLayout::Impl {
  AttributedText text;
  TextConstraints constraints;
  std::thread::id owner;
  detail::GObjectPtr<PangoLayout> layout;  // null when nothing can be laid out
  double pitch = 0;
  double descentShare = 0;  // baseline to the bottom of the line box
  int visibleCount = 0;
  std::vector<Line> lines;
  Size suggested;
};

TextLayout::TextLayout(AttributedText text, TextConstraints constraints) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.text = std::move(text);
  m.constraints = constraints;
  m.owner = std::this_thread::get_id();
  const AttributedText& t = m.text;
  // Rejects a range that would split a character, such as one starting at the second byte of "é".
  // Empty or reversed ranges are ignored, here and when the colours are applied.
  for (const ColorRange& r : t.colorRanges)
    if (r.start < r.end && (!isCharBoundary(t.text, r.start) || !isCharBoundary(t.text, r.end)))
      throw std::invalid_argument("TextLayout: colour range [" + std::to_string(r.start) + ", " + std::to_string(r.end) +
                                  ") is not on character boundaries");
  // Pango takes the length as an int, so the cast further down relies on this bound.
  if (t.text.size() > static_cast<std::size_t>(INT_MAX)) throw std::invalid_argument("TextLayout: text too long");

  PangoContext* context = detail::threadContext();
  const auto description = detail::describe(t.font, t.fontSize);
  PangoLanguage* language = detail::languageFor(t.languageTag);

  // Vertical metrics of the primary face.
  double ascent = 0.8 * t.fontSize;
  double descent = 0.2 * t.fontSize;
  {
    // The 0.8 and 0.2 em defaults stay in force when no font loads or its metrics are unusable.
    // Both values are replaced together, so they describe the same face.
    detail::GObjectPtr<PangoFont> font(pango_context_load_font(context, description.get()));
    if (font) {
      PangoFontMetrics* metrics = pango_font_get_metrics(font.get(), language);
      if (metrics) {
        const double a = fromPango(pango_font_metrics_get_ascent(metrics));
        const double d = fromPango(pango_font_metrics_get_descent(metrics));
        if (a > 0 && d >= 0) {
          ascent = a;
          descent = d;
        }
        pango_font_metrics_unref(metrics);
      }
    }
  }
  // A positive lineHeightEm overrides the font's metrics, and a multiple not above 0 counts as 1.
  // Size 50, lineHeightEm 1.2 and multiple 1.5 give natural 60 and pitch 90.
  const double natural = t.font.lineHeightEm > 0 ? t.font.lineHeightEm * t.fontSize : ascent + descent;
  const double multiple = t.paragraph.lineHeightMultiple > 0 ? t.paragraph.lineHeightMultiple : 1.0;
  m.pitch = natural * multiple;
  // Based on natural, not on the pitch, so the extra space from the multiple goes above the text.
  // With ascent 40, descent 10 and natural 60, the share is 12.
  m.descentShare = natural * descent / (ascent + descent);

  const double width = constraints.width;
  // The pitch is already set, so linePitch() answers even without a layout. The negated comparison
  // also catches a NaN width.
  if (t.text.empty() || !(width > 0)) return;  // nothing (empty text) or nothing can be placed

  m.layout.reset(pango_layout_new(context));
  PangoLayout* layout = m.layout.get();
  pango_layout_set_font_description(layout, description.get());
  pango_layout_set_text(layout, t.text.data(), static_cast<int>(t.text.size()));
  // Pango widths are ints in units of 1/PANGO_SCALE pixel. Flooring avoids granting extra width,
  // the minimum of 1 keeps a tiny width from becoming 0, and -1 turns wrapping off when the width
  // is infinite or too large for an int.
  if (std::isfinite(width) && width * PANGO_SCALE < static_cast<double>(INT_MAX))
    pango_layout_set_width(layout, std::max(1, static_cast<int>(std::floor(width * PANGO_SCALE))));
  else
    pango_layout_set_width(layout, -1);
  pango_layout_set_wrap(layout, t.paragraph.lineBreakMode == LineBreakMode::byCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);  // lines are placed by render()

  PangoAttrList* attributes = pango_attr_list_new();
  if (language) pango_attr_list_insert(attributes, pango_attr_language_new(language));
  // Inserted before the ranges, so their colours win over the base colour where they apply.
  addColor(attributes, t.color, 0, G_MAXUINT);
  for (const ColorRange& r : t.colorRanges)
    if (r.start < r.end && r.start < t.text.size()) addColor(attributes, r.color, r.start, std::min(r.end, t.text.size()));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);

  // The tolerance keeps a height meant for exactly n lines from losing the last one to rounding.
  // With pitch 90 and height 200, the second line needs 180 and shows; the third needs 270 and
  // does not.
  const double heightLimit = constraints.height + kFitTolerance;
  const int maxLines = constraints.maxLines.value_or(INT_MAX);
  int index = 0;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next, ++index) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    Line info;
    info.start = static_cast<std::size_t>(line->start_index);
    info.length = static_cast<std::size_t>(line->length);
    info.width = fromPango(logical.width);
    // Both conditions only get stricter with the index, so the visible lines are a prefix.
    info.visible = index < maxLines && (index + 1) * m.pitch <= heightLimit;
    if (info.visible) {
      ++m.visibleCount;
      m.suggested.width = std::max(m.suggested.width, info.width);
    }
    m.lines.push_back(info);
  }
  m.suggested.height = m.visibleCount * m.pitch;
}

// Defined here because destroying or moving the unique_ptr needs Impl to be complete. A moved-from
// layout has a null impl_, so it may only be destroyed or assigned to.
TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

void TextLayout::checkThread() const {
  if (std::this_thread::get_id() != impl_->owner)
    throw std::logic_error("TextLayout used on a thread other than the one that made it");
}

const AttributedText& TextLayout::text() const { return impl_->text; }
const TextConstraints& TextLayout::constraints() const { return impl_->constraints; }

Size TextLayout::suggestedSize() const { return impl_->suggested; }

bool TextLayout::fitsEntirely() const {
  if (impl_->text.text.empty()) return true;
  // Non-empty text without a layout had no usable width, so it does not fit.
  return impl_->layout && impl_->visibleCount == static_cast<int>(impl_->lines.size());
}

int TextLayout::lineCount() const {
  if (impl_->text.text.empty()) return 0;
  // Text that could not be laid out counts as one line while visibleLineCount() stays 0, so it
  // reads as cut off, not as empty.
  return impl_->layout ? static_cast<int>(impl_->lines.size()) : 1;
}

int TextLayout::visibleLineCount() const { return impl_->visibleCount; }
double TextLayout::linePitch() const { return impl_->pitch; }
std::vector<TextLayout::Line> TextLayout::lines() const { return impl_->lines; }

std::vector<std::string> TextLayout::fontsUsed() const {
  checkThread();
  std::vector<std::string> names;
  if (!impl_->layout) return names;
  int index = 0;
  for (GSList* l = pango_layout_get_lines_readonly(impl_->layout.get()); l && index < impl_->visibleCount; l = l->next, ++index) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    for (GSList* r = line->runs; r; r = r->next) {
      auto* run = static_cast<PangoGlyphItem*>(r->data);
      // Font fallback can change the font within a line, so each run is asked. Names keep the
      // order of first use.
      std::string name = detail::postScriptName(run->item->analysis.font);
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
  }
  return names;
}

int TextLayout::unknownGlyphCount() const {
  checkThread();
  if (!impl_->layout) return 0;
  int count = 0;
  int index = 0;
  // Pango marks a character without a glyph by a flag bit in the glyph id, so the bit is tested,
  // and only in visible lines.
  for (GSList* l = pango_layout_get_lines_readonly(impl_->layout.get()); l && index < impl_->visibleCount; l = l->next, ++index) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    for (GSList* r = line->runs; r; r = r->next) {
      const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(r->data)->glyphs;
      for (int g = 0; g < glyphs->num_glyphs; ++g)
        if (glyphs->glyphs[g].glyph & PANGO_GLYPH_UNKNOWN_FLAG) ++count;
    }
  }
  return count;
}

void TextLayout::render(_cairo* cr, double left, double top, double width, Pass pass) const {
  checkThread();
  if (!impl_->layout) return;
  const Impl& m = *impl_;
  int index = 0;
  for (GSList* l = pango_layout_get_lines_readonly(m.layout.get()); l && index < m.visibleCount; l = l->next, ++index) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    const double lineWidth = fromPango(logical.width);
    TextAlignment alignment = m.text.paragraph.alignment;
    // Natural alignment is resolved line by line from the direction Pango found, so paragraphs in
    // different scripts can sit on different sides.
    if (alignment == TextAlignment::natural)
      alignment = line->resolved_dir == PANGO_DIRECTION_RTL ? TextAlignment::right : TextAlignment::left;
    double x = left;
    if (alignment == TextAlignment::center) x += (width - lineWidth) / 2;
    if (alignment == TextAlignment::right) x += width - lineWidth;
    // The logical box may not start at the line's origin; subtracting its x puts the box, not the
    // origin, at the aligned position.
    x -= fromPango(logical.x);
    // With pitch 90 and descentShare 12, the first baseline lies at top + 78 and the second at top
    // + 168.
    const double baseline = top + (index + 1) * m.pitch - m.descentShare;
    // Both Pango calls start from the current point and take it as the baseline. The outline pass
    // only adds to the path, leaving the stroking to the caller.
    cairo_move_to(cr, x, baseline);
    if (pass == Pass::fill)
      pango_cairo_show_layout_line(cr, line);
    else
      pango_cairo_layout_line_path(cr, line);
  }
}

}  // namespace kelvara::platform::graphics
