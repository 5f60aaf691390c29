#include "app/DesignSystem/PaintedShapeItem.h"

#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>

#include <cmath>

namespace kelvara {
namespace detail {

class PaintSurface : public QQuickPaintedItem {
 public:
  explicit PaintSurface(PaintedShapeItem* owner) : QQuickPaintedItem(owner), owner_(owner) {
    setAntialiasing(true);
    setFillColor(Qt::transparent);
    setAcceptedMouseButtons(Qt::NoButton);
  }

  void place(double bleed) {
    bleed_ = bleed;
    setPosition(QPointF(-bleed, -bleed));
    setSize(QSizeF(owner_->width() + 2 * bleed, owner_->height() + 2 * bleed));
    update();
  }

  // Runs while the GUI thread waits in the scene graph's sync. A hidden item (a faded-out
  // selection fill, a row's hover shape) is not painted until it shows.
  void paint(QPainter* painter) override {
    if (!owner_->isVisible()) {
      skippedWhileHidden_ = true;
      return;
    }
    skippedWhileHidden_ = false;
    owner_->paintContent(*painter, QRectF(bleed_, bleed_, owner_->width(), owner_->height()));
  }

  void shown() {
    if (skippedWhileHidden_) update();
  }

 private:
  PaintedShapeItem* owner_;
  double bleed_ = 0;
  bool skippedWhileHidden_ = false;
};

}  // namespace detail

PaintedShapeItem::PaintedShapeItem(QQuickItem* parent)
    : QQuickItem(parent), surface_(new detail::PaintSurface(this)) {}

PaintedShapeItem::~PaintedShapeItem() = default;

void PaintedShapeItem::repaint() { surface_->place(std::max(0.0, std::ceil(bleed()))); }

void PaintedShapeItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) repaint();
}

void PaintedShapeItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemVisibleHasChanged && value.boolValue) surface_->shown();
}

QImage PaintedShapeItem::renderToImage(double devicePixelRatio) {
  const double b = std::max(0.0, std::ceil(bleed()));
  QImage image(static_cast<int>(std::ceil((width() + 2 * b) * devicePixelRatio)),
               static_cast<int>(std::ceil((height() + 2 * b) * devicePixelRatio)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  paintContent(painter, QRectF(b, b, width(), height()));
  return image;
}

}  // namespace kelvara
