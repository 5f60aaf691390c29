/*
 * Settles the primary through a lock file and carries links over a local socket. In claim(), the
 * copy that gets the lock listens and answers later copies in serve(); a copy that does not get it
 * uses send() and retries until it is answered or time runs out. lock_ stays held as long as the
 * primary's channel lives, since destroying it releases the lock.
 */
#include "app/Shell/internal/LocalInstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>

#include "SharedModels/KelvaraLog.h"

namespace kelvara::detail {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("SingleInstance");
  return logger;
}

constexpr qint64 maxMessageBytes = 1 << 20;

}  // namespace

LocalInstanceChannel::LocalInstanceChannel(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {
  // Set before listen(), because the access option is applied when the socket is created.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) serve(socket);
  });
}

LocalInstanceChannel::~LocalInstanceChannel() = default;

LocalInstanceChannel::Role LocalInstanceChannel::claim(const QStringList& uris) {
  // mkpath() also succeeds for an existing folder, so the permissions are set each time, not only
  // on creation.
  if (!QDir().mkpath(folder_) ||
      !QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    log().error("Could not make the single-instance folder");
    return Role::failed;
  }
  const QString socketPath = folder_ + QStringLiteral("/instance.socket");
  // A primary that is still starting has the lock but not yet its socket: keep trying a while.
  QDeadlineTimer deadline(10000);
  while (true) {
    lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("/instance.lock"));
    // A timeout of 0 makes the try return at once; the waiting between rounds is done by the sleep
    // below.
    if (lock_->tryLock(0)) {
      // May run only with the lock held: earlier, it could remove the socket of a live primary.
      QLocalServer::removeServer(socketPath);  // left by a copy that died
      if (!server_.listen(socketPath)) {
        log().error("Could not listen for other copies: %{public}s", server_.errorString().toStdString());
      }
      return Role::primary;
    }
    lock_.reset();
    if (send(uris)) return Role::forwarded;
    // Checked only after a try, so at least one is made. send() has its own waits (1, 5 and 15 s),
    // so a round begun just before the 10 s are over can end well after them.
    if (deadline.hasExpired()) break;
    QThread::msleep(100);
  }
  log().error("Another copy holds the single-instance lock but did not answer");
  return Role::failed;
}

bool LocalInstanceChannel::send(const QStringList& uris) {
  QLocalSocket socket;
  socket.connectToServer(folder_ + QStringLiteral("/instance.socket"));
  if (!socket.waitForConnected(1000)) return false;
  const QJsonObject message = uris.isEmpty() ? QJsonObject{{QStringLiteral("activate"), true}}
                                             : QJsonObject{{QStringLiteral("open"), QJsonArray::fromStringList(uris)}};
  socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
  if (!socket.waitForBytesWritten(5000)) return false;
  QDeadlineTimer deadline(15000);
  QByteArray answer;
  while (!answer.contains('\n') && !deadline.hasExpired()) {
    // A false result means either that 100 ms passed or that the connection closed; only the
    // second ends the wait.
    if (!socket.waitForReadyRead(100) && socket.state() != QLocalSocket::ConnectedState) break;
    answer += socket.readAll();
  }
  // The primary disconnects right after answering, so the last bytes may arrive together with the
  // close.
  answer += socket.readAll();
  if (answer.startsWith("ok\n")) {
    log().info("Another copy is running: handed %d link(s) to it", uris.size());
    return true;
  }
  return false;
}

void LocalInstanceChannel::serve(QLocalSocket* socket) {
  socket->setParent(this);
  // deleteLater, because abort() in the handler below can emit disconnected while that handler is
  // still using the socket.
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
    // Tested before looking for a line: a message without a newline would otherwise be buffered
    // without limit.
    if (socket->bytesAvailable() > maxMessageBytes) {
      log().error("Ignoring an oversized message from another copy");
      socket->abort();
      return;
    }
    // A partial line stays in the buffer until readyRead comes again with more.
    if (!socket->canReadLine()) return;
    const QByteArray line = socket->readLine(maxMessageBytes);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      log().error("Ignoring a malformed message from another copy");
      socket->abort();
      return;
    }
    const QJsonObject message = document.object();
    QStringList uris;
    // An "activate" message has no "open" key, which reads as an empty array and leaves uris
    // empty.
    for (const QJsonValue& value : message.value(QStringLiteral("open")).toArray()) {
      if (value.isString()) uris << value.toString();
    }
    // The answer goes out before the signals, so slow slots do not keep the other copy waiting.
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT activated();
    if (!uris.isEmpty()) Q_EMIT opened(uris);
  });
}

}  // namespace kelvara::detail
