#pragma once
// The drop zone's painted face: the rounded surface (radius 18), the radial accent glow from
// its centre (radius 280) and the border, solid 2 pt while a drag is over it, else dashed
// (8 on 5) at 1.5 pt in the accent at 42 % scaled by `borderScale`. Painted with QPainter, so
// it looks the same on every scene graph. GUI thread only.

#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"

namespace kelvara {

class DropZoneSurface : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY appearanceChanged)
  /// The accent stop's opacity of the glow (0.22 active, 0.12 hovered, 0.05 at rest).
  Q_PROPERTY(double glowOpacity READ glowOpacity WRITE setGlowOpacity NOTIFY appearanceChanged)
  /// 0.6 hovered, 0.32 at rest.
  Q_PROPERTY(double borderScale READ borderScale WRITE setBorderScale NOTIFY appearanceChanged)

 public:
  explicit DropZoneSurface(QQuickItem* parent = nullptr) : PaintedShapeItem(parent) {}

  bool active() const { return active_; }
  void setActive(bool value);
  double glowOpacity() const { return glowOpacity_; }
  void setGlowOpacity(double value);
  double borderScale() const { return borderScale_; }
  void setBorderScale(double value);

 Q_SIGNALS:
  void appearanceChanged();

 protected:
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  bool active_ = false;
  double glowOpacity_ = 0.05;
  double borderScale_ = 0.32;
};

}  // namespace kelvara
