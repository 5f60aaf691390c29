#pragma once
// Where a symbol of the design system's icon table puts its ink: painted white into a square of
// `side` points in the middle of a canvas twice as wide, the pixels with at least `alpha` of
// cover inside the square (grown by 2 for antialiasing) and beyond it. The screens' tests check
// that every symbol they name is in the table and draws inside its square: a misspelt name
// draws nothing, silently.

#include <QImage>
#include <QPainter>

#include <string_view>

#include "app/DesignSystem/SymbolPainter.h"

namespace kelvara::testing {

struct SymbolInk {
  int inside = 0;
  int outside = 0;
};

inline SymbolInk symbolInk(std::string_view name, SymbolWeight weight, int side = 20, int alpha = 40) {
  const int canvas = 2 * side;
  const int from = side / 2;
  QImage image(canvas, canvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    SymbolPainter::paint(painter, name, QRectF(from, from, side, side), Qt::white, weight);
  }
  SymbolInk ink;
  for (int y = 0; y < canvas; ++y) {
    for (int x = 0; x < canvas; ++x) {
      if (qAlpha(image.pixel(x, y)) < alpha) continue;
      const bool in = x >= from - 2 && x < from + side + 2 && y >= from - 2 && y < from + side + 2;
      (in ? ink.inside : ink.outside) += 1;
    }
  }
  return ink;
}

}  // namespace kelvara::testing
