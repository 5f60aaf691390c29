/*
 * Builds the application container for the main window and hands its services to the window's QML
 * engine. WindowStartup starts the build in its constructor, and finished() keeps either the
 * container or an error text. Both setWindow() and finished() end in applyToWindow(), so whichever
 * comes later does the installing. The hooks and tab services made on the way are children of the
 * container and are destroyed with it.
 */
#include "app/AppWiring.h"

#include <QPointer>
#include <cstdio>

#include "app/Foundation/AppServices.h"
#include "app/Settings/Account/AccountTabServices.h"
#include "app/Settings/Account/AccountTabWiring.h"
#include "app/Settings/SettingsHooks.h"
#include "app/Shell/AppContext.h"
#include "app/Shell/AppLanguage.h"

namespace kelvara {

namespace {

// The General tab's language and update hooks over the shell's language rules and the
// container's updater.
SettingsHooks* settingsHooksOver(AppContainer& container) {
  auto* hooks = new SettingsHooks(&container);
  hooks->languageOptions = [] {
    QList<LanguageOption> options;
    for (const AppLanguage language : app_language::allCases()) {
      options.append({app_language::toRaw(language), app_language::displayName(language)});
    }
    return options;
  };
  hooks->currentLanguage = [] { return app_language::toRaw(app_language::currentLanguage()); };
  hooks->applyLanguage = [](const QString& code) {
    // A code that matches no known language is ignored and the current language stays.
    if (const auto language = app_language::fromRaw(code)) app_language::applyLanguage(*language);
  };
  hooks->relaunchApp = [] { return app_language::relaunchApp(); };
  // The hooks may be called after the updater is gone. The guarded pointer then reads null, so a
  // check cannot be started and starting one does nothing.
  QPointer<SelfUpdater> updater = container.updater();
  hooks->canStartUpdateCheck = [updater] { return updater && updater->canStartUpdateCheck(); };
  hooks->startUpdateCheck = [updater] {
    if (updater) updater->startUpdateCheck();
  };
  QObject::connect(updater, &SelfUpdater::canStartUpdateCheckChanged, hooks, &SettingsHooks::updaterChanged);
  return hooks;
}

// The account and credits tabs' view of the container, kept in step with its signed-in flag.
AccountTabServices* accountTabServicesOver(AppContainer& container) {
  QPointer<AppContainer> weak = &container;
  AccountTabServices::Hooks hooks;
  hooks.signOut = [weak] {
    if (weak) weak->signOut();
  };
  hooks.refreshSignInState = [weak] {
    if (weak) weak->refreshSignInState();
  };
  auto* services = makeAccountTabServices(container.core().accountService(), *container.entitlement(),
                                         *container.pricing(), std::move(hooks), &container);
  // The signal below reports only later changes, so the present value has to be copied once by
  // hand.
  services->setSignedIn(container.isSignedIn());
  QObject::connect(&container, &AppContainer::isSignedInChanged, services, [services, weak] {
    if (weak) services->setSignedIn(weak->isSignedIn());
  });
  return services;
}

}  // namespace

void installServices(QQmlEngine& engine, AppContainer& container) {
  AccountTabServices* accountTabServices = accountTabServicesOver(container);
  AppServices& services = AppServices::of(engine);
  services.provide(container.services());
  services.provide(&container);
  services.provide(container.entitlement());
  services.provide(settingsHooksOver(container));
  services.provide(accountTabServices);
  services.provide(AccountTabServicesObject{accountTabServices});
  // Comes last, so whoever reacts to the ready state finds all the services in place.
  services.markReady();
}

}  // namespace kelvara

namespace kelvara {

WindowStartup::WindowStartup(AppContainer::Options options, QObject* parent) : QObject(parent) {
  // The callback holds a guarded pointer, so a result delivered after this object is gone is
  // dropped.
  startup_ = std::make_unique<AppContainer::Startup>(
      std::move(options), [self = QPointer<WindowStartup>(this)](AppContainer::Creation creation) {
        if (self) self->finished(std::move(creation));
      });
}

WindowStartup::~WindowStartup() {
  // The build first (it may still deliver), then the container with the objects it owns.
  startup_.reset();
  container_.reset();
}

void WindowStartup::setWindow(QObject* window) {
  window_ = window;
  applyToWindow();
}

void WindowStartup::finished(AppContainer::Creation creation) {
  if (!creation.container) {
    // The fallback text is more than wording: hasFailed() tests whether error_ is empty, so an
    // empty reason would make the failure look like a build still running.
    error_ = creation.error.isEmpty() ? QStringLiteral("The library database could not be opened.") : creation.error;
    std::fprintf(stderr, "Kelvara cannot start: %s\n", error_.toUtf8().constData());
    applyToWindow();
    Q_EMIT failed();
    return;
  }
  container_ = std::move(creation.container);
  // Installed before ready() is emitted, so its receivers can already use the engine's services.
  applyToWindow();
  if (pollRequested_) {
    pollRequested_ = false;
    AppContainer* container = container_.get();
    // A one-shot connection. The lambda needs its own handle to disconnect itself, and that handle
    // exists only once connect() has returned, hence the shared holder. Connecting before
    // reconcileEntitlement() means that even a signal sent during that call is caught.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(container, &AppContainer::entitlementReconciled, this, [container, connection] {
      QObject::disconnect(*connection);
      container->startPurchaseReturnPoll();
    });
    container->reconcileEntitlement();
  }
  Q_EMIT ready();
}

// Does nothing while the window, its engine or the build's result is still missing; the later of
// the two callers finds them all.
void WindowStartup::applyToWindow() {
  if (!window_) return;
  QQmlEngine* engine = qmlEngine(window_);
  if (!engine) return;
  if (hasFailed()) {
    AppServices::of(*engine).fail(error_);
  } else if (container_) {
    installServices(*engine, *container_);
  }
}

// Several requests before the container exists merge into one flag and so into one poll. After a
// failed start a request is dropped.
void WindowStartup::requestPurchaseReturnPoll() {
  if (container_) {
    container_->startPurchaseReturnPoll();
  } else if (!hasFailed()) {
    pollRequested_ = true;
  }
}

}  // namespace kelvara
