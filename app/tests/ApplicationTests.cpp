// The application as a person meets it: its main window loads and shows the design system, and
// the built program, started as `./dev run` starts it, opens that window on an X display.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <filesystem>

#include "app/DesignSystem/DSColor.h"
#include "app/tests/XwdImage.h"
#include "tests/support/qt/PrivateSessionBus.h"
#include "tests/support/qt/ViewHarness.h"
#include "tests/support/qt/XvfbServer.h"

Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)

namespace kelvara::testing {
namespace {

std::filesystem::path shotPath(const char* name) {
  const auto dir = viewShotsDir() / viewBackendName();
  std::filesystem::create_directories(dir);
  return dir / (std::string("Application.") + name + ".png");
}

// Pixels of `frame` inside `area` near `target` (sum of channel differences at most 24).
int pixelsNear(const QImage& frame, const QRect& area, const QColor& target) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = frame.pixelColor(x, y);
      if (std::abs(c.red() - target.red()) + std::abs(c.green() - target.green()) + std::abs(c.blue() - target.blue()) <= 24) {
        ++count;
      }
    }
  }
  return count;
}

// What the window shows until the screens arrive: the pane background with the wordmark in its
// middle ("Kel" in the primary text colour, the mark and "vara" in teal).
void expectPlaceholderWindow(const QImage& frame) {
  ASSERT_EQ(frame.size(), QSize(1280, 800));
  EXPECT_TRUE(colorNear(frame.pixelColor(10, 10), DSColor::bg1.toQColor(), 2)) << describe(frame.pixelColor(10, 10));
  EXPECT_TRUE(colorNear(frame.pixelColor(1270, 790), DSColor::bg1.toQColor(), 2));
  const QRect middle(440, 340, 400, 120);
  EXPECT_GT(pixelsNear(frame, middle, DSColor::textPrimary.toQColor()), 50);
  EXPECT_GT(pixelsNear(frame, middle, DSColor::accent.toQColor()), 50);
  EXPECT_EQ(pixelsNear(frame, QRect(0, 0, 400, 300), DSColor::accent.toQColor()), 0);
}

TEST(Application, MainWindowOpensWithTheWordmarkOnThePaneBackground) {
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.load(QUrl::fromLocalFile(QStringLiteral(KELVARA_APP_MAIN_QML)));
  ASSERT_EQ(engine.rootObjects().size(), 1);
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->objectName(), "mainWindow");
  EXPECT_EQ(window->title(), "Kelvara");
  EXPECT_EQ(window->minimumSize(), QSize(880, 640));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto* wordmark = window->findChild<QQuickItem*>(QStringLiteral("placeholderWordmark"));
  ASSERT_TRUE(wordmark);
  EXPECT_NEAR(wordmark->x() + wordmark->width() / 2, 640, 1);
  QTest::qWait(200);
  const QImage frame = window->grabWindow().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(frame.save(QString::fromStdString(shotPath("MainWindow").string())));
  expectPlaceholderWindow(frame);
}

// Runs a command to its end and returns its standard output (empty when it failed).
QByteArray run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, arguments);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

// The built program on its own X server (software scene graph in the offscreen run, OpenGL in
// the GL run): its window appears under its title and shows what the in-process test shows.
TEST(Application, ProgramOpensItsWindowOnAnXDisplay) {
  XvfbServer xvfb;
  // A bus of its own: on a shared one, a copy started by another test would own the name and
  // this one would hand over to it and end.
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  env.insert("DISPLAY", QString::fromStdString(xvfb.display()));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  if (viewBackend() == ViewBackend::gl) {
    env.remove("QT_QUICK_BACKEND");
    env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  } else {
    env.insert("QT_QUICK_BACKEND", "software");
  }
  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(QStringLiteral(KELVARA_APP_PATH), {});
  ASSERT_TRUE(app.waitForStarted(10000));

  QImage frame;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 30000 && app.state() == QProcess::Running) {
    const QByteArray info = run("xwininfo", {"-display", QString::fromStdString(xvfb.display()), "-name", "Kelvara"}, env);
    if (info.contains("Map State: IsViewable")) {
      frame = readXwd(run("xwd", {"-silent", "-display", QString::fromStdString(xvfb.display()), "-name", "Kelvara"}, env));
      // The first frames may not be drawn yet: wait for the pane background.
      if (!frame.isNull() && colorNear(frame.pixelColor(10, 10), DSColor::bg1.toQColor(), 2)) break;
    }
    QTest::qWait(200);
  }
  ASSERT_EQ(app.state(), QProcess::Running) << "the application ended early, exit code " << app.exitCode();
  ASSERT_FALSE(frame.isNull()) << "no viewable window named Kelvara";
  QTest::qWait(300);
  frame = readXwd(run("xwd", {"-silent", "-display", QString::fromStdString(xvfb.display()), "-name", "Kelvara"}, env));
  ASSERT_FALSE(frame.isNull());
  EXPECT_TRUE(frame.save(QString::fromStdString(shotPath("ProgramWindow").string())));
  expectPlaceholderWindow(frame);

  app.terminate();
  EXPECT_TRUE(app.waitForFinished(10000));
}

}  // namespace
}  // namespace kelvara::testing
