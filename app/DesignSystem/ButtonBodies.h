#pragma once
// The QML side of the button styles and the toggle: objects that take a control's state and
// give what the QML component binds to (ButtonStyles.h holds the rules). Each also says which
// motion token animates the latest change, so a QML Behavior picks the press spring for a press
// and the hover ease for a hover:
//
//   AccentCTABody { id: body; pressed: control.pressed; hovering: control.hovered; reduceMotion: DS.reduceMotion }
//   scale: body.scale
//   Behavior on scale { NumberAnimation { duration: body.duration; easing: body.easing } }
//
// GUI thread only.

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/DesignSystem/DSMotion.h"

namespace kelvara {

/// Shared by the bodies: the motion of the latest change.
class MotionCause : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QEasingCurve easing READ easing NOTIFY motionChanged)
  Q_PROPERTY(int duration READ duration NOTIFY motionChanged)

 public:
  using QObject::QObject;
  QEasingCurve easing() const { return motion_->easing(); }
  int duration() const { return motion_->durationMs(); }

 signals:
  void motionChanged();

 protected:
  /// Call before announcing the changed values.
  void causedBy(const MotionToken& motion);

 private:
  const MotionToken* motion_ = &DSMotion::hover();
};

class AccentCTABody : public MotionCause {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY inputChanged)
  Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY inputChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputChanged)
  Q_PROPERTY(bool lifted READ lifted NOTIFY appearanceChanged)
  Q_PROPERTY(double scale READ scale NOTIFY appearanceChanged)
  Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY appearanceChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)
  Q_PROPERTY(QColor fill READ fill CONSTANT)
  Q_PROPERTY(QColor glow READ glow CONSTANT)
  Q_PROPERTY(double glowOffsetY READ glowOffsetY CONSTANT)

 public:
  using MotionCause::MotionCause;

  bool pressed() const { return pressed_; }
  bool hovering() const { return hovering_; }
  bool reduceMotion() const { return reduceMotion_; }
  bool lifted() const;
  double scale() const;
  double shadowRadius() const;
  double cornerRadius() const;
  QColor fill() const;
  QColor glow() const;
  double glowOffsetY() const;

  void setPressed(bool v);
  void setHovering(bool v);
  void setReduceMotion(bool v);

 signals:
  void inputChanged();
  void appearanceChanged();

 private:
  void update(const MotionToken& cause);
  bool pressed_ = false;
  bool hovering_ = false;
  bool reduceMotion_ = false;
};

class SecondaryButtonBody : public MotionCause {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY inputChanged)
  Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY inputChanged)
  Q_PROPERTY(QColor fill READ fill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor border READ border NOTIFY appearanceChanged)
  Q_PROPERTY(double scale READ scale NOTIFY appearanceChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)
  Q_PROPERTY(double borderWidth READ borderWidth CONSTANT)
  /// Fill changes follow the pointer only, scale changes the press only: their motions.
  Q_PROPERTY(QEasingCurve hoverEasing READ hoverEasing CONSTANT)
  Q_PROPERTY(int hoverDuration READ hoverDuration CONSTANT)
  Q_PROPERTY(QEasingCurve pressEasing READ pressEasing CONSTANT)
  Q_PROPERTY(int pressDuration READ pressDuration CONSTANT)

 public:
  using MotionCause::MotionCause;

  bool pressed() const { return pressed_; }
  bool hovering() const { return hovering_; }
  QColor fill() const;
  QColor border() const;
  double scale() const;
  double cornerRadius() const;
  double borderWidth() const;
  QEasingCurve hoverEasing() const { return DSMotion::hover().easing(); }
  int hoverDuration() const { return DSMotion::hover().durationMs(); }
  QEasingCurve pressEasing() const { return DSMotion::press().easing(); }
  int pressDuration() const { return DSMotion::press().durationMs(); }

  void setPressed(bool v);
  void setHovering(bool v);

 signals:
  void inputChanged();
  void appearanceChanged();

 private:
  bool pressed_ = false;
  bool hovering_ = false;
};

class DSToggleBody : public MotionCause {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isOn READ isOn WRITE setIsOn NOTIFY appearanceChanged)
  Q_PROPERTY(QColor track READ track NOTIFY appearanceChanged)
  Q_PROPERTY(QColor glow READ glow NOTIFY appearanceChanged)
  Q_PROPERTY(double knobX READ knobX NOTIFY appearanceChanged)
  Q_PROPERTY(double knobY READ knobY CONSTANT)
  Q_PROPERTY(double trackWidth READ trackWidth CONSTANT)
  Q_PROPERTY(double trackHeight READ trackHeight CONSTANT)
  Q_PROPERTY(double knobDiameter READ knobDiameter CONSTANT)
  Q_PROPERTY(double glowRadius READ glowRadius CONSTANT)

 public:
  explicit DSToggleBody(QObject* parent = nullptr);

  bool isOn() const { return isOn_; }
  QColor track() const;
  QColor glow() const;
  double knobX() const;
  double knobY() const;
  double trackWidth() const;
  double trackHeight() const;
  double knobDiameter() const;
  double glowRadius() const;

  void setIsOn(bool v);

 signals:
  void appearanceChanged();

 private:
  bool isOn_ = false;
};

}  // namespace kelvara
