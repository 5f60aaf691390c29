#pragma once
// The real application container over a scratch settings file, installed in a QML engine as the
// application installs it (installServices): what view tests of the window's screens stand on.
// Make it before the engine it is installed in, so it outlives every view. Tests only.

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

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
    auto created = AppContainer::create(std::move(options));
    EXPECT_TRUE(created.container) << created.error.toStdString();
    container = std::move(created.container);
  }

  /// Fills the engine's registry and marks it ready; false when there is no container.
  bool installIn(QQmlEngine& engine) {
    if (!container) return false;
    installServices(engine, *container);
    return true;
  }

  QTemporaryDir dir;
  UserDefaults defaults{std::filesystem::path(dir.path().toStdString()) / "settings.json"};
  std::unique_ptr<AppContainer> container;
};

}  // namespace kelvara::testing
