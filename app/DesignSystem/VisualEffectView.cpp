/*
 * Stores a material name and fills the item's box with the flat tint derived from it; the setters
 * ignore equal values, otherwise repaint and notify.
 */
#include "app/DesignSystem/VisualEffectView.h"

#include <QPainter>

namespace kelvara {

VisualEffectView::VisualEffectView(QQuickItem* parent) : PaintedShapeItem(parent) {}

void VisualEffectView::setMaterial(const QString& v) {
  if (material_ == v) return;
  material_ = v;
  repaint();
  Q_EMIT appearanceChanged();
}

void VisualEffectView::setBlendingMode(const QString& v) {
  if (blendingMode_ == v) return;
  blendingMode_ = v;
  repaint();
  Q_EMIT appearanceChanged();
}

// Alpha 140 of 255 hides about 55 % of what lies behind, 235 about 92 %.
QColor VisualEffectView::tintFor(const QString& material) {
  if (material == u"ultraThin") return QColor(28, 34, 44, 140);
  if (material == u"hudWindow") return QColor(20, 24, 30, 225);
  return QColor(22, 28, 38, 235);  // sidebar
}

void VisualEffectView::paintContent(QPainter& painter, const QRectF& box) { painter.fillRect(box, tint()); }

}  // namespace kelvara
