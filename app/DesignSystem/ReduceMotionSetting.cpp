/*
 * Keeps a boolean that is the inverse of the desktop's enable-animations value, fed by one
 * asynchronous Read call and by the SettingChanged signal. Both unwrap the value and go through
 * set(), which emits only when the value differs. A non-empty environment variable fixes the value
 * in the constructor and makes start() return at once.
 */
#include "app/DesignSystem/ReduceMotionSetting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kelvara {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.gnome.desktop.interface");
const QString key = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant v) {
  while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v;
}

}  // namespace

ReduceMotionSetting::ReduceMotionSetting(QObject* parent) : QObject(parent) {
  const QByteArray env = qgetenv("KELVARA_REDUCE_MOTION");
  if (!env.isEmpty()) {
    overridden_ = true;
    // Other non-empty text, such as "0" or "yes", still overrides the desktop and reads as off.
    value_ = env == "1" || env.compare("true", Qt::CaseInsensitive) == 0;
  }
}

void ReduceMotionSetting::set(bool v) {
  if (value_ == v) return;
  value_ = v;
  Q_EMIT changed(v);
}

void ReduceMotionSetting::start() {
  if (overridden_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Subscribed before the Read call is sent, so a change made while the reply is pending is not
  // missed.
  bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
              SLOT(settingChanged(QString, QString, QDBusVariant)));
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
  call << group << key;
  // The call waits at most 2000 ms; on an error or timeout value_ stays as it was.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QVariant> reply = *w;
    if (!reply.isError()) {
      const QVariant v = unwrap(reply.value());
      // Animations enabled means reduce motion off, hence the negation. A value that is not a bool
      // is ignored.
      if (v.typeId() == QMetaType::Bool) set(!v.toBool());
    }
    w->deleteLater();
  });
}

void ReduceMotionSetting::settingChanged(const QString& changedGroup, const QString& changedKey,
                                         const QDBusVariant& value) {
  // The signal also reports other settings, so anything but this group and key is dropped.
  if (changedGroup != group || changedKey != key) return;
  const QVariant v = unwrap(value.variant());
  if (v.typeId() == QMetaType::Bool) set(!v.toBool());
}

}  // namespace kelvara
