/*
 * Draws one icon glyph, over its own blurred shadow when one is set, centred in the item. A setter
 * drops an equal value; otherwise it stores the new one and calls changed(), which repaints before
 * signalling QML. The look key, the bleed and the painting all derive from the same fields, so a
 * new field that alters the picture must reach lookKey() too, and bleed() if it draws further out.
 */
#include "app/DesignSystem/DSSymbol.h"

#include <QImage>

#include <algorithm>
#include <cmath>

#include "app/DesignSystem/ShadowPainter.h"
#include "app/DesignSystem/SymbolPainter.h"

namespace kelvara {

DSSymbol::DSSymbol(QQuickItem* parent) : PaintedShapeItem(parent) {
  setImplicitWidth(size_);
  setImplicitHeight(size_);
}

// Matching is exact and case-sensitive: "Bold" or an unknown word gives regular. setWeight()
// compares after this mapping, so such a word on a regular symbol changes nothing and signals
// nothing.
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

void DSSymbol::setShadowColor(const QColor& v) {
  if (shadowColor_ == v) return;
  shadowColor_ = v;
  changed();
}

void DSSymbol::setShadowRadius(double v) {
  if (shadowRadius_ == v) return;
  shadowRadius_ = v;
  changed();
}

void DSSymbol::setShadowOffsetX(double v) {
  if (shadowOffset_.x() == v) return;
  shadowOffset_.setX(v);
  changed();
}

void DSSymbol::setShadowOffsetY(double v) {
  if (shadowOffset_.y() == v) return;
  shadowOffset_.setY(v);
  changed();
}

// A default QColor is invalid, so there is no shadow until a colour is set, and full transparency
// also counts as none.
bool DSSymbol::hasShadow() const { return shadowColor_.isValid() && shadowColor_.alpha() > 0; }

double DSSymbol::bleed() const { return hasShadow() ? ShadowPainter::reach(shadowRadius_, shadowOffset_) : 0; }

// 17 significant digits tell any two different doubles apart, so close sizes never share a key.
// Shadow values join only when a shadow is drawn; changing the radius of an invisible one keeps
// the key.
QString DSSymbol::lookKey() const {
  QString key = QStringLiteral("symbol|%1|%2|%3|%4").arg(name_).arg(size_, 0, 'g', 17).arg(static_cast<int>(weight_))
                    .arg(lookKeyOf(color_));
  if (hasShadow()) {
    key += QStringLiteral("|%1|%2|%3,%4")
               .arg(lookKeyOf(shadowColor_))
               .arg(shadowRadius_, 0, 'g', 17)
               .arg(shadowOffset_.x(), 0, 'g', 17)
               .arg(shadowOffset_.y(), 0, 'g', 17);
  }
  return key;
}

void DSSymbol::paintContent(QPainter& painter, const QRectF& box) {
  // The glyph shrinks to fit a smaller box: size 24 in a 20 × 30 box gives side 20, placed 5 below
  // the top.
  const double side = std::min({size_, box.width(), box.height()});
  const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  const std::string name = name_.toStdString();
  if (hasShadow() && side > 0) {
    // The glyph alone as the caster, at the painter's pixel density.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounding up keeps the last partial pixel: side 9 at ratio 1.25 is 11.25, so 12 pixels.
    const int pixels = static_cast<int>(std::ceil(side * dpr));
    QImage glyph(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels, which would otherwise show up in the shadow.
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    SymbolPainter::paint(p, name, QRectF(0, 0, side, side), color_, weight_);
    p.end();
    ShadowPainter::paintShadow(painter, glyph, square.topLeft(), shadowColor_, shadowRadius_, shadowOffset_);
  }
  SymbolPainter::paint(painter, name, square, color_, weight_);
}

}  // namespace kelvara
