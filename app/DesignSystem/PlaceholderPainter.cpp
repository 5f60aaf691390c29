/*
 * Paints a placeholder tile in four passes, back to front: a base gradient, a blurred glow, a
 * skyline and a vignette. The palette colours the first two, and the seed is used for the
 * skyline's bars. Glow and skyline are drawn on separate transparent images first, because one
 * must be blurred and the other multiplied as a whole. The order matters, since the multiply acts
 * on what is already painted.
 */
#include "app/DesignSystem/PlaceholderPainter.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QRadialGradient>

#include <cmath>

#include "app/DesignSystem/ContinuousCorners.h"
#include "app/DesignSystem/Skyline.h"
#include "app/DesignSystem/internal/Blur.h"

namespace kelvara {
namespace {

constexpr double glowBlurRadius = 8;
constexpr double skylineOpacity = 0.62;

// Sizes the layer in device pixels, rounded up so no edge is cut: 101 units at ratio 1.5 make 152
// pixels. With the ratio set on the image, callers still draw in logical units.
QImage layerFor(const QPainter& painter, QSizeF size, double pad = 0) {
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage image(static_cast<int>(std::ceil((size.width() + 2 * pad) * dpr)),
               static_cast<int>(std::ceil((size.height() + 2 * pad) * dpr)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto it.
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

void PlaceholderPainter::paint(QPainter& painter, const QRectF& rect, const std::vector<QColor>& palette,
                               std::int64_t seed) {
  if (rect.isEmpty()) return;
  const double w = rect.width();
  const double h = rect.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);

  // 1. Base: evenly spaced stops from unit point (0.1, 0) to (0.8, 1).
  if (!palette.empty()) {
    QLinearGradient base(rect.left() + 0.1 * w, rect.top(), rect.left() + 0.8 * w, rect.bottom());
    // Handled apart because the spacing below divides by size − 1, which is 0 for one colour.
    if (palette.size() == 1) {
      base.setColorAt(0, palette.front());
      base.setColorAt(1, palette.front());
    } else {
      for (std::size_t i = 0; i < palette.size(); ++i) {
        base.setColorAt(static_cast<double>(i) / static_cast<double>(palette.size() - 1), palette[i]);
      }
    }
    painter.fillRect(rect, QBrush(base));
  }

  // 2. Glow: the last colour at 33 % fading out by radius 0.4 w around (0.4 w, 0.3 h), blurred
  //    on a padded layer so its edges fade to transparent rather than stopping at the tile.
  if (!palette.empty()) {
    // For a radius of 8 this is ceil(13) = 13 units on every side.
    const double pad = std::ceil(glowBlurRadius * 1.5 + 1);
    QImage glow = layerFor(painter, rect.size(), pad);
    {
      // The inner scope ends this painter before the blur works on the image's pixels.
      QPainter p(&glow);
      p.setRenderHint(QPainter::Antialiasing);
      QColor centre = palette.back();
      centre.setAlphaF(centre.alphaF() * 0.33f);
      QColor edge = palette.back();
      edge.setAlphaF(0);
      // The layer's origin lies outside the tile, so tile positions are shifted by pad here and
      // shifted back when the image is drawn.
      QRadialGradient g(QPointF(pad + 0.4 * w, pad + 0.3 * h), 0.4 * w);
      g.setColorAt(0, centre);
      g.setColorAt(1, edge);
      p.fillRect(QRectF(pad, pad, w, h), QBrush(g));
    }
    // Scaled to device pixels so the glow looks equally soft on any screen: 4 at ratio 1, 8 at
    // ratio 2.
    detail::gaussianBlur(glow, glowBlurRadius / 2 * glow.devicePixelRatio());
    painter.drawImage(rect.topLeft() - QPointF(pad, pad), glow);
  }

  // 3. Skyline: its own transparent layer, multiplied over the base and glow at 62 %.
  {
    QImage skyline = layerFor(painter, rect.size());
    {
      QPainter p(&skyline);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      // The layer starts at (0, 0), so the skyline is laid out from the tile's size alone; rect's
      // position enters at drawImage.
      p.fillRect(Skyline::ground(rect.size()), QColor(0, 0, 0, 102));
      p.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
      const double r = Skyline::barCornerRadius(rect.size());
      for (const QRectF& bar : Skyline::bars(seed, rect.size())) p.drawPath(ContinuousCorners::roundedRect(bar, r));
    }
    // Keeps the opacity and the multiply mode from reaching the vignette.
    painter.save();
    painter.setOpacity(skylineOpacity);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawImage(rect.topLeft(), skyline);
    painter.restore();
  }

  // 4. Vignette: transparent out to 0.3 w from the centre, black 40 % from 0.85 w on.
  {
    QRadialGradient v(rect.center(), 0.85 * w);
    v.setColorAt(0, QColor(0, 0, 0, 0));
    // Stops are fractions of the 0.85 w radius, so 0.3 w becomes about 0.353.
    v.setColorAt(0.3 / 0.85, QColor(0, 0, 0, 0));
    v.setColorAt(1, QColor(0, 0, 0, 102));
    v.setSpread(QGradient::PadSpread);
    painter.fillRect(rect, QBrush(v));
  }
  painter.restore();
}

}  // namespace kelvara
