#pragma once
// QML `TaglineCardSurface`: the background of the vertical frame's tagline card (radius 4).
//
//   title-card style: white 95 % fill, an `accent` strip 2 high along the top edge (following the
//     card's top corners), and a shadow of black 25 %, radius 8, offset (0, 2);
//   translucent style: black 55 % over an ultra-thin backdrop material at 40 % opacity. There
//     is no platform material here, so the material is made from what lies behind: the
//     `backdrop` tile's picture under the card, blurred (radius 20) with a light white tint.
//     Without a backdrop the material is the tint alone.
//
// GUI thread only; the backdrop must share this item's window.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"
#include "app/DesignSystem/ThumbFrame.h"

namespace kelvara {

class TaglineCardSurface : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool titleCardStyle READ titleCardStyle WRITE setTitleCardStyle NOTIFY appearanceChanged)
  Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY appearanceChanged)
  Q_PROPERTY(kelvara::ThumbFrame* backdrop READ backdrop WRITE setBackdrop NOTIFY appearanceChanged)

 public:
  static constexpr double radius = 4;
  static constexpr double stripHeight = 2;
  static constexpr double materialBlurRadius = 20;
  static constexpr double materialOpacity = 0.4;

  explicit TaglineCardSurface(QQuickItem* parent = nullptr);

  bool titleCardStyle() const { return titleCardStyle_; }
  QColor accent() const { return accent_; }
  ThumbFrame* backdrop() const { return backdrop_; }

  void setTitleCardStyle(bool v);
  void setAccent(const QColor& v);
  void setBackdrop(ThumbFrame* v);

 signals:
  void appearanceChanged();

 protected:
  double bleed() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void backdropChanged();
  QImage material(const QSizeF& size, double devicePixelRatio) const;

  bool titleCardStyle_ = true;
  QColor accent_{20, 184, 166};
  QPointer<ThumbFrame> backdrop_;
};

}  // namespace kelvara
