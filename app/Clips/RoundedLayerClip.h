#pragma once
// QML `RoundedLayerClip`: a layer effect that shows its source item clipped to a continuous
// rounded rectangle of `radius` (the shape of ContinuousCorners). Used as
//
//   VideoOutput { layer.enabled: true; layer.effect: RoundedLayerClip { radius: 18 } }
//
// The layer hands its texture in `source`; the clip draws it on a polygon of the rounded shape,
// so everything outside the corners stays transparent (what lies behind shows through). This
// needs a hardware scene graph (OpenGL and the like); on the software renderer the item draws
// nothing, and callers there leave the layer off. GUI thread for the properties; the node is
// built on the render thread.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSGTextureProvider>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class RoundedLayerClip : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

 public:
  explicit RoundedLayerClip(QQuickItem* parent = nullptr);

  QObject* source() const { return source_; }
  double radius() const { return radius_; }
  void setSource(QObject* source);
  void setRadius(double radius);

 Q_SIGNALS:
  void sourceChanged();
  void radiusChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  QPointer<QObject> source_;
  double radius_ = 0;
  bool shapeDirty_ = true;
  // Written while the GUI thread is blocked (updatePaintNode), read on the GUI thread.
  bool drawing_ = false;
  QPointer<QSGTextureProvider> watched_;
};

}  // namespace kelvara
