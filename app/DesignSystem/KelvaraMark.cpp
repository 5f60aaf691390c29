/*
 * Centres a square of side size_ in the item and lets KelvaraMarkPainter draw the mark there.
 */
#include "app/DesignSystem/KelvaraMark.h"

#include "app/DesignSystem/KelvaraMarkPainter.h"

namespace kelvara {

KelvaraMark::KelvaraMark(QQuickItem* parent) : PaintedShapeItem(parent) {
  setImplicitWidth(size_);
  setImplicitHeight(size_);
}

void KelvaraMark::setSize(double v) {
  if (size_ == v) return;
  size_ = v;
  setImplicitWidth(v);
  setImplicitHeight(v);
  repaint();
  Q_EMIT sizeChanged();
}

void KelvaraMark::paintContent(QPainter& painter, const QRectF& box) {
  // The side is not limited to the box, so a smaller item gets a square reaching past it.
  const QRectF square(box.center().x() - size_ / 2, box.center().y() - size_ / 2, size_, size_);
  KelvaraMarkPainter::paint(painter, square);
}

}  // namespace kelvara
