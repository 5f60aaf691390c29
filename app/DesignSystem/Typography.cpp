#include "app/DesignSystem/Typography.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/DesignSystem/FontCatalog.h"

namespace kelvara {
namespace {

QFont make(const QStringList& families, double size, QFont::Weight weight, double tracking) {
  QFont f(families.front());
  f.setFamilies(families);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  f.setPointSizeF(size * 72.0 / dpi);
  f.setWeight(weight);
  if (tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  f.setKerning(true);
  return f;
}

}  // namespace

QFont FontToken::font() const { return Typography::uiFont(size, weight); }

QFont Typography::uiFont(double size, QFont::Weight weight, double tracking) {
  return make(FontCatalog::uiFamilies(), size, weight, tracking);
}

QFont Typography::monospacedFont(double size, QFont::Weight weight, double tracking) {
  return make(FontCatalog::monospacedFamilies(), size, weight, tracking);
}

}  // namespace kelvara
