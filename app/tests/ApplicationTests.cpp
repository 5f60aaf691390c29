// The application as a person meets it: its main window loads with its menus and navigation over
// the container built behind it, says so when the library cannot be opened, and the built
// program, started as `./dev run` starts it, opens that window on an X display.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/VisualEffectView.h"
#include "app/Shell/UserDefaults.h"
#include "app/AppWiring.h"
#include "app/Shell/AppContainer.h"
#include "app/Foundation/AppNotifications.h"
#include "app/tests/MainWindow.h"
#include "app/tests/XwdImage.h"
#include "tests/support/qt/PrivateSessionBus.h"
#include "tests/support/qt/ViewHarness.h"
#include "tests/support/qt/TiedProcess.h"
#include "tests/support/qt/XvfbServer.h"

namespace kelvara::testing {
namespace {

std::filesystem::path shotPath(const char* name) {
  const auto dir = viewShotsDir() / viewBackendName();
  std::filesystem::create_directories(dir);
  return dir / (std::string("Application.") + name + ".png");
}

// The window with the onboarding done: the menu bar along the top, the sidebar (248 points) on
// the sidebar material over the pane background, the divider, and the detail area on the pane
// background.
void expectNavigationWindow(const QImage& frame, int menuBarHeight) {
  ASSERT_EQ(frame.size(), QSize(1280, 800));
  const QColor bg1 = DSColor::bg1.toQColor();
  const QColor sidebar = compositeOver(VisualEffectView::tintFor(QStringLiteral("sidebar")), bg1);
  EXPECT_TRUE(colorNear(frame.pixelColor(1270, 790), bg1, 2)) << describe(frame.pixelColor(1270, 790));
  EXPECT_TRUE(colorNear(frame.pixelColor(120, 400), sidebar, 2)) << describe(frame.pixelColor(120, 400));
  EXPECT_TRUE(colorNear(frame.pixelColor(247, 400), sidebar, 2));
  EXPECT_GT(frame.pixelColor(248, menuBarHeight + 2).green(), bg1.green() + 10) << "the divider's bright top";
  EXPECT_TRUE(colorNear(frame.pixelColor(249, 400), bg1, 2));
  // The menu titles are drawn in light text on the menu bar.
  int light = 0;
  for (int y = 0; y < menuBarHeight; ++y) {
    for (int x = 0; x < 120; ++x) light += frame.pixelColor(x, y).lightness() > 150 ? 1 : 0;
  }
  EXPECT_GT(light, 10);
}

// Settings of a user who finished the onboarding, in a folder of the test's own.
QString onboardedConfig(const QTemporaryDir& dir) {
  kelvara::UserDefaults defaults(std::filesystem::path(dir.path().toStdString()) / "Kelvara" / "settings.json");
  defaults.set(QStringLiteral("onboardingComplete"), true);
  return dir.path();
}

TEST(Application, MainWindowOpensWithItsMenusAndNavigation) {
  QTemporaryDir config;
  kelvara::UserDefaults defaults(std::filesystem::path(config.path().toStdString()) / "settings.json");
  defaults.set(QStringLiteral("onboardingComplete"), true);
  // The real container over this test's scratch data folder (no cloud service configured).
  kelvara::AppContainer::Options options;
  options.defaults = &defaults;
  MainWindow main(std::move(options));
  QQuickWindow* window = main.window;
  ASSERT_TRUE(window);
  EXPECT_EQ(window->objectName(), "mainWindow");
  EXPECT_EQ(window->title(), "") << "no title of its own: the desktop shows the application's name";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(main.waitUntilStarted());
  ASSERT_TRUE(main.startup.container()) << main.startup.error().toStdString();
  auto* menuBar = window->findChild<QQuickItem*>(QStringLiteral("menuBar"));
  auto* content = window->findChild<QQuickItem*>(QStringLiteral("contentView"));
  ASSERT_TRUE(menuBar && content);
  EXPECT_EQ(content->mapToScene(QPointF(0, 0)), QPointF(0, menuBar->height()));
  EXPECT_EQ(window->minimumSize(), QSize(880, 640 + static_cast<int>(menuBar->height())))
      << "the navigation is at least 880 × 640 below the menu bar";
  EXPECT_FALSE(window->findChild<QObject*>(QStringLiteral("onboardingLayer"))->property("item").value<QObject*>());
  QTest::qWait(200);
  const QImage frame = window->grabWindow().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(frame.save(QString::fromStdString(shotPath("MainWindow").string())));
  expectNavigationWindow(frame, static_cast<int>(menuBar->height()));
}

// A library that cannot be opened is said in the window, which offers only to quit; nothing
// else is built.
TEST(Application, TheWindowSaysWhyTheApplicationCannotStart) {
  QTemporaryDir scratch;
  // A file where the data folder should be: the database folder cannot be made.
  const QString dataHome = scratch.filePath(QStringLiteral("not-a-folder"));
  {
    QFile file(dataHome);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", dataHome.toUtf8());
  kelvara::UserDefaults defaults(std::filesystem::path(scratch.path().toStdString()) / "settings.json");
  defaults.set(QStringLiteral("onboardingComplete"), true);
  kelvara::AppContainer::Options options;
  options.defaults = &defaults;
  {
    MainWindow main(std::move(options));
    ASSERT_TRUE(main.window && QTest::qWaitForWindowExposed(main.window));
    ASSERT_TRUE(main.waitUntilStarted());
    EXPECT_TRUE(main.startup.hasFailed());
    EXPECT_FALSE(main.startup.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.shows(QStringLiteral("startupFailure")); }));
    EXPECT_EQ(main.text(QStringLiteral("startupFailureTitle")), QStringLiteral("Kelvara cannot start"));
    EXPECT_TRUE(main.text(QStringLiteral("startupFailureMessage"))
                    .startsWith(QStringLiteral("The library database could not be opened: ")));
    EXPECT_TRUE(main.text(QStringLiteral("startupFailureMessage")).contains(main.startup.error()));
    EXPECT_FALSE(main.startup.error().isEmpty());
    EXPECT_TRUE(main.shows(QStringLiteral("startupFailureQuit")));
    EXPECT_FALSE(main.find(QStringLiteral("footerSignIn"))) << "no account state without a container";
    QTest::qWait(200);
    EXPECT_TRUE(main.window->grabWindow().save(QString::fromStdString(shotPath("CannotStart").string())));
  }
  qputenv("XDG_DATA_HOME", savedDataHome);
}

// The window over the real container shows each module's own screen in its place: the first-run
// onboarding until it is finished, the router in the detail area, the settings panel with its
// credits tab, and the sign-in sheet.
TEST(Application, EachScreenComesFromItsModuleOverTheRealContainer) {
  QTemporaryDir config;
  kelvara::UserDefaults defaults(std::filesystem::path(config.path().toStdString()) / "settings.json");
  kelvara::AppContainer::Options options;
  options.defaults = &defaults;
  MainWindow main(std::move(options));
  QQuickWindow* window = main.window;
  ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(main.waitUntilStarted());
  ASSERT_TRUE(main.startup.container()) << main.startup.error().toStdString();
  kelvara::AppContainer& container = *main.startup.container();
  QQuickItem* root = window->contentItem();
  auto loaded = [&](const char* loader) {
    auto* item = findItem(root, QString::fromLatin1(loader));
    return item ? item->property("item").value<QQuickItem*>() : nullptr;
  };

  // A first launch: the onboarding above the navigation, gone once it is finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded("onboardingLayer") != nullptr; }));
  EXPECT_EQ(loaded("onboardingLayer")->objectName(), "onboardingFlow");
  container.setOnboardingComplete(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded("onboardingLayer") == nullptr; }));
  EXPECT_TRUE(findItem(root, QStringLiteral("importDetailView"))) << "the import module's page for no selection";

  auto& center = kelvara::AppNotificationCenter::defaultCenter();
  center.post(kelvara::app_notification::openSettings, QVariant::fromValue(kelvara::SettingsTab::credits));
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded("settingsLoader") != nullptr; }));
  EXPECT_EQ(loaded("settingsLoader")->objectName(), "settingsView");
  ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(root, QStringLiteral("balanceCard")) != nullptr; }))
      << "the credits tab's own view";
  EXPECT_EQ(window->title(), "Settings");
  window->grabWindow().save(QString::fromStdString(shotPath("SettingsCredits").string()));

  // What "Check now" found is said in the window (the updater only reports).
  QMetaObject::invokeMethod(container.updater(), "updateCheckFinished", Q_ARG(bool, false), Q_ARG(QString, QStringLiteral("0.1.0")),
                            Q_ARG(QUrl, QUrl()), Q_ARG(QString, QString()));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* title = findItem(window->contentItem(), QStringLiteral("alertTitle"));
    return title && title->isVisible() && title->property("text").toString() == QStringLiteral("Kelvara is up to date");
  }));
  window->grabWindow().save(QString::fromStdString(shotPath("UpdateCheck").string()));
  QQuickItem* ok = findItem(window->contentItem(), QStringLiteral("alertCancel"));
  ASSERT_TRUE(ok);
  QTest::mouseClick(window, Qt::LeftButton, {}, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* title = findItem(window->contentItem(), QStringLiteral("alertTitle"));
    return !title || !title->isVisible();
  }));

  center.post(kelvara::app_notification::presentSignIn);
  ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(root, QStringLiteral("signInCard")) != nullptr; }));
  QTest::qWait(300);
  window->grabWindow().save(QString::fromStdString(shotPath("SignInSheet").string()));
}

