/*
 * Turns each pipelineCompleted post into an attention request and a desktop notification sent over
 * D-Bus. The constructor's connection leads to announce(), which checks the setting, asks for
 * attention, builds the message and sends it without waiting. A watcher later reports the outcome
 * through delivered or failed; a bus that is not connected takes the failed path at once.
 */
#include "app/Shell/BatchCompletionNotifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QWindow>

#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

const platform::Logger& notificationsLog() {
  static const platform::Logger log = KelvaraLog::makeLogger("Notifications");
  return log;
}

}  // namespace

BatchCompletionNotifier::BatchCompletionNotifier(UserDefaults& defaults, QDBusConnection bus, AttentionRequest requestAttention,
                                                 AppNotificationCenter& center, QObject* parent)
    : QObject(parent), defaults_(defaults), bus_(std::move(bus)), requestAttention_(std::move(requestAttention)) {
  connect(&center, &AppNotificationCenter::posted, this, [this](const QString& name, const QVariant&, const QVariantMap&) {
    if (name == app_notification::pipelineCompleted) announce();
  });
}

void BatchCompletionNotifier::alertWindows() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    // Zero means no time limit: the alert lasts until the window becomes active.
    if (window->isVisible()) window->alert(0);
  }
}

QString BatchCompletionNotifier::summary() { return QStringLiteral("Kelvara"); }

QString BatchCompletionNotifier::body() { return QCoreApplication::translate("Shell", "Your clips are ready."); }

QVariantMap BatchCompletionNotifier::hints() {
  return {{QStringLiteral("sound-name"), QString::fromLatin1(soundName)},
          {QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}};
}

void BatchCompletionNotifier::announce() {
  const QVariant setting = defaults_.object(QString::fromLatin1(settingKey));
  // The type is tested first because toBool() also gives false for the number 0 and the text
  // "false", which must count as on.
  if (setting.typeId() == QMetaType::Bool && !setting.toBool()) return;

  // An empty function is accepted and skipped; calling it would throw std::bad_function_call.
  if (requestAttention_) requestAttention_();

  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // D-Bus takes the signature from the C++ types, so the order and the explicit uint and int must
  // stay as they are.
  call << summary()                                 // app_name
       << uint(0)                                   // replaces_id: always a new notification
       << QString::fromLatin1(desktopEntry)         // app_icon: the application's icon by name
       << summary() << body() << QStringList()      // summary, body, no actions
       << hints() << int(-1);                       // the server's default timeout
  if (!bus_.isConnected()) {
    notificationsLog().error("Batch-complete notification not shown: %{public}s", "no session bus");
    Q_EMIT failed(QStringLiteral("no session bus"));
    return;
  }
  // This object is the watcher's parent, so destroying the notifier also drops the report of a
  // call still pending.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    // Deferred, because the watcher is still emitting the signal that runs this lambda.
    finished->deleteLater();
    const QDBusPendingReply<uint> reply = *finished;
    if (reply.isError()) {
      const QString error = reply.error().name() + QStringLiteral(": ") + reply.error().message();
      notificationsLog().error("Batch-complete notification not shown: %{public}s", error.toStdString());
      Q_EMIT failed(error);
      return;
    }
    Q_EMIT delivered(reply.value());
  });
}

}  // namespace kelvara
