#pragma once
// QML `ContinuousRect`: a continuous rounded rectangle (or capsule) with a flat or vertical-
// gradient fill, a border inside its edge and an optional shadow or glow reaching outside its
// box. The building block of buttons, pills, cards, wells and badges.
//
//   ContinuousRect { radius: 8; fillColor: DS.accent; shadowColor: DS.accentGlow; shadowRadius: 10; shadowOffsetY: 2 }
//
// A `*BottomColor` left unset (invalid) means a flat paint; set, a gradient from the top edge to
// the bottom edge (`fillDiagonal`: from the top-leading to the bottom-trailing corner, the
// direction of DSColor.accentGradient). GUI thread only.

#include <QColor>
#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"
#include "app/DesignSystem/SurfacePainter.h"

namespace kelvara {

class ContinuousRect : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY appearanceChanged)
  Q_PROPERTY(bool capsule READ capsule WRITE setCapsule NOTIFY appearanceChanged)
  Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY appearanceChanged)
  Q_PROPERTY(QColor fillBottomColor READ fillBottomColor WRITE setFillBottomColor NOTIFY appearanceChanged)
  Q_PROPERTY(bool fillDiagonal READ fillDiagonal WRITE setFillDiagonal NOTIFY appearanceChanged)
  Q_PROPERTY(bool fillOutside READ fillOutside WRITE setFillOutside NOTIFY appearanceChanged)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY appearanceChanged)
  Q_PROPERTY(QColor borderBottomColor READ borderBottomColor WRITE setBorderBottomColor NOTIFY appearanceChanged)
  Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY appearanceChanged)
  Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY appearanceChanged)
  Q_PROPERTY(double shadowRadius READ shadowRadius WRITE setShadowRadius NOTIFY appearanceChanged)
  Q_PROPERTY(double shadowOffsetX READ shadowOffsetX WRITE setShadowOffsetX NOTIFY appearanceChanged)
  Q_PROPERTY(double shadowOffsetY READ shadowOffsetY WRITE setShadowOffsetY NOTIFY appearanceChanged)

 public:
  explicit ContinuousRect(QQuickItem* parent = nullptr);

  double radius() const { return style_.radius; }
  bool capsule() const { return style_.capsule; }
  QColor fillColor() const { return style_.fill.top; }
  QColor fillBottomColor() const { return style_.fill.bottom.value_or(QColor()); }
  bool fillDiagonal() const { return style_.fill.diagonal; }
  bool fillOutside() const { return style_.fillOutside; }
  QColor borderColor() const { return style_.border.top; }
  QColor borderBottomColor() const { return style_.border.bottom.value_or(QColor()); }
  double borderWidth() const { return style_.borderWidth; }
  QColor shadowColor() const { return shadow_.color; }
  double shadowRadius() const { return shadow_.radius; }
  double shadowOffsetX() const { return shadow_.offset.x(); }
  double shadowOffsetY() const { return shadow_.offset.y(); }

  void setRadius(double v);
  void setCapsule(bool v);
  void setFillColor(const QColor& v);
  void setFillBottomColor(const QColor& v);
  void setFillDiagonal(bool v);
  void setFillOutside(bool v);
  void setBorderColor(const QColor& v);
  void setBorderBottomColor(const QColor& v);
  void setBorderWidth(double v);
  void setShadowColor(const QColor& v);
  void setShadowRadius(double v);
  void setShadowOffsetX(double v);
  void setShadowOffsetY(double v);

  SurfaceStyle style() const;

 signals:
  void appearanceChanged();

 protected:
  double bleed() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;
  QString lookKey() const override;

 private:
  void changed();

  SurfaceStyle style_;
  SurfaceShadow shadow_{QColor(Qt::transparent), 0, QPointF()};
};

}  // namespace kelvara
