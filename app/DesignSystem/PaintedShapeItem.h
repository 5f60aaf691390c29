#pragma once
// Base of the design system's C++-painted items. The item's geometry is the shape's own box
// (what layouts see); what it paints may reach `bleed()` logical pixels beyond it on every side
// (shadows, glows), drawn by an internal child surface that is that much larger. Painting is a
// plain QPainter function, so the result is the same on the software and OpenGL scene graphs.
//
// GUI thread only. Subclasses call `repaint()` whenever anything they draw changes. While the
// item is hidden (itself or an ancestor) nothing is painted; it paints when it shows again.

#include <QQuickItem>
#include <QRectF>

class QPainter;

namespace kelvara {

namespace detail {
class PaintSurface;
}

class PaintedShapeItem : public QQuickItem {
  Q_OBJECT

 public:
  explicit PaintedShapeItem(QQuickItem* parent = nullptr);
  ~PaintedShapeItem() override;

  /// Renders what the item paints (bleed included) into an image, for tests and thumbnails.
  QImage renderToImage(double devicePixelRatio = 1.0);

 protected:
  /// Room needed around the box, in logical pixels.
  virtual double bleed() const { return 0; }
  /// Paint the item; `box` is the item's box in the painter's coordinates.
  virtual void paintContent(QPainter& painter, const QRectF& box) = 0;

  void repaint();
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  friend class detail::PaintSurface;
  detail::PaintSurface* surface_;
};

}  // namespace kelvara
