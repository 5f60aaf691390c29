// Relaunching the built program: the copy that chose a language starts the relaunch shell and
// quits; the shell waits for it to be gone and starts the program again from the same path, and
// the new copy shows the interface in the chosen language.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "tests/support/qt/PrivateSessionBus.h"

namespace kelvara::testing {
namespace {

constexpr int timeoutMs = 60000;  // the program under ASan on a busy machine

bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

QString readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<qint64> pidsIn(const QString& text) {
  QList<qint64> pids;
  static const QRegularExpression line(QStringLiteral("^pid: (\\d+)$"), QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(text); it.hasNext();) pids.append(it.next().captured(1).toLongLong());
  return pids;
}

TEST(RelaunchProcess, NewCopyReplacesTheOldOneInTheChosenLanguage) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());

  // The program under a path the shell must not split or evaluate.
  const QString folder = scratch.path() + QStringLiteral("/Kel vara 'it's\" $(touch pwned) `touch pwned2`");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString program = folder + QStringLiteral("/kelvara copy");
  const QByteArray built = QByteArrayLiteral(KELVARA_APP_PATH);
  if (::link(built.constData(), program.toUtf8().constData()) != 0) {
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(built), program));
  }

  const QString work = scratch.path() + QStringLiteral("/work");
  const QString runtime = scratch.path() + QStringLiteral("/runtime");
  ASSERT_TRUE(QDir().mkpath(work) && QDir().mkpath(runtime));
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("KELVARA_SHELL_TEST_HOOKS"), QStringLiteral("1"));
  env.insert(QStringLiteral("KELVARA_SHELL_TEST_RELAUNCH_TO"), QStringLiteral("ja"));
  env.insert(QStringLiteral("KELVARA_LOG_STDERR"), QStringLiteral("1"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
  env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

  // Output goes to files: the relaunched copy inherits them and outlives the first copy.
  const QString out = scratch.path() + QStringLiteral("/out.txt");
  const QString err = scratch.path() + QStringLiteral("/err.txt");
  QProcess first;
  first.setProcessEnvironment(env);
  first.setWorkingDirectory(work);
  first.setStandardOutputFile(out);
  first.setStandardErrorFile(err);
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  const pid_t firstPid = static_cast<pid_t>(first.processId());

  ASSERT_TRUE(first.waitForFinished(timeoutMs)) << readAll(out).toStdString() << readAll(err).toStdString();
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  const QString before = readAll(out);
  EXPECT_TRUE(before.contains(QStringLiteral("language: system\n"))) << before.toStdString();
  EXPECT_TRUE(before.contains(QStringLiteral("menu: Import Video...\n"))) << before.toStdString();
  EXPECT_TRUE(before.contains(QStringLiteral("relaunch: started\n"))) << before.toStdString();
  EXPECT_FALSE(alive(firstPid)) << "the first copy is gone";

  // The second copy reports itself in the same file.
  pid_t secondPid = 0;
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    const QString text = readAll(out);
    const auto pids = pidsIn(text);
    if (pids.size() >= 2 && text.contains(QStringLiteral("menu: "), Qt::CaseSensitive) &&
        text.lastIndexOf(QStringLiteral("menu: ")) > text.lastIndexOf(QStringLiteral("pid: "))) {
      secondPid = static_cast<pid_t>(pids.last());
      break;
    }
    QTest::qWait(100);
  }
  const QString after = readAll(out);
  ASSERT_NE(secondPid, 0) << after.toStdString() << readAll(err).toStdString();
  EXPECT_NE(secondPid, firstPid);
  EXPECT_TRUE(alive(secondPid)) << "the new copy runs";
  EXPECT_TRUE(after.contains(QStringLiteral("language: ja\n"))) << after.toStdString();
  EXPECT_TRUE(after.contains(QStringLiteral("menu: \u30d3\u30c7\u30aa\u3092\u8aad\u307f\u8fbc\u3080...\n"))) << after.toStdString();
  EXPECT_EQ(after.count(QStringLiteral("single-instance: primary")), 2) << "the new copy owns the name: the old one had let go";
  EXPECT_EQ(after.count(QStringLiteral("relaunch: ")), 1) << "the new copy does not relaunch again";

  // Started from the very same path, and nothing in the path was run by the shell.
  const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(secondPid));
  EXPECT_EQ(exe, program);
  EXPECT_FALSE(QFile::exists(work + QStringLiteral("/pwned")));
  EXPECT_FALSE(QFile::exists(work + QStringLiteral("/pwned2")));

  // Not our child: once it is gone its number may soon be another process's, so it is signalled
  // only while the number still runs this program.
  const auto stillTheCopy = [&] {
    return alive(secondPid) && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(secondPid)) == program;
  };
  ::kill(secondPid, SIGTERM);
  QDeadlineTimer gone(20000);
  while (stillTheCopy() && !gone.hasExpired()) QTest::qWait(50);
  if (stillTheCopy()) ::kill(secondPid, SIGKILL);
}

}  // namespace
}  // namespace kelvara::testing
