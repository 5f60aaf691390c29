#pragma once
// The wordmark's measures and its name: "Kel" in DSColor::textPrimary followed, with no gap, by
// "vara" filled with DSColor::accentGradient over that run's own bounds; bold UI font at the type
// size f with tracking f × −0.02. Everything else (mark size 1.16 f, gap 0.28 f) is derived from
// f too. The QML component KelvaraWordmark sets the mark beside this item. GUI thread only.

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"

namespace kelvara {

struct KelvaraWordmarkGeometry {
  double markSize;
  double spacing;
  double tracking;
  static KelvaraWordmarkGeometry forFontSize(double f) { return {f * 1.16, f * 0.28, f * -0.02}; }
};

class KelvaraWordmarkName : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY layoutChanged)
  Q_PROPERTY(QString firstRun READ firstRun WRITE setFirstRun NOTIFY layoutChanged)
  Q_PROPERTY(QString secondRun READ secondRun WRITE setSecondRun NOTIFY layoutChanged)
  Q_PROPERTY(double markSize READ markSize NOTIFY layoutChanged)
  Q_PROPERTY(double spacing READ spacing NOTIFY layoutChanged)
  Q_PROPERTY(double tracking READ tracking NOTIFY layoutChanged)
  /// Width of the first run (where the gradient run starts).
  Q_PROPERTY(double firstRunWidth READ firstRunWidth NOTIFY layoutChanged)

 public:
  explicit KelvaraWordmarkName(QQuickItem* parent = nullptr);

  double fontSize() const { return fontSize_; }
  QString firstRun() const { return first_; }
  QString secondRun() const { return second_; }
  double markSize() const { return KelvaraWordmarkGeometry::forFontSize(fontSize_).markSize; }
  double spacing() const { return KelvaraWordmarkGeometry::forFontSize(fontSize_).spacing; }
  double tracking() const { return KelvaraWordmarkGeometry::forFontSize(fontSize_).tracking; }
  double firstRunWidth() const;

  void setFontSize(double v);
  void setFirstRun(const QString& v);
  void setSecondRun(const QString& v);

 signals:
  void layoutChanged();

 protected:
  void componentComplete() override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  void relayout();
  double fontSize_ = 20;
  QString first_ = QStringLiteral("Kel");
  QString second_ = QStringLiteral("vara");
};

}  // namespace kelvara
