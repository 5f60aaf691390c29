#include "app/DesignSystem/DSSymbol.h"

#include <algorithm>

#include "app/DesignSystem/SymbolPainter.h"

namespace kelvara {

DSSymbol::DSSymbol(QQuickItem* parent) : PaintedShapeItem(parent) {
  setImplicitWidth(size_);
  setImplicitHeight(size_);
}

SymbolWeight DSSymbol::weightFromText(const QString& text) {
  if (text == u"bold") return SymbolWeight::bold;
  if (text == u"semibold") return SymbolWeight::semibold;
  return SymbolWeight::regular;
}

QString DSSymbol::weightText(SymbolWeight weight) {
  switch (weight) {
    case SymbolWeight::bold:
      return QStringLiteral("bold");
    case SymbolWeight::semibold:
      return QStringLiteral("semibold");
    case SymbolWeight::regular:
      break;
  }
  return QStringLiteral("regular");
}

QString DSSymbol::weight() const { return weightText(weight_); }

bool DSSymbol::known() const { return SymbolPainter::has(name_.toStdString()); }

void DSSymbol::changed() {
  repaint();
  Q_EMIT appearanceChanged();
}

void DSSymbol::setName(const QString& v) {
  if (name_ == v) return;
  name_ = v;
  changed();
}

void DSSymbol::setSize(double v) {
  if (size_ == v) return;
  size_ = v;
  setImplicitWidth(v);
  setImplicitHeight(v);
  changed();
}

void DSSymbol::setColor(const QColor& v) {
  if (color_ == v) return;
  color_ = v;
  changed();
}

void DSSymbol::setWeight(const QString& v) {
  const SymbolWeight w = weightFromText(v);
  if (weight_ == w) return;
  weight_ = w;
  changed();
}

void DSSymbol::paintContent(QPainter& painter, const QRectF& box) {
  const double side = std::min({size_, box.width(), box.height()});
  const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  SymbolPainter::paint(painter, name_.toStdString(), square, color_, weight_);
}

}  // namespace kelvara
