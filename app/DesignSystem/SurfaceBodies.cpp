/*
 * Forwards the style constants to QML, converting each colour token to a QColor on read. The
 * well's radius is the one value stored, and contentRadius is derived from it at each call.
 */
#include "app/DesignSystem/SurfaceBodies.h"

#include "app/DesignSystem/LabelStyles.h"

namespace kelvara {

QColor ElevatedCardBody::fillTop() const { return ElevatedCardStyle::fillTop.toQColor(); }
QColor ElevatedCardBody::fillBottom() const { return ElevatedCardStyle::fillBottom.toQColor(); }
QColor ElevatedCardBody::edgeTop() const { return ElevatedCardStyle::edgeTop.toQColor(); }
QColor ElevatedCardBody::edgeBottom() const { return ElevatedCardStyle::edgeBottom.toQColor(); }

double InsetWellBody::contentRadius() const { return InsetWellStyle::contentRadius(radius_); }
double InsetWellBody::padding() const { return InsetWellStyle::padding; }
QColor InsetWellBody::fill() const { return InsetWellStyle::fill.toQColor(); }
QColor InsetWellBody::edgeTop() const { return InsetWellStyle::edgeTop.toQColor(); }
QColor InsetWellBody::edgeBottom() const { return InsetWellStyle::edgeBottom.toQColor(); }

void InsetWellBody::setRadius(double v) {
  // Leaving on an equal value avoids a needless signal, which would make QML bindings reread both
  // radius and contentRadius.
  if (radius_ == v) return;
  radius_ = v;
  Q_EMIT radiusChanged();
}

}  // namespace kelvara
