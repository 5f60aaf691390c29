/*
 * Holds a text block with its shadows and turns each property change into the update it needs.
 * Changes that affect the layout go through relayout(), which refreshes the implicit size; colour
 * and shadows only repaint. paintContent then places the laid-out block inside the item's box.
 */
#include "app/DesignSystem/ShadowedText.h"

#include <QVariantMap>

#include "app/DesignSystem/Typography.h"

namespace kelvara {

ShadowedText::ShadowedText(QQuickItem* parent) : PaintedShapeItem(parent) {
  block_.font = Typography::uiFont(13, QFont::Normal);
  block_.color = Qt::white;
  relayout();
}

void ShadowedText::relayout() {
  const QSizeF s = block_.size();
  setImplicitWidth(s.width());
  setImplicitHeight(s.height());
  repaint();
  Q_EMIT layoutChanged();
}

void ShadowedText::setText(const QString& v) {
  if (block_.text == v) return;
  block_.text = v;
  relayout();
}

void ShadowedText::setFont(const QFont& v) {
  if (block_.font == v) return;
  block_.font = v;
  relayout();
}

void ShadowedText::setColor(const QColor& v) {
  if (block_.color == v) return;
  block_.color = v;
  repaint();
  // The colour property uses layoutChanged as its notify signal, so it must be emitted even though
  // the size stays the same.
  Q_EMIT layoutChanged();
}

void ShadowedText::setMaxWidth(double v) {
  if (block_.maxWidth == v) return;
  block_.maxWidth = v;
  relayout();
}

void ShadowedText::setHorizontalAlignment(int v) {
  // Keeps only the horizontal bits, so vertical flags in the same int neither count as a change
  // nor get stored.
  const auto a = static_cast<Qt::AlignmentFlag>(v & Qt::AlignHorizontal_Mask);
  if (block_.alignment == a) return;
  block_.alignment = a;
  relayout();
}

void ShadowedText::setExtraLineSpacing(double v) {
  if (block_.extraLineSpacing == v) return;
  block_.extraLineSpacing = v;
  relayout();
}

void ShadowedText::setShadows(const QVariantList& v) {
  shadowList_ = v;
  shadows_.clear();
  // A key missing from an entry reads as 0 or false, so an entry without x and y has offset (0,
  // 0).
  for (const QVariant& entry : v) {
    const QVariantMap m = entry.toMap();
    shadows_.push_back(TextShadow{m.value("color").value<QColor>(), m.value("radius").toDouble(),
                                  QPointF(m.value("x").toDouble(), m.value("y").toDouble()),
                                  m.value("includesEarlier").toBool()});
  }
  repaint();
  Q_EMIT layoutChanged();
}

double ShadowedText::bleed() const { return TextBlock::reach(shadows_); }

void ShadowedText::paintContent(QPainter& painter, const QRectF& box) {
  const QSizeF s = block_.size();
  // The block can be narrower than the item: in a box 200 wide, a block 120 wide starts 40 in when
  // centred and 80 in when right-aligned.
  double x = box.left();
  if (block_.alignment == Qt::AlignHCenter) x += (box.width() - s.width()) / 2;
  if (block_.alignment == Qt::AlignRight) x += box.width() - s.width();
  block_.paint(painter, QPointF(x, box.top()), shadows_);
}

}  // namespace kelvara
