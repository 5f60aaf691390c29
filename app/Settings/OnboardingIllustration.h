#pragma once
// QML `OnboardingIllustration`: the onboarding card's illustration pane for one step — the dark
// diagonal gradient, the two soft glows (accent up-left, info down-right) and the step's
// illustration centred on them — painted in C++ so it looks the same on every scene graph.
// GUI thread only.

#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/PaintedShapeItem.h"

namespace kelvara {

class OnboardingIllustration : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
  /// The illustration's canvas within the pane, in the item's coordinates (for tests).
  Q_PROPERTY(QRectF artRect READ artRect NOTIFY stepChanged)
  /// The card's corner radius on the pane's leading (left) corners; the pane is clipped to it.
  Q_PROPERTY(double leadingRadius READ leadingRadius WRITE setLeadingRadius NOTIFY stepChanged)

 public:
  explicit OnboardingIllustration(QQuickItem* parent = nullptr);

  int step() const { return step_; }
  void setStep(int step);
  QRectF artRect() const;
  double leadingRadius() const { return leadingRadius_; }
  void setLeadingRadius(double radius);

 Q_SIGNALS:
  void stepChanged();

 protected:
  void paintContent(QPainter& painter, const QRectF& box) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  int step_ = 0;
  double leadingRadius_ = 0;
};

}  // namespace kelvara
