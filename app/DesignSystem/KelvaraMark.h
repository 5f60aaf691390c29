#pragma once
// QML `KelvaraMark`: the brand mark drawn into a `size` × `size` square centred in the item
// (its implicit size). Takes no data and keeps no state. GUI thread only.

#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"

namespace kelvara {

class KelvaraMark : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)

 public:
  explicit KelvaraMark(QQuickItem* parent = nullptr);
  double size() const { return size_; }
  void setSize(double v);

 signals:
  void sizeChanged();

 protected:
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  double size_ = 64;
};

}  // namespace kelvara
