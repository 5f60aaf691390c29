// The view-test harness ends what it starts: a test process that dies without running its
// destructors (abort(), a sanitizer's report, a timeout's kill) leaves no X server behind, and a
// popup Qt left on a test's window goes while the window's scene still exists.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QProcess>
#include <QTest>

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/qt/TiedProcess.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

constexpr const char* kChildVariable = "KELVARA_HARNESS_ABORT_CHILD";

// This process's children, over all its threads.
std::vector<pid_t> ownChildren() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid = 0; list >> pid;) out.push_back(pid);
  }
  return out;
}

// An Xvfb that has not ended (a zombie has).
bool xvfbRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return line.substr(open + 1, close - open - 1) == "Xvfb" && state != 'Z' && state != 'X';
}

TEST(ViewHarness, ATestProcessThatAbortsLeavesNoXServerBehind) {
  if (std::getenv(kChildVariable)) {
    // The child: its harness started an X server for the OpenGL run. Name it, then die at once.
    for (const pid_t pid : ownChildren()) {
      if (xvfbRunning(pid)) std::printf("xvfb %d\n", static_cast<int>(pid));
    }
    std::fflush(stdout);
    std::abort();
  }
  QProcess child;
  tieToTestProcess(child);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildVariable, "1");
  env.insert("KELVARA_VIEW_BACKEND", "gl");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=ViewHarness.ATestProcessThatAbortsLeavesNoXServerBehind")});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child aborts";

  pid_t xvfb = 0;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    if (line.startsWith("xvfb ")) xvfb = static_cast<pid_t>(line.mid(5).toInt());
  }
  ASSERT_GT(xvfb, 0) << "the child's harness ran no X server";
  const bool ended = QTest::qWaitFor([&] { return !xvfbRunning(xvfb); }, 10000);
  if (!ended) ::kill(xvfb, SIGKILL);  // the fault this test is about: do not leave it either
  EXPECT_TRUE(ended) << "Xvfb " << xvfb << " outlived the test process that started it";
}

// A closed folder chooser leaves its implementation (a popup with a list of icons) on the
// window; it must go while the window's scene still exists, or its textures are never freed.
TEST(ViewHarness, APopupLeftOnTheWindowGoesBeforeTheWindowsScene) {
  QPointer<QObject> leftover;
  QPointer<QQuickItem> scene;
  bool sceneAliveWhenItWent = false;
  {
    ViewHarness view({640, 480});
    // As the settings open theirs: made once the scene is on the window, opened at once.
    QQuickItem* root = view.loadSource(
        "import QtQuick\nimport QtQuick.Dialogs\n"
        "Loader { active: false; sourceComponent: FolderDialog { objectName: \"chooser\"; Component.onCompleted: open() } }");
    ASSERT_NE(root, nullptr);
    root->setProperty("active", true);
    QObject* chooser = root->findChild<QObject*>(QStringLiteral("chooser"));
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(view.waitFor([&] {
      for (QObject* child : view.window().children()) {
        if (child->inherits("QQuickPopup")) leftover = child;
      }
      return leftover && chooser->property("visible").toBool();
    }));
    view.wait(200);  // its list and icons are drawn
    QMetaObject::invokeMethod(chooser, "reject");
    root->setProperty("active", false);
    ASSERT_TRUE(view.waitFor([&] { return !root->findChild<QObject*>(QStringLiteral("chooser")); }));
    ASSERT_TRUE(leftover) << "the implementation stays on the window";
    scene = view.window().contentItem();
    QObject::connect(leftover, &QObject::destroyed, [&] { sceneAliveWhenItWent = !scene.isNull(); });
  }
  EXPECT_TRUE(leftover.isNull());
  EXPECT_TRUE(sceneAliveWhenItWent) << "went only after the window's scene";
}

}  // namespace
}  // namespace kelvara::testing
