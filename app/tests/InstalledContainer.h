#pragma once
// The real application container over a scratch settings file and a keyring service of its own
// (tests signing in elsewhere in parallel never reach it), installed in a QML engine as the
// application installs it (installServices): what view tests of the window's screens stand on.
// Make it before the engine it is installed in, so it outlives every view. Tests only.

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUuid>

#include <filesystem>
#include <memory>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "app/AppWiring.h"
#include "app/Shell/AppContainer.h"
#include "app/Shell/UserDefaults.h"

namespace kelvara::testing {

class InstalledContainer {
 public:
  /// The container starts from the stored onboarding setting given here.
  explicit InstalledContainer(bool onboardingComplete) {
    defaults.set(QStringLiteral("onboardingComplete"), onboardingComplete);
    AppContainer::Options options;
    options.defaults = &defaults;
    const std::string own = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    sessionStore.service += ".test-" + own;
    sessionStore.legacyService += ".test-" + own;
    options.core.deviceRegistration = std::make_shared<DeviceRegistration>(
        DeviceIDStore(std::filesystem::path(dir.path().toStdString()) / "device.json"), sessionStore);
    auto created = AppContainer::create(std::move(options));
    EXPECT_TRUE(created.container) << created.error.toStdString();
    container = std::move(created.container);
  }

  ~InstalledContainer() {
    container.reset();
    sessionStore.deleteToken(sessionStore.service);
  }
  InstalledContainer(const InstalledContainer&) = delete;
  InstalledContainer& operator=(const InstalledContainer&) = delete;

  /// Fills the engine's registry and marks it ready; false when there is no container.
  bool installIn(QQmlEngine& engine) {
    if (!container) return false;
    installServices(engine, *container);
    return true;
  }

  QTemporaryDir dir;
  KeychainSessionStore sessionStore = KeychainSessionStore::application();
  UserDefaults defaults{std::filesystem::path(dir.path().toStdString()) / "settings.json"};
  std::unique_ptr<AppContainer> container;
};

}  // namespace kelvara::testing
