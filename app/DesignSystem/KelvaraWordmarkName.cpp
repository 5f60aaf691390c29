/*
 * Measures and paints two adjoining text runs, the first in a flat colour and the second under a
 * gradient. A setter that sees a new value stores it and goes through relayout(), which measures
 * both runs, sets the implicit size, asks for a repaint and signals. paintContent() builds its
 * blocks with the same run() helper, so what is drawn matches what was measured.
 */
#include "app/DesignSystem/KelvaraWordmarkName.h"

#include <algorithm>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/TextPainter.h"
#include "app/DesignSystem/Typography.h"

namespace kelvara {
namespace {

// Tracking follows the type size: at f = 20 it is 20 × −0.02 = −0.4.
TextBlock run(const QString& text, double f) {
  return TextBlock{text, Typography::uiFont(f, QFont::Bold, KelvaraWordmarkGeometry::forFontSize(f).tracking),
                   DSColor::textPrimary.toQColor(), 0, Qt::AlignLeft, 0};
}

}  // namespace

KelvaraWordmarkName::KelvaraWordmarkName(QQuickItem* parent) : PaintedShapeItem(parent) {}

void KelvaraWordmarkName::componentComplete() {
  PaintedShapeItem::componentComplete();
  // The setters lay out only on a change, so default runs get their implicit size here.
  relayout();
}

double KelvaraWordmarkName::firstRunWidth() const { return run(first_, fontSize_).size().width(); }

void KelvaraWordmarkName::relayout() {
  const QSizeF a = run(first_, fontSize_).size();
  const QSizeF b = run(second_, fontSize_).size();
  setImplicitWidth(a.width() + b.width());
  setImplicitHeight(std::max(a.height(), b.height()));
  repaint();
  Q_EMIT layoutChanged();
}

void KelvaraWordmarkName::setFontSize(double v) {
  if (fontSize_ == v) return;
  fontSize_ = v;
  relayout();
}

void KelvaraWordmarkName::setFirstRun(const QString& v) {
  if (first_ == v) return;
  first_ = v;
  relayout();
}

void KelvaraWordmarkName::setSecondRun(const QString& v) {
  if (second_ == v) return;
  second_ = v;
  relayout();
}

void KelvaraWordmarkName::paintContent(QPainter& painter, const QRectF& box) {
  const TextBlock a = run(first_, fontSize_);
  const TextBlock b = run(second_, fontSize_);
  const QSizeF sa = a.size();
  const QSizeF sb = b.size();
  // Each run is centred by its own height: in a box 30 high, a run 24 high starts 3 below the top.
  a.paint(painter, QPointF(box.left(), box.top() + (box.height() - sa.height()) / 2));
  b.paintWithGradient(painter, QPointF(box.left() + sa.width(), box.top() + (box.height() - sb.height()) / 2),
                      DSColor::accentGradient());
}

}  // namespace kelvara
