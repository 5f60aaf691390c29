/*
 * Holds the available space and the caption, and derives the rest for QML bindings. Geometry is
 * recomputed on each read from the two stored dimensions, so a change only has to emit
 * layoutChanged; the caption halves are stored and refreshed by their setter.
 */
#include "app/DesignSystem/VerticalFrameLayout.h"

#include "app/DesignSystem/FrameGeometry.h"

namespace kelvara {

QRectF VerticalFrameLayout::frame() const {
  return ThumbFrameGeometry::aspectFit(QSizeF(availableWidth_, availableHeight_), VerticalFrameGeometry::ratio);
}

QRectF VerticalFrameLayout::guideOutline() const { return VerticalFrameGeometry::guideOutline(frame().size()); }

QVariantList VerticalFrameLayout::chromeSegments() const {
  QVariantList out;
  for (int i = 0; i < 6; ++i) out << VerticalFrameGeometry::chromeSegment(frame().size(), i);
  return out;
}

QPointF VerticalFrameLayout::taglineCenter() const { return VerticalFrameGeometry::taglineCenter(frame().size()); }
QPointF VerticalFrameLayout::captionCenter() const { return VerticalFrameGeometry::captionCenter(frame().size()); }
double VerticalFrameLayout::contentWidth() const { return VerticalFrameGeometry::contentWidth(frame().size()); }

void VerticalFrameLayout::setAvailableWidth(double v) {
  if (availableWidth_ == v) return;
  availableWidth_ = v;
  Q_EMIT layoutChanged();
}

void VerticalFrameLayout::setAvailableHeight(double v) {
  if (availableHeight_ == v) return;
  availableHeight_ = v;
  Q_EMIT layoutChanged();
}

void VerticalFrameLayout::setCaptionText(const QString& v) {
  if (captionText_ == v) return;
  captionText_ = v;
  // Both halves are replaced before the signal, so bindings that reread them see parts of the same
  // text: "hello big world" gives "hello big" and "world".
  const CaptionSplit split = splitCaption(v);
  lead_ = split.lead;
  tail_ = split.tail;
  Q_EMIT captionChanged();
}

}  // namespace kelvara
