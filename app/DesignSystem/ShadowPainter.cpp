/*
 * Both paintShadow overloads draw the caster's coverage into an Alpha8 mask, padded on each side
 * for the blur, and hand it to drawTinted, which blurs, colours and draws it at the offset. A path
 * is rasterised at the painter's device pixel ratio, an image at its own. The mask carries that
 * ratio, so positions stay logical while the blur width is given in device pixels.
 */
#include "app/DesignSystem/ShadowPainter.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

#include "app/DesignSystem/internal/Blur.h"

namespace kelvara {
namespace {

double devicePixelRatio(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  return device ? device->devicePixelRatioF() : 1.0;
}

// Tints an alpha mask (blurred in place) and draws it.
void drawTinted(QPainter& painter, QImage mask, QPointF topLeft, const QColor& color, double sigmaDevice) {
  detail::gaussianBlur(mask, sigmaDevice);
  QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
  tinted.setDevicePixelRatio(mask.devicePixelRatio());
  tinted.fill(Qt::transparent);
  {
    QPainter p(&tinted);
    p.drawImage(QPointF(0, 0), mask);
    // SourceIn keeps the mask's alpha as coverage and replaces its colour, so the result's alpha
    // is coverage times the colour's alpha.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(mask.size()) / mask.devicePixelRatio()), color);
  }
  painter.drawImage(topLeft, tinted);
}

}  // namespace

double ShadowPainter::reach(double radius, QPointF offset) {
  // 1.5 radii are three standard deviations, since sigma is radius / 2. Radius 10 with offset (0,
  // 4) gives 15 + 4 + 1 = 20.
  return std::ceil(std::max(0.0, radius) * 1.5 + std::max(std::abs(offset.x()), std::abs(offset.y())) + 1);
}

void ShadowPainter::paintShadow(QPainter& painter, const QPainterPath& caster, const QColor& color, double radius,
                                QPointF offset) {
  if (color.alpha() == 0 || caster.isEmpty()) return;
  // Written as a negation so that a NaN radius, like zero or a negative one, takes this unblurred
  // branch.
  if (!(radius > 0)) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(caster.translated(offset));
    painter.restore();
    return;
  }
  const double dpr = devicePixelRatio(painter);
  const double pad = std::ceil(radius * 1.5 + 1);
  // Radius 10 pads each side by 16; without the padding the blur would be cut off at the mask's
  // edge.
  const QRectF bounds = caster.boundingRect().adjusted(-pad, -pad, pad, pad);
  const QSize pixels(static_cast<int>(std::ceil(bounds.width() * dpr)), static_cast<int>(std::ceil(bounds.height() * dpr)));
  if (pixels.isEmpty()) return;
  QImage mask(pixels, QImage::Format_Alpha8);
  mask.setDevicePixelRatio(dpr);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Moves the padded corner to the mask's origin; the final draw adds the same corner back, plus
    // the offset.
    p.translate(-bounds.topLeft());
    p.drawPath(caster);
  }
  drawTinted(painter, std::move(mask), bounds.topLeft() + offset, color, radius / 2 * dpr);
}

void ShadowPainter::paintShadow(QPainter& painter, const QImage& caster, QPointF topLeft, const QColor& color,
                                double radius, QPointF offset) {
  if (color.alpha() == 0 || caster.isNull()) return;
  const double dpr = caster.devicePixelRatio();
  const double pad = std::ceil(std::max(0.0, radius) * 1.5 + 1);
  // Rounded up to whole device pixels so the image lands on the mask's pixel grid. Ratio 1.5 and
  // radius 3 give a pad of 6 and a padPx of 9. The draw position subtracts the same padPx / dpr.
  const int padPx = static_cast<int>(std::ceil(pad * dpr));
  QImage mask(caster.width() + 2 * padPx, caster.height() + 2 * padPx, QImage::Format_Alpha8);
  mask.setDevicePixelRatio(dpr);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.drawImage(QPointF(padPx / dpr, padPx / dpr), caster);
  }
  drawTinted(painter, std::move(mask), topLeft - QPointF(padPx / dpr, padPx / dpr) + offset, color,
             std::max(0.0, radius) / 2 * dpr);
}

}  // namespace kelvara
