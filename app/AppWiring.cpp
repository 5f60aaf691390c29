#include "app/AppWiring.h"

#include <QPointer>

#include "app/Settings/Account/AccountTabWiring.h"
#include "app/Shell/AppLanguage.h"

namespace kelvara {

SettingsHooks* makeSettingsHooks(AppContainer& container) {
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
    if (const auto language = app_language::fromRaw(code)) app_language::applyLanguage(*language);
  };
  hooks->relaunchApp = [] { return app_language::relaunchApp(); };
  QPointer<SelfUpdater> updater = container.updater();
  hooks->canStartUpdateCheck = [updater] { return updater && updater->canStartUpdateCheck(); };
  hooks->startUpdateCheck = [updater] {
    if (updater) updater->startUpdateCheck();
  };
  QObject::connect(updater, &SelfUpdater::canStartUpdateCheckChanged, hooks, &SettingsHooks::updaterChanged);
  return hooks;
}

AccountTabServices* makeAccountTabServices(AppContainer& container) {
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
  services->setSignedIn(container.isSignedIn());
  QObject::connect(&container, &AppContainer::isSignedInChanged, services, [services, weak] {
    if (weak) services->setSignedIn(weak->isSignedIn());
  });
  return services;
}

}  // namespace kelvara
