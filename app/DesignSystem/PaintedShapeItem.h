#pragma once
// Base of the design system's C++-painted items. The item's geometry is the shape's own box
// (what layouts see); what it paints may reach `bleed()` logical pixels beyond it on every side
// (shadows, glows), drawn by an internal child surface that is that much larger. Painting is a
// plain QPainter function, so the result is the same on the software and OpenGL scene graphs.
//
// GUI thread only. Subclasses call `repaint()` whenever anything they draw changes. While the
// item is hidden (itself or an ancestor) nothing is painted; it paints when it shows again.
//
// Painting holds up the GUI thread (it runs in the scene graph's sync). An item that names its
// look (`lookKey()`) is painted once per look, size and device in the process: every other item
// of the same look copies the kept pixels (a page of identical buttons, rows and icons).

#include <QColor>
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
  /// Everything paintContent() draws besides the box's size, as text: two items giving the same
  /// key at the same size must paint the same pixels. Empty (the default): painted every time.
  virtual QString lookKey() const { return {}; }
  /// A colour as a part of a look key ("-" when it is not set).
  static QString lookKeyOf(const QColor& color);

  void repaint();
  void componentComplete() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  friend class detail::PaintSurface;
  detail::PaintSurface* surface_ = nullptr;  // a child item, made when first shown
};

}  // namespace kelvara
