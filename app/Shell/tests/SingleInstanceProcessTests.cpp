// The built program as a person meets it: copies of `kelvara` on a private session bus. A second
// copy hands its deep link to the first and exits 0; of two copies started together exactly one
// stays; malformed links and odd bus calls are logged and ignored by the running copy.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "tests/support/qt/PrivateSessionBus.h"

namespace kelvara::testing {
namespace {

constexpr int startTimeoutMs = 60000;  // the program under ASan on a busy machine

// One copy of the program, offscreen, with its test hooks on stdout and its log on stderr.
class AppCopy {
 public:
  AppCopy(const QString& busAddress, const QString& dataHome, const QStringList& args, const QString& runtimeDir = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!runtimeDir.isEmpty()) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVARA_SHELL_TEST_HOOKS"), QStringLiteral("1"));
    env.insert(QStringLiteral("KELVARA_LOG_STDERR"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    process_.setProcessEnvironment(env);
    process_.setProgram(QStringLiteral(KELVARA_APP_PATH));
    process_.setArguments(args);
    process_.start();
  }
  ~AppCopy() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }

  bool running() const { return process_.state() != QProcess::NotRunning; }

  /// Lets QProcess see output and the end of the process for up to `ms` (it learns of both only
  /// inside its wait calls).
  void pump(int ms) {
    process_.waitForFinished(ms);
    drain();
  }

  // Reads what is there without waiting.
  void drain() {
    stdout_ += QString::fromUtf8(process_.readAllStandardOutput());
    stderr_ += QString::fromUtf8(process_.readAllStandardError());
  }

  /// Waits until stdout or stderr holds `text`; false at the deadline or when the copy ended first.
  bool waitFor(const QString& text, int timeoutMs = startTimeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
      drain();
      if (stdout_.contains(text) || stderr_.contains(text)) return true;
      if (!running() || deadline.hasExpired()) return false;
      process_.waitForReadyRead(100);
    }
  }

  /// Waits for the copy to end; its exit code, or -1 when it did not end or crashed.
  int waitForExit(int timeoutMs = startTimeoutMs) {
    if (running() && !process_.waitForFinished(timeoutMs)) return -1;
    drain();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }

  const QString& out() const { return stdout_; }
  const QString& err() const { return stderr_; }
  QString describe() const { return QStringLiteral("stdout:\n") + stdout_ + QStringLiteral("\nstderr:\n") + stderr_; }

 private:
  QProcess process_;
  QString stdout_;
  QString stderr_;
};

class SingleInstanceProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) GTEST_SKIP() << "dbus-daemon missing";
    ASSERT_FALSE(bus_.address().isEmpty()) << "the private session bus did not start";
  }

  std::unique_ptr<AppCopy> start(const QString& dataHome, const QStringList& args = {}) {
    return std::make_unique<AppCopy>(bus_.address(), dataHome, args);
  }

  std::unique_ptr<AppCopy> startPrimary(const QStringList& args = {}) {
    auto copy = start(firstData_.path(), args);
    EXPECT_TRUE(copy->waitFor(QStringLiteral("single-instance: primary"))) << copy->describe().toStdString();
    return copy;
  }

  // A call to the running copy's application object from a connection of the test's own; true
  // when it answered with a reply rather than an error.
  bool busCall(const QString& method, const QVariantList& args) {
    QDBusConnection connection = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("shell-test"));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.kelvaraworks.app"), QStringLiteral("/com/kelvaraworks/app"),
                                                       QStringLiteral("org.freedesktop.Application"), method);
    call.setArguments(args);
    const QDBusMessage answer = connection.call(call, QDBus::Block, 30000);
    QDBusConnection::disconnectFromBus(QStringLiteral("shell-test"));
    return answer.type() == QDBusMessage::ReplyMessage;
  }

  PrivateSessionBus bus_;
  QTemporaryDir firstData_;
  QTemporaryDir secondData_;
};

