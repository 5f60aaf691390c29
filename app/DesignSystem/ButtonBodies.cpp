/*
 * Turns a control's state flags into the values QML binds to, asking the style rules afresh on
 * each read, so no derived value is stored that could go stale. A setter ignores an unchanged
 * flag; otherwise it stores the flag and then emits the signals that make bindings read again. For
 * the two buttons the motion is recorded between those steps, because a Behavior needs the new
 * duration and easing by the time the bound value changes. The toggle keeps one motion for its
 * whole life.
 */
#include "app/DesignSystem/ButtonBodies.h"

#include "app/DesignSystem/ButtonStyles.h"

namespace kelvara {

void MotionCause::causedBy(const MotionToken& motion) {
  // Tokens are compared by address, not by content, and only the pointer is kept, so a token must
  // outlive the body. Repeated changes with the same cause emit nothing.
  if (motion_ == &motion) return;
  motion_ = &motion;
  Q_EMIT motionChanged();
}

// Accent: the press spring for changes of the pressed flag, the hover ease for the pointer and
// for Reduce Motion.
bool AccentCTABody::lifted() const { return AccentCTAButtonStyle::appearance(pressed_, hovering_, reduceMotion_).lifted; }
double AccentCTABody::scale() const { return AccentCTAButtonStyle::appearance(pressed_, hovering_, reduceMotion_).scale; }
double AccentCTABody::shadowRadius() const {
  return AccentCTAButtonStyle::appearance(pressed_, hovering_, reduceMotion_).shadowRadius;
}
double AccentCTABody::cornerRadius() const { return AccentCTAButtonStyle::cornerRadius; }
QColor AccentCTABody::fill() const { return AccentCTAButtonStyle::fill.toQColor(); }
QColor AccentCTABody::glow() const { return AccentCTAButtonStyle::glow.toQColor(); }
double AccentCTABody::glowOffsetY() const { return AccentCTAButtonStyle::glowOffsetY; }

// Both signals go out after any flag change, even when the style rules happen to give the same
// look.
void AccentCTABody::update(const MotionToken& cause) {
  causedBy(cause);
  Q_EMIT inputChanged();
  Q_EMIT appearanceChanged();
}

void AccentCTABody::setPressed(bool v) {
  if (pressed_ == v) return;
  pressed_ = v;
  update(DSMotion::press());
}

void AccentCTABody::setHovering(bool v) {
  if (hovering_ == v) return;
  hovering_ = v;
  update(DSMotion::hover());
}

void AccentCTABody::setReduceMotion(bool v) {
  if (reduceMotion_ == v) return;
  reduceMotion_ = v;
  update(DSMotion::hover());
}

QColor SecondaryButtonBody::fill() const { return SecondaryButtonStyle::appearance(pressed_, hovering_).fill.toQColor(); }
QColor SecondaryButtonBody::border() const {
  return SecondaryButtonStyle::appearance(pressed_, hovering_).border.toQColor();
}
double SecondaryButtonBody::scale() const { return SecondaryButtonStyle::appearance(pressed_, hovering_).scale; }
double SecondaryButtonBody::cornerRadius() const { return SecondaryButtonStyle::cornerRadius; }
double SecondaryButtonBody::borderWidth() const { return SecondaryButtonStyle::borderWidth; }

void SecondaryButtonBody::setPressed(bool v) {
  if (pressed_ == v) return;
  pressed_ = v;
  // Replaces the hover motion if the pointer came first, so the shared easing and duration
  // describe only the latest change.
  causedBy(DSMotion::press());
  Q_EMIT inputChanged();
  Q_EMIT appearanceChanged();
}

void SecondaryButtonBody::setHovering(bool v) {
  if (hovering_ == v) return;
  hovering_ = v;
  causedBy(DSMotion::hover());
  Q_EMIT inputChanged();
  Q_EMIT appearanceChanged();
}

// Swaps the hover token the base starts with for the toggle's own, which is why setIsOn names no
// cause.
DSToggleBody::DSToggleBody(QObject* parent) : MotionCause(parent) { causedBy(DSToggleStyle::motion()); }

QColor DSToggleBody::track() const { return DSToggleStyle::appearance(isOn_).track.toQColor(); }
QColor DSToggleBody::glow() const { return DSToggleStyle::appearance(isOn_).glow.toQColor(); }
double DSToggleBody::knobX() const { return DSToggleStyle::appearance(isOn_).knobX; }
double DSToggleBody::knobY() const { return DSToggleStyle::appearance(isOn_).knobY; }
double DSToggleBody::trackWidth() const { return DSToggleStyle::width; }
double DSToggleBody::trackHeight() const { return DSToggleStyle::height; }
double DSToggleBody::knobDiameter() const { return DSToggleStyle::knobDiameter; }
double DSToggleBody::glowRadius() const { return DSToggleStyle::glowRadius; }

void DSToggleBody::setIsOn(bool v) {
  if (isOn_ == v) return;
  isOn_ = v;
  // This one signal also announces isOn itself, which has no separate input signal.
  Q_EMIT appearanceChanged();
}

}  // namespace kelvara
