#include "app/DesignSystem/ThumbFramePainter.h"

#include <QLinearGradient>

#include "app/DesignSystem/ContinuousCorners.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/FrameGeometry.h"
#include "app/DesignSystem/PlaceholderPainter.h"
#include "app/DesignSystem/TextPainter.h"
#include "app/DesignSystem/Typography.h"

namespace kelvara {
namespace {

void drawPicture(QPainter& painter, const QRectF& frame, const ThumbFrameContent& content) {
  switch (content.picture) {
    case ThumbFrameContent::Picture::image: {
      const QRectF source = ThumbFrameGeometry::aspectFillSource(QSizeF(content.image.size()), frame.size());
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(frame, content.image, source);
      break;
    }
    case ThumbFrameContent::Picture::placeholder:
      PlaceholderPainter::paint(painter, frame, content.palette, content.seed);
      break;
    case ThumbFrameContent::Picture::none:
      break;
  }
}

}  // namespace

void ThumbFramePainter::paintPicture(QPainter& painter, const QRectF& frame, const ThumbFrameContent& content) {
  if (frame.isEmpty()) return;
  QPainterPath shape = ContinuousCorners::roundedRect(frame, content.cornerRadius);
  if (content.outerClipRadius > 0) {
    shape = shape.intersected(ContinuousCorners::roundedRect(content.outerClipBox, content.outerClipRadius));
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(DSColor::bg3.toQColor());
  painter.drawPath(shape);
  painter.setClipPath(shape, Qt::IntersectClip);
  drawPicture(painter, frame, content);
  painter.restore();
}

void ThumbFramePainter::paint(QPainter& painter, const QRectF& frame, const ThumbFrameContent& content) {
  if (frame.isEmpty()) return;
  paintPicture(painter, frame, content);
  QPainterPath shape = ContinuousCorners::roundedRect(frame, content.cornerRadius);
  if (content.outerClipRadius > 0) {
    shape = shape.intersected(ContinuousCorners::roundedRect(content.outerClipBox, content.outerClipRadius));
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(shape, Qt::IntersectClip);
  painter.translate(frame.topLeft());
  const QSizeF size = frame.size();

  // 3. Legibility gradient behind the texts: transparent above the middle, black 35 % at the bottom.
  if (content.label || content.time) {
    QLinearGradient g(QPointF(0, size.height() / 2), QPointF(0, size.height()));
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, ColorToken::black(0.35).toQColor());
    painter.fillRect(QRectF(0, size.height() / 2, size.width(), size.height() / 2), QBrush(g));
  }

  // 4. Label, top-leading, wrapping within the tile (no line limit).
  if (content.label) {
    TextBlock label{*content.label, Typography::monospacedFont(10, QFont::Bold), ColorToken::white(0.85).toQColor(),
                    size.width() - ThumbFrameGeometry::labelOrigin().x(), Qt::AlignLeft, 0};
    label.paint(painter, ThumbFrameGeometry::labelOrigin(),
                {TextShadow{ColorToken::black(0.6).toQColor(), 4, QPointF(0, 1), false}});
  }

  // 5. Time badge, bottom-trailing.
  if (content.time) {
    TextBlock time{*content.time, Typography::monospacedFont(10.5, QFont::DemiBold), Qt::white,
                   size.width() - 12 - 10, Qt::AlignLeft, 0};
    const QRectF badge = ThumbFrameGeometry::timeBadge(size, time.size());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorToken::black(0.6).toQColor());
    painter.drawPath(ContinuousCorners::roundedRect(badge, 3));
    time.paint(painter, badge.topLeft() + QPointF(5, 1));
  }

  // 6. Progress bar along the bottom: track, then the fill from the leading end.
  if (content.progress) {
    const QRectF track = ThumbFrameGeometry::progressTrack(size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorToken::white(0.25).toQColor());
    painter.drawPath(ContinuousCorners::capsule(track));
    const double fill = ThumbFrameGeometry::progressFillWidth(size, *content.progress);
    if (fill > 0) {
      painter.setBrush(DSColor::accent.toQColor());
      painter.drawPath(ContinuousCorners::capsule(QRectF(track.left(), track.top(), fill, track.height())));
    }
  }
  painter.restore();
}

}  // namespace kelvara
