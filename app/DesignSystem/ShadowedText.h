#pragma once
// QML `ShadowedText`: text with blurred drop shadows, painted in C++ so the shadows exist on
// every scene-graph backend. Wraps at `maxWidth` (none when 0); lines are aligned by
// `horizontalAlignment` (Text.AlignLeft / AlignHCenter / AlignRight) inside the item's width.
// Its implicit size is the laid-out text; shadows reach outside it without changing the layout.
//
//   shadows: [ { color: "#D9000000", radius: 4, x: 0, y: 2 },
//              { color: "#80000000", radius: 14, includesEarlier: true } ]
//
// `includesEarlier` casts that shadow from the text together with the shadows listed before it.
// GUI thread only.

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "app/DesignSystem/PaintedShapeItem.h"
#include "app/DesignSystem/TextPainter.h"

namespace kelvara {

class ShadowedText : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY layoutChanged)
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY layoutChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY layoutChanged)
  Q_PROPERTY(double maxWidth READ maxWidth WRITE setMaxWidth NOTIFY layoutChanged)
  Q_PROPERTY(int horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY layoutChanged)
  Q_PROPERTY(double extraLineSpacing READ extraLineSpacing WRITE setExtraLineSpacing NOTIFY layoutChanged)
  Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY layoutChanged)

 public:
  explicit ShadowedText(QQuickItem* parent = nullptr);

  QString text() const { return block_.text; }
  QFont font() const { return block_.font; }
  QColor color() const { return block_.color; }
  double maxWidth() const { return block_.maxWidth; }
  int horizontalAlignment() const { return block_.alignment; }
  double extraLineSpacing() const { return block_.extraLineSpacing; }
  QVariantList shadows() const { return shadowList_; }

  void setText(const QString& v);
  void setFont(const QFont& v);
  void setColor(const QColor& v);
  void setMaxWidth(double v);
  void setHorizontalAlignment(int v);
  void setExtraLineSpacing(double v);
  void setShadows(const QVariantList& v);

 signals:
  void layoutChanged();

 protected:
  double bleed() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  void relayout();
  TextBlock block_;
  QVariantList shadowList_;
  std::vector<TextShadow> shadows_;
};

}  // namespace kelvara
