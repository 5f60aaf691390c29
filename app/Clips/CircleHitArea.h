#pragma once
// QML `CircleHitArea`: a containment mask that makes an item answer to points inside the circle
// inscribed in its box only (round buttons: a press or hover in a corner misses them).
//
//   T.AbstractButton { containmentMask: CircleHitArea { width: button.width; height: button.height } }
//
// Coordinates are the masked item's own. GUI thread only.

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class CircleHitArea : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY shapeChanged)
  Q_PROPERTY(double height READ height WRITE setHeight NOTIFY shapeChanged)

 public:
  explicit CircleHitArea(QObject* parent = nullptr) : QObject(parent) {}

  double width() const { return width_; }
  double height() const { return height_; }
  void setWidth(double v);
  void setHeight(double v);

  Q_INVOKABLE bool contains(const QPointF& point) const;

 Q_SIGNALS:
  void shapeChanged();

 private:
  double width_ = 0;
  double height_ = 0;
};

}  // namespace kelvara
