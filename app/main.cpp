// The Kelvara desktop application: single instance first, then the interface language, fonts,
// the completion notifier and the main window, which shows at once and gets the application's
// container once it is built.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstdlib>

#include "Platform/Concurrency/Concurrency.h"
#include "app/DesignSystem/ControlsStyle.h"
#include "app/DesignSystem/FontCatalog.h"
#include "app/AppWiring.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/AppContainer.h"
#include "app/Shell/AppLanguage.h"
#include "app/Shell/BatchCompletionNotifier.h"
#include "app/Shell/DeepLink.h"
#include "app/Shell/InterfaceTranslation.h"
#include "app/Shell/SingleInstance.h"
#include "app/Shell/UserDefaults.h"

Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ProcessingPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_SettingsPlugin)

namespace {

// KELVARA_SHELL_TEST_HOOKS=1: the whole-program tests read this copy's role, pid, interface
// language, a menu label as shown and every deep link it handles from stdout.
// KELVARA_SHELL_TEST_RELAUNCH_TO=<code> (with the hooks on): once the window is up, a copy whose
// language is another one chooses that language and relaunches itself.
bool testHooks() {
  static const bool on = qEnvironmentVariableIntValue("KELVARA_SHELL_TEST_HOOKS") == 1;
  return on;
}

void testHook(const QString& line) {
  if (!testHooks()) return;
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// Links can arrive from a second copy as soon as the event loop runs, possibly before the
// container is ready: the start keeps a poll request until then.
QPointer<kelvara::WindowStartup> deepLinkTarget;

void handleDeepLink(const QString& url) {
  testHook(QStringLiteral("deep-link: ") + url);
  kelvara::DeepLink::handle(url.toStdString(), [] {
    if (deepLinkTarget) deepLinkTarget->requestPurchaseReturnPoll();
  });
}

void bringWindowsForward() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible()) continue;
    if (window->windowStates() & Qt::WindowMinimized) window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
  }
}

void reportWindow(const QQmlApplicationEngine& engine) {
  if (!testHooks()) return;
  testHook(QStringLiteral("pid: ") + QString::number(QCoreApplication::applicationPid()));
  testHook(QStringLiteral("language: ") + kelvara::app_language::toRaw(kelvara::app_language::currentLanguage()));
  for (QObject* root : engine.rootObjects()) {
    if (QObject* action = root->findChild<QObject*>(QStringLiteral("importAction"))) {
      testHook(QStringLiteral("menu: ") + action->property("text").toString());
    }
  }
  const QString target = qEnvironmentVariable("KELVARA_SHELL_TEST_RELAUNCH_TO");
  const auto language = kelvara::app_language::fromRaw(target);
  if (!language || *language == kelvara::app_language::currentLanguage()) return;
  kelvara::app_language::applyLanguage(*language);
  testHook(kelvara::app_language::relaunchApp() ? QStringLiteral("relaunch: started") : QStringLiteral("relaunch: failed"));
}

}  // namespace

int main(int argc, char* argv[]) {
  // Analyses and renders free large blocks on many threads, pass after pass: what one frees
  // must not stay resident under the next one's working set (before any thread starts).
  kelvara::platform::returnFreedMemoryPromptly();
  // The preview player is tried on GStreamer only (the other backend crashes without a sound device).
  ::setenv("QT_MEDIA_BACKEND", "gstreamer", 0);
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Kelvara"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Kelvara"));
  QGuiApplication::setOrganizationDomain(QStringLiteral("kelvaraworks.com"));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.kelvaraworks.app"));
  kelvara::applyControlsStyle();

  // The desktop file's %u: the deep links this copy was started with (Qt's own options are gone).
  const QStringList links = QGuiApplication::arguments().mid(1);

  // Before anything else: a second copy hands its links to the first and ends here, without
  // touching the data folder.
  kelvara::SingleInstance instance;
  switch (instance.claim(links, kelvara::SingleInstance::platformDataFromEnvironment())) {
    case kelvara::SingleInstance::Outcome::forwarded:
      testHook(QStringLiteral("single-instance: forwarded"));
      return 0;
    case kelvara::SingleInstance::Outcome::failed:
      return 1;
    case kelvara::SingleInstance::Outcome::primary:
      testHook(QStringLiteral("single-instance: primary"));
      break;
  }
  QObject::connect(&instance, &kelvara::SingleInstance::activationRequested, &app, [] { bringWindowsForward(); });
  QObject::connect(&instance, &kelvara::SingleInstance::urisReceived, &app, [](const QStringList& uris) {
    for (const QString& uri : uris) handleDeepLink(uri);
  });

  kelvara::app_language::migrateLegacySetting();
  kelvara::InterfaceTranslation translation;
  const QLocale locale = translation.install(kelvara::app_language::currentLanguage());
  kelvara::FontCatalog::load(locale);

  kelvara::BatchCompletionNotifier batchNotifier(kelvara::UserDefaults::standard());

  // The one container of this copy (the database, launch recovery and every long-lived
  // service), built behind the window's first frame. It outlives the engine, so no view reads a
  // service that is gone.
  kelvara::WindowStartup startup{kelvara::AppContainer::Options{}};
  deepLinkTarget = &startup;

  // The screens' worker threads, owned here: destroyed after the engine (no view model is left
  // to deliver to) and before the container, so work still running at quit meets live services.
  kelvara::AppWorkers workers;

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kelvara/App/Main.qml")));
  if (!engine.rootObjects().isEmpty()) startup.setWindow(engine.rootObjects().front());
  // This copy's own links, once the window exists.
  QTimer::singleShot(0, &app, [links, &engine] {
    reportWindow(engine);
    for (const QString& link : links) handleDeepLink(link);
  });
  const int status = QGuiApplication::exec();
  // A copy that could not open its library ends as a failure, however the person closed it.
  return startup.hasFailed() ? 1 : status;
}