// Runs a command to its end and returns its standard output (empty when it failed).
QByteArray run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, arguments);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

// The built program on its own X server and session bus, as `./dev run` starts it (software
// scene graph in the offscreen run, OpenGL in the GL run), with the onboarding done.
class ProgramOnDisplay {
 public:
  explicit ProgramOnDisplay(const QString& dataHome = {}) {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    env_.insert("DISPLAY", QString::fromStdString(xvfb_.display()));
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.insert("ASAN_OPTIONS", "detect_leaks=0");
    env_.insert("XDG_CONFIG_HOME", onboardedConfig(config_));
    if (!dataHome.isEmpty()) env_.insert("XDG_DATA_HOME", dataHome);
    if (viewBackend() == ViewBackend::gl) {
      env_.remove("QT_QUICK_BACKEND");
      env_.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    } else {
      env_.insert("QT_QUICK_BACKEND", "software");
    }
    tieToTestProcess(app);
    app.setProcessEnvironment(env_);
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    app.start(QStringLiteral(KELVARA_APP_PATH), {});
  }
  ~ProgramOnDisplay() {
    if (app.state() != QProcess::NotRunning) {
      app.terminate();
      if (!app.waitForFinished(10000)) app.kill();
    }
  }

  bool busReady() const { return !bus_.address().isEmpty(); }

