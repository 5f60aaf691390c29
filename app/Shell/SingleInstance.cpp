/*
 * Decides whether this process becomes the running copy or hands its links to the one that already
 * is. claim() prefers the session bus: it exports busObject_, asks for the name and, when refused,
 * calls the owner's Activate or Open. Without a usable bus, claimWithoutBus() reaches the same
 * three outcomes through a lock file and a local socket. On either route the primary hears of
 * later copies through activationRequested and urisReceived, so a listener need not know which one
 * was taken.
 */
#include "app/Shell/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>

#include "SharedModels/KelvaraLog.h"
#include "app/Shell/internal/ApplicationBusObject.h"
#include "app/Shell/internal/LocalInstanceChannel.h"

#include <QStandardPaths>

namespace kelvara {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("SingleInstance");
  return logger;
}

constexpr const char* applicationInterface = "org.freedesktop.Application";
// A primary that is still starting answers once its event loop runs; a hung one must not keep
// the second copy waiting for the bus's default 25 s.
constexpr int forwardTimeoutMs = 15000;

}  // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent), busObject_(std::make_unique<detail::ApplicationBusObject>()) {
  // Connected before claim() exports the object, so no bus call can reach it while nothing relays
  // its signals.
  connect(busObject_.get(), &detail::ApplicationBusObject::activated, this, &SingleInstance::activationRequested);
  connect(busObject_.get(), &detail::ApplicationBusObject::opened, this, &SingleInstance::urisReceived);
}

SingleInstance::~SingleInstance() {
  // The shared session connection outlives this object, so the path is withdrawn here, while
  // busObject_ still exists; members are destroyed only after this body.
  if (registered_) QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(objectPath));
}

QVariantMap SingleInstance::platformDataFromEnvironment() {
  QVariantMap data;
  // An empty variable counts as unset: the key is left out, so the primary never receives a blank
  // token.
  if (const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN"); !token.isEmpty()) {
    data.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
  }
  if (const QByteArray id = qgetenv("DESKTOP_STARTUP_ID"); !id.isEmpty()) {
    data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(id));
  }
  return data;
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& uris, const QVariantMap& platformData) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The interface pointer is checked as well because the name request below goes through it.
  if (!bus.isConnected() || bus.interface() == nullptr) {
    log().error("No session bus (%{public}s): the single-instance check uses the runtime folder",
                bus.lastError().message().toStdString());
    return claimWithoutBus(uris);
  }
  const QString name = QString::fromLatin1(busName);
  const QString path = QString::fromLatin1(objectPath);
  // registered_ lets claim() run again without exporting the path twice, which would be refused.
  if (!registered_) {
    registered_ = bus.registerObject(path, QString::fromLatin1(applicationInterface), busObject_.get(),
                                     QDBusConnection::ExportAllSlots);
    if (!registered_) log().error("Could not export the application object on the session bus");
  }

  // The owner can quit between our failed request and our call: then the name is free again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // DontQueueService turns a taken name into an immediate refusal. Queued instead, this copy
    // could become the owner later, after it had already forwarded its links. DontAllowReplacement
    // keeps a later copy from taking the name away.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
      log().info("This copy owns %{public}s", std::string(busName));
      return Outcome::primary;
    }
    if (!reply.isValid()) {
      log().error("Could not ask for the bus name %{public}s: %{public}s", std::string(busName),
                  reply.error().message().toStdString());
    }

    // Activate takes only the platform data, Open takes the links and then the data; the arguments
    // appended below must keep that order to match the slots of ApplicationBusObject.
    QDBusMessage call = uris.isEmpty()
        ? QDBusMessage::createMethodCall(name, path, QString::fromLatin1(applicationInterface), QStringLiteral("Activate"))
        : QDBusMessage::createMethodCall(name, path, QString::fromLatin1(applicationInterface), QStringLiteral("Open"));
    if (uris.isEmpty()) {
      call << platformData;
    } else {
      call << uris << platformData;
    }
    const QDBusMessage answer = bus.call(call, QDBus::Block, forwardTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) {
      log().info("Another copy is running: handed %d link(s) to it", uris.size());
      return Outcome::forwarded;
    }
    const QString error = answer.errorName();
    // These two errors mean that nobody owns the name any more, so the loop asks for it again. Any
    // other error, such as a timeout, ends the claim at once: an owner may exist, and three full
    // waits would take 45 s.
    if (error != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") &&
        error != QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
      log().error("Another copy is running but did not answer: %{public}s", answer.errorMessage().toStdString());
      return Outcome::failed;
    }
  }
  log().error("Could neither own %{public}s nor reach its owner", std::string(busName));
  return Outcome::failed;
}

SingleInstance::Outcome SingleInstance::claimWithoutBus(const QStringList& uris) {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  channel_ = std::make_unique<detail::LocalInstanceChannel>(runtime + QStringLiteral("/kelvara"));
  // The local socket carries no platform data, so the activation is passed on with an empty map.
  connect(channel_.get(), &detail::LocalInstanceChannel::activated, this, [this] { Q_EMIT activationRequested({}); });
  connect(channel_.get(), &detail::LocalInstanceChannel::opened, this, &SingleInstance::urisReceived);
  switch (channel_->claim(uris)) {
    case detail::LocalInstanceChannel::Role::primary: return Outcome::primary;
    case detail::LocalInstanceChannel::Role::forwarded: return Outcome::forwarded;
    case detail::LocalInstanceChannel::Role::failed: break;
  }
  return Outcome::failed;
}

}  // namespace kelvara
