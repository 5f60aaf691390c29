/*
 * Receives the org.freedesktop.Application calls and passes them on as the signals activated and
 * opened, once callerIsThisUser() has accepted the caller; a refused call gets its error reply
 * there.
 */
#include "app/Shell/internal/ApplicationBusObject.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <unistd.h>

#include "SharedModels/KelvaraLog.h"

namespace kelvara::detail {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("SingleInstance");
  return logger;
}

}  // namespace

bool ApplicationBusObject::callerIsThisUser() {
  // A direct C++ call has no bus message to inspect, so it is accepted before connection() and
  // message() are used.
  if (!calledFromDBus()) return true;
  // The user id comes from the bus, not from the caller's arguments. A failed lookup counts as a
  // refusal.
  const auto reply = connection().interface()->serviceUid(message().service());
  if (reply.isValid() && reply.value() == ::getuid()) return true;
  log().error("Refusing an activation from a peer of another user");
  sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the same user may activate the application"));
  return false;
}

void ApplicationBusObject::Activate(const QVariantMap& platformData) {
  if (!callerIsThisUser()) return;
  Q_EMIT activated(platformData);
}

void ApplicationBusObject::Open(const QStringList& uris, const QVariantMap& platformData) {
  if (!callerIsThisUser()) return;
  // activated goes first, so the window is asked forward before the links are handled; an Open
  // without links is a plain activation.
  Q_EMIT activated(platformData);
  if (!uris.isEmpty()) Q_EMIT opened(uris);
}

void ApplicationBusObject::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap& platformData) {
  if (!callerIsThisUser()) return;
  // The application has no desktop actions: an action only brings the window forward.
  log().info("Ignoring the desktop action %s", actionName.toStdString());
  Q_EMIT activated(platformData);
}

}  // namespace kelvara::detail
