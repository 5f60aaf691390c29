#pragma once
// The single-instance rule without a session bus: a lock file in the user's runtime folder
// decides the primary (stale locks of dead processes are taken over), and a local socket there,
// reachable by this user only, carries a later copy's links to it as one JSON line
// ({"open":[…]} or {"activate":true}, at most 1 MiB), answered with "ok". Main thread only.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalSocket;

namespace kelvara::detail {

class LocalInstanceChannel : public QObject {
  Q_OBJECT

 public:
  enum class Role { primary, forwarded, failed };

  /// `folder`: where the lock and the socket live (created 0700 when missing).
  explicit LocalInstanceChannel(QString folder, QObject* parent = nullptr);
  ~LocalInstanceChannel() override;

  Role claim(const QStringList& uris);

 Q_SIGNALS:
  void activated();
  void opened(const QStringList& uris);

 private:
  bool send(const QStringList& uris);
  void serve(QLocalSocket* socket);

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace kelvara::detail
