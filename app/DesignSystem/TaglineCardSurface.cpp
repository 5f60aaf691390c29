/*
 * Paints a card background in one of two styles: an opaque card with accent strip and shadow, or a
 * dark tint over a blurred copy of the picture behind it. Setters ignore unchanged values,
 * otherwise they store, ask for a repaint and emit one shared signal. In the translucent style, a
 * new backdrop picture or a move of the card also triggers a repaint, because the blurred part is
 * built afresh on each paint.
 */
#include "app/DesignSystem/TaglineCardSurface.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

#include "app/DesignSystem/ColorToken.h"
#include "app/DesignSystem/ContinuousCorners.h"
#include "app/DesignSystem/ShadowPainter.h"
#include "app/DesignSystem/internal/Blur.h"

namespace kelvara {
namespace {

const QColor shadowColor = ColorToken::black(0.25).toQColor();
// Radius and offset feed both `bleed` and the shadow drawing, so the reported reach matches what
// is painted.
constexpr double shadowRadius = 8;
constexpr QPointF shadowOffset(0, 2);

}  // namespace

TaglineCardSurface::TaglineCardSurface(QQuickItem* parent) : PaintedShapeItem(parent) {}

void TaglineCardSurface::setTitleCardStyle(bool v) {
  if (titleCardStyle_ == v) return;
  titleCardStyle_ = v;
  repaint();
  Q_EMIT appearanceChanged();
}

void TaglineCardSurface::setAccent(const QColor& v) {
  if (accent_ == v) return;
  accent_ = v;
  repaint();
  Q_EMIT appearanceChanged();
}

void TaglineCardSurface::setBackdrop(ThumbFrame* v) {
  if (backdrop_ == v) return;
  // Drops the connections from the old tile to this item, so its later picture changes no longer
  // cause repaints here.
  if (backdrop_) disconnect(backdrop_, nullptr, this, nullptr);
  backdrop_ = v;
  if (backdrop_) connect(backdrop_, &ThumbFrame::pictureChanged, this, &TaglineCardSurface::backdropChanged);
  repaint();
  Q_EMIT appearanceChanged();
}

void TaglineCardSurface::backdropChanged() {
  // The title-card style shows nothing of the backdrop, so a new picture needs no repaint.
  if (!titleCardStyle_) repaint();
}

void TaglineCardSurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  PaintedShapeItem::geometryChange(newGeometry, oldGeometry);
  // The material depends on where the card sits over the backdrop.
  if (!titleCardStyle_ && newGeometry.topLeft() != oldGeometry.topLeft()) repaint();
}

double TaglineCardSurface::bleed() const {
  // The translucent style clips its drawing to the card and needs no room outside it.
  return titleCardStyle_ ? ShadowPainter::reach(shadowRadius, shadowOffset) : 0;
}

QImage TaglineCardSurface::material(const QSizeF& size, double dpr) const {
  // The sampled area is 20 × 1.5 = 30 units larger on each side, so the blur near the card's edge
  // mixes in real neighbouring pixels. The margin is cut off again at the end.
  const double pad = std::ceil(materialBlurRadius * 1.5);
  const QRectF own(-pad, -pad, size.width() + 2 * pad, size.height() + 2 * pad);
  QImage image;
  // Mapping between the two items only makes sense within one window; otherwise a transparent
  // image takes the picture's place.
  if (backdrop_ && backdrop_->window() == window()) {
    image = backdrop_->pictureImage(mapRectToItem(backdrop_, own), dpr);
    detail::gaussianBlur(image, materialBlurRadius / 2 * dpr);
  } else {
    image = QImage(static_cast<int>(std::ceil(own.width() * dpr)), static_cast<int>(std::ceil(own.height() * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
  }
  QPainter p(&image);
  p.fillRect(QRectF(QPointF(0, 0), own.size()), ColorToken::white(0.08).toQColor());
  p.end();
  // `copy` counts in device pixels. For a 100 × 40 card at ratio 2 the crop starts at (60, 60) and
  // measures 200 × 80.
  return image.copy(QRect(QPoint(static_cast<int>(pad * dpr), static_cast<int>(pad * dpr)),
                          QSize(static_cast<int>(std::ceil(size.width() * dpr)),
                                static_cast<int>(std::ceil(size.height() * dpr)))));
}

void TaglineCardSurface::paintContent(QPainter& painter, const QRectF& box) {
  if (box.isEmpty()) return;
  const QPainterPath shape = ContinuousCorners::roundedRect(box, radius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (titleCardStyle_) {
    // The shadow is cast by the card and its strip together: the card's shape.
    ShadowPainter::paintShadow(painter, shape, shadowColor, shadowRadius, shadowOffset);
    painter.setBrush(ColorToken::white(0.95).toQColor());
    painter.drawPath(shape);
    // Set after the shadow, which lies outside the shape and would be cut away. The clip makes the
    // strip follow the rounded corners.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), stripHeight), accent_);
  } else {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage backdrop = material(box.size(), dpr);
    // Lets the painter draw the pixels at logical size: 200 pixels at ratio 2 cover 100 units.
    backdrop.setDevicePixelRatio(dpr);
    painter.setClipPath(shape);
    painter.setOpacity(materialOpacity);
    painter.drawImage(box.topLeft(), backdrop);
    // Opacity applies to the material alone; left at 0.4 it would also weaken the black layer, to
    // 0.22.
    painter.setOpacity(1);
    painter.fillRect(box, ColorToken::black(0.55).toQColor());
  }
  painter.restore();
}

}  // namespace kelvara
