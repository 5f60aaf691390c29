#pragma once
// The desktop's "reduce motion" accessibility setting.
//
// Linux has no single switch; GNOME and desktops that follow it publish
// org.gnome.desktop.interface "enable-animations" through the XDG settings portal
// (org.freedesktop.portal.Settings). Reduce motion is on when animations are disabled there.
// KELVARA_REDUCE_MOTION=1 (or 0) overrides the desktop, for tests and for desktops without the
// portal. Without the portal or a session bus the setting reads as off.
//
// `start()` reads the value asynchronously and follows changes; `changed` is emitted on the
// GUI thread. GUI thread only.

#include <QDBusVariant>
#include <QObject>

namespace kelvara {

class ReduceMotionSetting : public QObject {
  Q_OBJECT

 public:
  explicit ReduceMotionSetting(QObject* parent = nullptr);

  bool value() const { return value_; }
  /// True when KELVARA_REDUCE_MOTION decides the value (the desktop is not asked).
  bool overridden() const { return overridden_; }

  void start();

 signals:
  void changed(bool value);

 private slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void set(bool v);
  bool value_ = false;
  bool overridden_ = false;
};

}  // namespace kelvara
