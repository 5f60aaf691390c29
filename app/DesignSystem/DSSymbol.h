#pragma once
// QML `DSSymbol`: one icon of the icon table (SymbolPainter.h) by its symbol name, `size`
// logical pixels square, in `color`, weight "regular", "semibold" or "bold". An unknown name
// draws nothing (`known` is false). A valid `shadowColor` casts a blurred drop shadow of the
// glyph (`shadowRadius`, `shadowOffsetX/Y`, as ShadowPainter draws it), reaching outside the
// square. GUI thread only.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"
#include "app/DesignSystem/PillStatus.h"

namespace kelvara {

class DSSymbol : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY appearanceChanged)
  Q_PROPERTY(double size READ size WRITE setSize NOTIFY appearanceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
  Q_PROPERTY(QString weight READ weight WRITE setWeight NOTIFY appearanceChanged)
  Q_PROPERTY(bool known READ known NOTIFY appearanceChanged)
  Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY appearanceChanged)
  Q_PROPERTY(double shadowRadius READ shadowRadius WRITE setShadowRadius NOTIFY appearanceChanged)
  Q_PROPERTY(double shadowOffsetX READ shadowOffsetX WRITE setShadowOffsetX NOTIFY appearanceChanged)
  Q_PROPERTY(double shadowOffsetY READ shadowOffsetY WRITE setShadowOffsetY NOTIFY appearanceChanged)

 public:
  explicit DSSymbol(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  double size() const { return size_; }
  QColor color() const { return color_; }
  QString weight() const;
  bool known() const;
  QColor shadowColor() const { return shadowColor_; }
  double shadowRadius() const { return shadowRadius_; }
  double shadowOffsetX() const { return shadowOffset_.x(); }
  double shadowOffsetY() const { return shadowOffset_.y(); }

  void setName(const QString& v);
  void setSize(double v);
  void setColor(const QColor& v);
  void setWeight(const QString& v);
  void setShadowColor(const QColor& v);
  void setShadowRadius(double v);
  void setShadowOffsetX(double v);
  void setShadowOffsetY(double v);

  static SymbolWeight weightFromText(const QString& text);
  static QString weightText(SymbolWeight weight);

 signals:
  void appearanceChanged();

 protected:
  double bleed() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;
  QString lookKey() const override;

 private:
  void changed();
  bool hasShadow() const;
  QString name_;
  double size_ = 9;
  QColor color_ = Qt::white;
  SymbolWeight weight_ = SymbolWeight::regular;
  QColor shadowColor_;
  double shadowRadius_ = 0;
  QPointF shadowOffset_;
};

}  // namespace kelvara
