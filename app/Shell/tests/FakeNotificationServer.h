#pragma once
// A desktop notification server of the test's own on a given bus connection: it records every
// Notify call as it arrived and answers with increasing ids, or with an error when told to.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace kelvara::testing {

class FakeNotificationServer : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    QString appName;
    uint replacesId;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout;
  };

  /// Registers the server on `connection`; false when the name or path is taken.
  bool start(QDBusConnection connection) {
    connection_ = connection;
    return connection_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots) &&
           connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }

  QList<Call> calls;
  bool failCalls = false;

 public Q_SLOTS:
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
    calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    if (failCalls) {
      sendErrorReply(QStringLiteral("org.freedesktop.Notifications.Error.Busy"), QStringLiteral("too many notifications"));
      return 0;
    }
    return ++lastId_;
  }
  QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("sound")}; }
  void CloseNotification(uint) {}

 private:
  QDBusConnection connection_{QString()};
  uint lastId_ = 0;
};

}  // namespace kelvara::testing