TEST_F(SingleInstanceProcess, SecondCopyHandsItsLinkToTheFirstAndExitsZero) {
  const QString own = QStringLiteral("dirazereroz://purchase-complete");
  auto first = startPrimary({own});
  ASSERT_TRUE(first->waitFor(QStringLiteral("deep-link: ") + own)) << first->describe().toStdString();
  ASSERT_TRUE(first->waitFor(QStringLiteral("Deep link: purchase-complete \u2014 polling account")));

  const QString link = QStringLiteral("dirazereroz://purchase-cancelled/return?session=cs_123&x=%20y");
  auto second = start(secondData_.path(), {link});
  EXPECT_EQ(second->waitForExit(), 0) << second->describe().toStdString();
  EXPECT_TRUE(second->out().contains(QStringLiteral("single-instance: forwarded"))) << second->describe().toStdString();
  EXPECT_FALSE(second->out().contains(QStringLiteral("single-instance: primary")));
  EXPECT_FALSE(second->out().contains(QStringLiteral("deep-link:")));
  // It ended before anything could create its data folder.
  EXPECT_TRUE(QDir(secondData_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

  EXPECT_TRUE(first->waitFor(QStringLiteral("deep-link: ") + link)) << first->describe().toStdString();
  EXPECT_TRUE(first->waitFor(QStringLiteral("Deep link: purchase-cancelled \u2014 no-op")));

  // A copy without links only activates the first one.
  auto third = start(secondData_.path());
  EXPECT_EQ(third->waitForExit(), 0) << third->describe().toStdString();
  EXPECT_TRUE(third->out().contains(QStringLiteral("single-instance: forwarded")));
  EXPECT_TRUE(first->running());
}

TEST_F(SingleInstanceProcess, OfTwoCopiesStartedTogetherExactlyOneStays) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto a = start(firstData_.path(), {QStringLiteral("dirazereroz://purchase-cancelled/a")});
    auto b = start(secondData_.path(), {QStringLiteral("dirazereroz://purchase-cancelled/b")});
    // Wait for one to end, then give the other every chance to end too.
    QDeadlineTimer deadline(startTimeoutMs);
    while (a->running() && b->running() && !deadline.hasExpired()) {
      a->pump(25);
      b->pump(25);
    }
    AppCopy* ended = a->running() ? b.get() : a.get();
    AppCopy* stays = a->running() ? a.get() : b.get();
    ASSERT_FALSE(ended->running()) << "neither copy ended\n" << a->describe().toStdString() << b->describe().toStdString();
    EXPECT_EQ(ended->waitForExit(), 0) << ended->describe().toStdString();
    ASSERT_TRUE(stays->waitFor(QStringLiteral("single-instance: primary"))) << stays->describe().toStdString();
    stays->pump(500);
    EXPECT_TRUE(stays->running()) << stays->describe().toStdString();
    // Both links reach the copy that stays: its own and the one handed over.
    EXPECT_TRUE(stays->waitFor(QStringLiteral("deep-link: dirazereroz://purchase-cancelled/a")));
    EXPECT_TRUE(stays->waitFor(QStringLiteral("deep-link: dirazereroz://purchase-cancelled/b"))) << stays->describe().toStdString();
  }
}

