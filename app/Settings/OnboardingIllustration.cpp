/*
 * Paints the pane behind and around one onboarding illustration. Setters store the step or radius,
 * emit stepChanged and ask for a repaint; paintContent then clips, lays down the gradient and
 * glows, and lets OnboardingArtPainter draw on top. artRect supplies the placement both to QML and
 * to the painting, so the two agree.
 */
#include "app/Settings/OnboardingIllustration.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/DesignSystem/DSColor.h"
#include "app/Settings/OnboardingArtPainter.h"

namespace kelvara {
namespace {

void glow(QPainter& p, QPointF centre, double radius, QColor colour) {
  QRadialGradient gradient(centre, radius);
  gradient.setColorAt(0, colour);
  // Only the alpha drops to 0; keeping the same hue at the rim lets the glow fade without turning
  // grey or dark.
  colour.setAlphaF(0);
  gradient.setColorAt(1, colour);
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawEllipse(centre, radius, radius);
}

}  // namespace

OnboardingIllustration::OnboardingIllustration(QQuickItem* parent) : PaintedShapeItem(parent) {
  setClip(true);
}

void OnboardingIllustration::setStep(int step) {
  if (step == step_) return;
  step_ = step;
  Q_EMIT stepChanged();
  repaint();
}

void OnboardingIllustration::setLeadingRadius(double radius) {
  if (radius == leadingRadius_) return;
  leadingRadius_ = radius;
  Q_EMIT stepChanged();
  repaint();
}

QRectF OnboardingIllustration::artRect() const {
  const QSizeF art = OnboardingArtPainter::size(OnboardingArtPainter::forStep(step_));
  // Centres the canvas: a 300 × 400 pane with a 200 × 180 drawing gives (50, 110). In a pane
  // smaller than the drawing the offsets turn negative and the edges are cut evenly.
  return {(width() - art.width()) / 2, (height() - art.height()) / 2, art.width(), art.height()};
}

void OnboardingIllustration::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  PaintedShapeItem::geometryChange(newGeometry, oldGeometry);
  // artRect depends on the item's size and shares this signal; a mere move leaves it unchanged.
  if (newGeometry.size() != oldGeometry.size()) Q_EMIT stepChanged();
}

void OnboardingIllustration::paintContent(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (leadingRadius_ > 0) {
    // Rounded on the left only: the right side runs on past the box and is cut straight.
    QPainterPath clip;
    // With radius 16 and a box 300 wide the shape is 332 wide, so its right-hand curves start at
    // 316, outside the box. The intersection below then cuts it at 300.
    clip.addRoundedRect(box.adjusted(0, 0, leadingRadius_ * 2, 0), leadingRadius_, leadingRadius_);
    painter.setClipPath(clip);
    painter.setClipRect(box, Qt::IntersectClip);
  } else {
    painter.setClipRect(box);
  }
  QLinearGradient base(box.left() + 0.2 * box.width(), box.top(), box.left() + 0.8 * box.width(), box.bottom());
  base.setColorAt(0, DSColor::bg0.toQColor());
  base.setColorAt(1, DSColor::bg1.toQColor());
  painter.fillRect(box, base);

  // The glows are soft radial fades already; their slight blur is left out.
  glow(painter, box.center() + QPointF(-30, -60), 120, DSColor::accent.withOpacity(0.20).toQColor());
  glow(painter, box.center() + QPointF(30, 60), 100, DSColor::info.withOpacity(0.15).toQColor());

  const QRectF art = artRect().translated(box.topLeft());
  // The art painter draws from the origin, so the origin moves to the canvas corner. The clip set
  // earlier stays in place.
  painter.translate(art.topLeft());
  OnboardingArtPainter::paint(painter, OnboardingArtPainter::forStep(step_));
  painter.restore();
}

}  // namespace kelvara