  /// The main window's frame once it is viewable and `drawn` holds for it (or a null image
  /// after 30 s, or when the program ended).
  QImage waitForWindow(const std::function<bool(const QImage&)>& drawn) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && app.state() == QProcess::Running) {
      id_ = mainWindowId();
      const QByteArray info = id_.isEmpty() ? QByteArray() : run("xwininfo", {"-display", display(), "-id", id_}, env_);
      if (info.contains("Map State: IsViewable")) {
        const QImage frame = grab();
        if (!frame.isNull() && drawn(frame)) return frame;
      }
      QTest::qWait(200);
    }
    return {};
  }
  QImage grab() const { return readXwd(run("xwd", {"-silent", "-display", display(), "-id", id_}, env_)); }
  QString standardError() { return QString::fromUtf8(app.readAllStandardError()); }

  QProcess app;

 private:
  QString display() const { return QString::fromStdString(xvfb_.display()); }
  // The main window by its class and name (a hidden helper window may carry the name too).
  QString mainWindowId() const {
    const QString tree = QString::fromUtf8(run("xwininfo", {"-display", display(), "-root", "-tree"}, env_));
    for (const QString& line : tree.split('\n')) {
      if (line.contains("\"Kelvara\": (\"kelvara\" \"Kelvara\")")) return line.trimmed().section(' ', 0, 0);
    }
    return {};
  }

  XvfbServer xvfb_;
  // A bus of its own: on a shared one, a copy started by another test would own the name and
  // this one would hand over to it and end.
  PrivateSessionBus bus_;
  QTemporaryDir config_;
  QProcessEnvironment env_;
  QString id_;
};

bool paneDrawn(const QImage& frame) {
  return frame.width() > 1270 && frame.height() > 790 && colorNear(frame.pixelColor(1270, 790), DSColor::bg1.toQColor(), 2);
}

// Its window appears under its title and shows what the in-process test shows.
TEST(Application, ProgramOpensItsWindowOnAnXDisplay) {
  ProgramOnDisplay program;
  ASSERT_TRUE(program.busReady());
  ASSERT_TRUE(program.app.waitForStarted(10000));
  QImage frame = program.waitForWindow(paneDrawn);
  ASSERT_EQ(program.app.state(), QProcess::Running) << "the application ended early, exit code " << program.app.exitCode();
  ASSERT_FALSE(frame.isNull()) << "no viewable window named Kelvara";
  QTest::qWait(300);
  frame = program.grab();
  ASSERT_FALSE(frame.isNull());
  EXPECT_TRUE(frame.save(QString::fromStdString(shotPath("ProgramWindow").string())));
  expectNavigationWindow(frame, 28);
}

// A library that cannot be opened: the program still opens its window, says why there, and
// writes it to its error output; it does not end by itself.
TEST(Application, ProgramThatCannotOpenItsLibrarySaysSoInItsWindow) {
  QTemporaryDir scratch;
  const QString dataHome = scratch.filePath(QStringLiteral("not-a-folder"));
  {
    QFile file(dataHome);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ProgramOnDisplay program(dataHome);
  ASSERT_TRUE(program.busReady());
  ASSERT_TRUE(program.app.waitForStarted(10000));
  // The message over the pane background: light text in the middle of the window.
  const auto messageShown = [](const QImage& frame) {
    if (frame.width() < 1280 || frame.height() < 800) return false;
    int light = 0;
    for (int y = 330; y < 470; ++y) {
      for (int x = 380; x < 900; ++x) light += frame.pixelColor(x, y).lightness() > 150 ? 1 : 0;
    }
    return light > 50 && colorNear(frame.pixelColor(1270, 790), DSColor::bg1.toQColor(), 2);
  };
  const QImage frame = program.waitForWindow(messageShown);
  ASSERT_EQ(program.app.state(), QProcess::Running) << "the program ended, exit code " << program.app.exitCode();
  ASSERT_FALSE(frame.isNull()) << "no window saying why";
  EXPECT_TRUE(frame.save(QString::fromStdString(shotPath("ProgramCannotStart").string())));
  EXPECT_TRUE(program.standardError().contains(QStringLiteral("Kelvara cannot start: ")));
}

}  // namespace
}  // namespace kelvara::testing
