#pragma once
// QML `VisualEffectView`: the translucent backdrop behind sidebars and sheets.
//
// A Linux desktop offers no portable blur of what lies behind a window, so both blending modes
// paint the material's flat tint: a dark, slightly translucent colour close to what a blurred
// backdrop looks like over this application's dark backgrounds. The item stays "active" always
// (no change when the window loses focus), as the wrapper asks.
//
//   material: "sidebar" (the default), "ultraThin", "hudWindow"
//   blendingMode: "behindWindow" (the default) or "withinWindow"
//
// GUI thread only.

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"

namespace kelvara {

class VisualEffectView : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString material READ material WRITE setMaterial NOTIFY appearanceChanged)
  Q_PROPERTY(QString blendingMode READ blendingMode WRITE setBlendingMode NOTIFY appearanceChanged)
  Q_PROPERTY(QColor tint READ tint NOTIFY appearanceChanged)

 public:
  explicit VisualEffectView(QQuickItem* parent = nullptr);

  QString material() const { return material_; }
  QString blendingMode() const { return blendingMode_; }
  void setMaterial(const QString& v);
  void setBlendingMode(const QString& v);

  /// The flat colour painted for a material (an unknown name paints the sidebar's).
  static QColor tintFor(const QString& material);
  QColor tint() const { return tintFor(material_); }

 signals:
  void appearanceChanged();

 protected:
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  QString material_ = QStringLiteral("sidebar");
  QString blendingMode_ = QStringLiteral("behindWindow");
};

}  // namespace kelvara
