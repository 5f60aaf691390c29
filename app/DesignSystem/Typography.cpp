/*
 * Builds fonts through one helper that takes a family list, size, weight and tracking; the two
 * public functions differ only in the FontCatalog list they pass.
 */
#include "app/DesignSystem/Typography.h"

#include <algorithm>
#include <cmath>

#include "app/DesignSystem/FontCatalog.h"

namespace kelvara {
namespace {

QFont make(const QStringList& families, double size, QFont::Weight weight, double tracking) {
  QFont f(families.front());
  f.setFamilies(families);
  // The floor of 1 catches sizes that round to zero or below, such as 0.4, because setPixelSize
  // accepts only positive values.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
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