TEST_F(SingleInstanceProcess, MalformedLinksAndOddCallsAreLoggedAndIgnored) {
  auto first = startPrimary({QStringLiteral("not a link at all")});
  ASSERT_TRUE(first->waitFor(QStringLiteral("Ignoring deep link with unexpected scheme"))) << first->describe().toStdString();

  const QStringList malformed = {
      QStringLiteral("https://purchase-complete"), QStringLiteral("dirazereroz:"), QStringLiteral("dirazereroz://"),
      QStringLiteral("dirazereroz://%%%zz"),        QStringLiteral("::::"),        QStringLiteral("dirazereroz://[::1"),
      QString(20000, QLatin1Char('x')),
  };
  auto second = start(secondData_.path(), malformed);
  EXPECT_EQ(second->waitForExit(), 0) << second->describe().toStdString();
  // The links are handled in order: once the last one is logged, all are.
  ASSERT_TRUE(first->waitFor(QStringLiteral("deep-link: ") + malformed.last()));
  first->waitFor(QStringLiteral("never printed"), 1000);
  EXPECT_EQ(first->err().count(QStringLiteral("Deep link: unhandled action")), 4) << first->describe().toStdString();
  EXPECT_EQ(first->err().count(QStringLiteral("Ignoring deep link with unexpected scheme")), 4);

  // Bus calls with wrong or empty arguments: an error reply or nothing, never a crash.
  EXPECT_FALSE(busCall(QStringLiteral("Open"), {QStringLiteral("dirazereroz://purchase-complete")}));
  EXPECT_FALSE(busCall(QStringLiteral("Quit"), {}));
  EXPECT_FALSE(busCall(QStringLiteral("Activate"), {42}));
  EXPECT_TRUE(busCall(QStringLiteral("Open"), {QStringList{}, QVariantMap{}}));
  EXPECT_TRUE(busCall(QStringLiteral("Activate"), {QVariantMap{{QStringLiteral("activation-token"), 7}}}));
  EXPECT_TRUE(busCall(QStringLiteral("ActivateAction"), {QStringLiteral("quit"), QVariantList{}, QVariantMap{}}));

  // Still running and still handling links.
  auto third = start(secondData_.path(), {QStringLiteral("dirazereroz://purchase-cancelled")});
  EXPECT_EQ(third->waitForExit(), 0);
  EXPECT_TRUE(first->waitFor(QStringLiteral("Deep link: purchase-cancelled \u2014 no-op"))) << first->describe().toStdString();
  EXPECT_TRUE(first->running());
}

// Without a session bus the runtime folder's lock decides, and its socket carries the link.
TEST(SingleInstanceWithoutBus, RuntimeFolderDecidesAndCarriesTheLink) {
  QTemporaryDir scratch;
  const QString noBus = QStringLiteral("unix:path=") + scratch.path() + QStringLiteral("/no-bus");
  const QString runtime = scratch.path() + QStringLiteral("/runtime");
  ASSERT_TRUE(QDir().mkpath(runtime));
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString data = scratch.path() + QStringLiteral("/data");

  // Two together: one stays.
  auto a = std::make_unique<AppCopy>(noBus, data, QStringList{QStringLiteral("dirazereroz://purchase-cancelled/a")}, runtime);
  auto b = std::make_unique<AppCopy>(noBus, data, QStringList{QStringLiteral("dirazereroz://purchase-cancelled/b")}, runtime);
  QDeadlineTimer deadline(startTimeoutMs);
  while (a->running() && b->running() && !deadline.hasExpired()) {
    a->pump(25);
    b->pump(25);
  }
  AppCopy* ended = a->running() ? b.get() : a.get();
  AppCopy* stays = a->running() ? a.get() : b.get();
  ASSERT_FALSE(ended->running()) << a->describe().toStdString() << b->describe().toStdString();
  EXPECT_EQ(ended->waitForExit(), 0) << ended->describe().toStdString();
  ASSERT_TRUE(stays->waitFor(QStringLiteral("single-instance: primary"))) << stays->describe().toStdString();
  EXPECT_TRUE(stays->err().contains(QStringLiteral("the single-instance check uses the runtime folder")));
  EXPECT_TRUE(stays->waitFor(QStringLiteral("deep-link: dirazereroz://purchase-cancelled/a")));
  EXPECT_TRUE(stays->waitFor(QStringLiteral("deep-link: dirazereroz://purchase-cancelled/b"))) << stays->describe().toStdString();

  // A malformed message on the socket is logged and ignored.
  {
    QLocalSocket socket;
    socket.connectToServer(runtime + QStringLiteral("/kelvara/instance.socket"));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("{not json\n");
    socket.waitForBytesWritten(5000);
    EXPECT_TRUE(stays->waitFor(QStringLiteral("Ignoring a malformed message from another copy")));
  }
  auto later = std::make_unique<AppCopy>(noBus, data, QStringList{QStringLiteral("dirazereroz://purchase-complete")}, runtime);
  EXPECT_EQ(later->waitForExit(), 0) << later->describe().toStdString();
  EXPECT_TRUE(stays->waitFor(QStringLiteral("Deep link: purchase-complete \u2014 polling account"))) << stays->describe().toStdString();
  EXPECT_TRUE(stays->running());
}

}  // namespace
}  // namespace kelvara::testing
