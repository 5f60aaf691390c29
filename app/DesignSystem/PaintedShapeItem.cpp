#include "app/DesignSystem/PaintedShapeItem.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QQuickPaintedItem>

#include <cmath>
#include <mutex>

namespace kelvara {
namespace detail {
namespace {

// Pixels of painted looks, shared by the render threads of every window.
class PaintedLooks {
 public:
  static PaintedLooks& shared() {
    static PaintedLooks looks;
    return looks;
  }
  QImage find(const QString& key) {
    std::lock_guard lock(mutex_);
    const QImage* kept = cache_.object(key);
    return kept ? *kept : QImage();
  }
  void keep(const QString& key, const QImage& image) {
    std::lock_guard lock(mutex_);
    cache_.insert(key, new QImage(image), static_cast<qsizetype>(image.sizeInBytes() / 1024 + 1));
  }

 private:
  std::mutex mutex_;
  QCache<QString, QImage> cache_{32 * 1024};  // KiB
};

}  // namespace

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
    const QRectF box(bleed_, bleed_, owner_->width(), owner_->height());
    const QString look = owner_->lookKey();
    QPaintDevice* device = painter->device();
    const int type = device ? device->devType() : QInternal::UnknownDevice;
    if (look.isEmpty() || (type != QInternal::Image && type != QInternal::Pixmap)) {
      owner_->paintContent(*painter, box);
      return;
    }
    // The look painted as this painter would paint it (same pixels, transform and hints), onto
    // a clear image, is what painting here gives: the node's image (OpenGL) or pixmap (software)
    // starts clear.
    const QSize size(device->width(), device->height());
    const double dpr = device->devicePixelRatio();
    const QImage::Format format =
        type == QInternal::Image ? static_cast<const QImage*>(device)->format() : QImage::Format_ARGB32_Premultiplied;
    const QTransform t = painter->worldTransform();
    const auto n = [](double v) { return QString::number(v, 'g', 17); };
    const QString key = QStringList{look,
                                    n(box.width()), n(box.height()), n(bleed_),
                                    QString::number(size.width()), QString::number(size.height()), n(dpr),
                                    QString::number(static_cast<int>(format)),
                                    n(t.m11()), n(t.m12()), n(t.m21()), n(t.m22()), n(t.dx()), n(t.dy()),
                                    QString::number(static_cast<int>(painter->renderHints()))}
                            .join(QLatin1Char('|'));
    QImage pixels = PaintedLooks::shared().find(key);
    if (pixels.isNull()) {
      pixels = QImage(size, format);
      pixels.setDevicePixelRatio(dpr);
      pixels.fill(Qt::transparent);
      QPainter offscreen(&pixels);
      offscreen.setRenderHints(painter->renderHints());
      offscreen.setWorldTransform(t);
      owner_->paintContent(offscreen, box);
      offscreen.end();
      PaintedLooks::shared().keep(key, pixels);
    }
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPointF(0, 0), pixels);
    painter->restore();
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

PaintedShapeItem::PaintedShapeItem(QQuickItem* parent) : QQuickItem(parent) {}

PaintedShapeItem::~PaintedShapeItem() = default;

// The surface is made when the item first shows, once QML has set it up: many shapes (hover
// and selection fills) are made hidden and never show.
void PaintedShapeItem::repaint() {
  if (!surface_ && (!isComponentComplete() || !isVisible())) return;
  if (!surface_) {
    surface_ = new detail::PaintSurface(this);
    // Under the item's own children, as if it had been the first of them.
    const QList<QQuickItem*> children = childItems();
    if (children.size() > 1 && children.front() != surface_) surface_->stackBefore(children.front());
  }
  surface_->place(std::max(0.0, std::ceil(bleed())));
}

QString PaintedShapeItem::lookKeyOf(const QColor& color) {
  return color.isValid() ? QString::number(static_cast<quint64>(color.rgba64()), 16) : QStringLiteral("-");
}

void PaintedShapeItem::componentComplete() {
  QQuickItem::componentComplete();
  repaint();
}

void PaintedShapeItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) repaint();
}

void PaintedShapeItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemVisibleHasChanged || !value.boolValue) return;
  if (surface_) surface_->shown();
  else repaint();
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
