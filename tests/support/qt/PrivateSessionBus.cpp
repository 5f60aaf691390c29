/*
 * Runs a dbus-daemon for the object's lifetime and takes the bus address from the first line the
 * daemon prints.
 */
#include "tests/support/qt/PrivateSessionBus.h"

#include <QDeadlineTimer>

#include "tests/support/qt/TiedProcess.h"

namespace kelvara::testing {

PrivateSessionBus::PrivateSessionBus() {
  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  // --nofork keeps the daemon the very process that QProcess and the parent-death signal kill.
  daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:tmpdir=") + dir_.path()});
  daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  tieToTestProcess(daemon_);
  daemon_.start();
  if (!daemon_.waitForStarted(10000)) return;
  QDeadlineTimer deadline(10000);
  // An exit without a line ends the wait early, and address_ stays empty.
  while (!daemon_.canReadLine() && !deadline.hasExpired() && daemon_.state() == QProcess::Running) {
    daemon_.waitForReadyRead(100);
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
}

}  // namespace kelvara::testing
