#pragma once
// QML `AccountGlyph`: the few icons of the account and credits tabs that the design system's
// icon table lacks ("exclamationmark.triangle.fill", "cloud", "arrow.clockwise",
// "desktopcomputer", "chevron.down", "chevron.right", "rectangle.portrait.and.arrow.right",
// "arrow.right"), drawn as our own vector glyphs filling the item's square in `color`.
// `bold` thickens the strokes (the semibold symbols). An unknown name draws nothing.
// GUI thread only.

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"

namespace kelvara {

class AccountGlyph : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY appearanceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
  Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY appearanceChanged)

 public:
  explicit AccountGlyph(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  QColor color() const { return color_; }
  bool bold() const { return bold_; }
  void setName(const QString& v);
  void setColor(const QColor& v);
  void setBold(bool v);

  static bool has(const QString& name);

 Q_SIGNALS:
  void appearanceChanged();

 protected:
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  QString name_;
  QColor color_ = Qt::white;
  bool bold_ = false;
};

}  // namespace kelvara
