/*
 * Lays text out into lines and then draws them straight onto the painter or into a transparent
 * image first. layOut() measures and stacks the lines, drawLines() aligns them inside the widest
 * one, and renderGlyphs() draws them at the target's device resolution. Plain text takes the
 * direct route; shadows need the image as their caster, and a gradient fill uses it so that the
 * brush starts at the block's own origin. Size and paint calls lay the text out afresh, so changed
 * fields take effect at the next call.
 */
#include "app/DesignSystem/TextPainter.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "app/DesignSystem/ShadowPainter.h"

namespace kelvara {
namespace {

struct Layout {
  std::vector<QTextLine> lines;
  QSizeF size;
};

// The layout must outlive its lines, so the caller owns it.
Layout layOut(QTextLayout& layout, const TextBlock& block) {
  QTextOption option;
  option.setWrapMode(block.maxWidth > 0 ? QTextOption::WordWrap : QTextOption::NoWrap);
  option.setAlignment(block.alignment);
  layout.setTextOption(option);
  layout.setFont(block.font);
  Layout out;
  const double lineWidth = block.maxWidth > 0 ? block.maxWidth : 1e6;
  double y = 0;
  double widest = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth);
    if (!out.lines.empty()) y += block.extraLineSpacing;
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
    out.lines.push_back(line);
  }
  layout.endLayout();
  // Without lines the block still takes one line's height of the font, at width 0.
  if (out.lines.empty()) y = QFontMetricsF(block.font).height();
  out.size = QSizeF(widest, y);
  return out;
}

// Draws the lines so each sits aligned within the block's own width.
void drawLines(QPainter& painter, const Layout& layout, const TextBlock& block, QPointF topLeft) {
  for (const QTextLine& line : layout.lines) {
    double dx = 0;
    const double free = layout.size.width() - line.naturalTextWidth();
    if (block.alignment == Qt::AlignHCenter) dx = free / 2;
    if (block.alignment == Qt::AlignRight) dx = free;
    // QTextLine positions include its own alignment inside the wrap width; undo that offset.
    const double own = line.naturalTextRect().left();
    line.draw(&painter, topLeft + QPointF(dx - own, 0));
  }
}

QImage renderGlyphs(const QPainter& target, const Layout& layout, const TextBlock& block, const QBrush& brush) {
  const double dpr = target.device() ? target.device()->devicePixelRatioF() : 1.0;
  // Rounded up with 2 pixels to spare, so a fractional size keeps its last column: a width of 40.3
  // at ratio 2 is 80.6, which gives 83.
  QImage image(static_cast<int>(std::ceil(layout.size.width() * dpr)) + 2,
               static_cast<int>(std::ceil(layout.size.height() * dpr)) + 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QPen(brush, 1));
  drawLines(p, layout, block, QPointF(0, 0));
  return image;
}

}  // namespace

QSizeF TextBlock::size() const {
  QTextLayout layout(text);
  return layOut(layout, *this).size;
}

void TextBlock::paint(QPainter& painter, QPointF topLeft, const std::vector<TextShadow>& shadows) const {
  QTextLayout textLayout(text);
  const Layout layout = layOut(textLayout, *this);
  if (shadows.empty()) {
    painter.save();
    painter.setPen(color);
    drawLines(painter, layout, *this, topLeft);
    painter.restore();
    return;
  }
  const QImage glyphs = renderGlyphs(painter, layout, *this, QBrush(color));
  // The caster of a shadow that includes earlier ones: the text with those shadows under it.
  const double pad = std::ceil(reach(shadows));
  const double dpr = glyphs.devicePixelRatio();
  // Padded on each side by the farthest reach, so that shadows painted into it are not cut off;
  // drawing it at topLeft minus pad lines its text up with the glyphs.
  QImage composite(glyphs.width() + static_cast<int>(2 * pad * dpr), glyphs.height() + static_cast<int>(2 * pad * dpr),
                   QImage::Format_ARGB32_Premultiplied);
  composite.setDevicePixelRatio(dpr);
  composite.fill(Qt::transparent);
  for (const TextShadow& s : shadows) {
    if (s.includesEarlierShadows) {
      QPainter p(&composite);
      p.drawImage(QPointF(pad, pad), glyphs);
      p.end();
      ShadowPainter::paintShadow(painter, composite, topLeft - QPointF(pad, pad), s.color, s.radius, s.offset);
    } else {
      // Painted onto the target and again into the composite, where a later shadow that includes
      // earlier ones will find it.
      ShadowPainter::paintShadow(painter, glyphs, topLeft, s.color, s.radius, s.offset);
      QPainter p(&composite);
      ShadowPainter::paintShadow(p, glyphs, QPointF(pad, pad), s.color, s.radius, s.offset);
    }
  }
  // Last, so that the shadows lie beneath the text.
  painter.drawImage(topLeft, glyphs);
}

void TextBlock::paintWithGradient(QPainter& painter, QPointF topLeft, const LinearGradientToken& gradient) const {
  QTextLayout textLayout(text);
  const Layout layout = layOut(textLayout, *this);
  const QImage glyphs = renderGlyphs(painter, layout, *this, QBrush(gradient.toQGradient(QRectF(QPointF(0, 0), layout.size))));
  painter.drawImage(topLeft, glyphs);
}

double TextBlock::reach(const std::vector<TextShadow>& shadows) {
  double total = 0;
  double most = 0;
  for (const TextShadow& s : shadows) {
    const double r = ShadowPainter::reach(s.radius, s.offset);
    // A shadow cast by earlier ones starts from their reach: 5 followed by an including shadow of
    // 3 gives 8, while a separate one of 3 leaves 5.
    most = std::max(most, s.includesEarlierShadows ? total + r : r);
    total = std::max(total, most);
  }
  return most;
}

}  // namespace kelvara
