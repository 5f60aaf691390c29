#pragma once
// A D-Bus session bus of one test's own (dbus-daemon --session listening in a scratch folder),
// stopped when the object goes (and killed when the test process ends any other way). Programs started with its address see no other copy of the
// application and no other test's. Not thread-safe; the daemon's start blocks up to 10 s.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelvara::testing {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  /// The bus address for DBUS_SESSION_BUS_ADDRESS; empty when the daemon did not start.
  const QString& address() const { return address_; }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

}  // namespace kelvara::testing
