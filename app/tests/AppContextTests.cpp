// App, the QML face of the application: what a binding on it sees before the container exists,
// once the registry is filled as the application fills it, and when the container cannot be
// built.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

#include "app/Foundation/AppServices.h"
#include "app/tests/InstalledContainer.h"

namespace kelvara::testing {
namespace {

// Each test loads this small QML object, whose properties are bound to App, and reads them back
// from C++, so the checks cover the change signals that re-run bindings as well as the values. Its
// two functions let a test call App from the QML side. A probe made before the registry is filled
// or failed shows the bindings following; one made afterwards shows what App starts with. The
// registry belongs to an engine, so each test makes its own.
const QByteArray probe = R"(
import QtQuick
import Kelvara.Shell

QtObject {
    property bool ready: App.ready
    property string startupError: App.startupError
    property bool signedIn: App.isSignedIn
    property bool onboarded: App.onboardingComplete
    property bool hasEntitlement: App.entitlement !== null
    property bool hasUpdater: App.updater !== null
    property bool hasAccountTabs: App.accountTabServices !== null
    property bool accountAvailable: App.account.available
    function finishOnboarding() { App.onboardingComplete = true }
    function reconcile() { App.reconcileEntitlement() }
}
)";

// The engine needs its import path set first, or the probe's Kelvara.Shell import does not
// resolve. On a QML error the result is null and the component's errors are reported, so callers
// assert it before use. The caller owns the object and declares it after the engine, so it is
// destroyed first.
std::unique_ptr<QObject> makeProbe(QQmlEngine& engine) {
  QQmlComponent component(&engine);
  component.setData(probe, QUrl(QStringLiteral("qrc:/AppProbe.qml")));
  std::unique_ptr<QObject> object(component.create());
  EXPECT_TRUE(object) << component.errorString().toStdString();
  return object;
}

// A name the probe does not declare also reads as false, so names passed here must match its
// properties exactly.
bool flag(const QObject& probe, const char* name) { return probe.property(name).toBool(); }

TEST(AppContext, BindingsWaitInTheLoadingStateThenFollowTheInstalledContainer) {
  InstalledContainer app(false);
  ASSERT_TRUE(app.container);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  const auto probe = makeProbe(engine);
  ASSERT_TRUE(probe);
  for (const char* name : {"ready", "signedIn", "onboarded", "hasEntitlement", "hasUpdater", "hasAccountTabs",
                           "accountAvailable"}) {
    EXPECT_FALSE(flag(*probe, name)) << name << " before the container exists";
  }
  // The container is built but not yet installed. These calls must be dropped, not replayed later:
  // "onboarded" is still false after installIn below.
  QMetaObject::invokeMethod(probe.get(), "finishOnboarding");
  QMetaObject::invokeMethod(probe.get(), "reconcile");
  EXPECT_FALSE(app.container->onboardingComplete()) << "calls before the services are ready do nothing";

  ASSERT_TRUE(app.installIn(engine));
  for (const char* name : {"ready", "hasEntitlement", "hasUpdater", "hasAccountTabs", "accountAvailable"}) {
    EXPECT_TRUE(flag(*probe, name)) << name;
  }
  EXPECT_FALSE(flag(*probe, "signedIn"));
  EXPECT_FALSE(flag(*probe, "onboarded"));
  EXPECT_EQ(probe->property("startupError").toString(), "");

  // Both ways: the view's write reaches the container, the container's change reaches the view.
  QMetaObject::invokeMethod(probe.get(), "finishOnboarding");
  EXPECT_TRUE(app.container->onboardingComplete());
  EXPECT_TRUE(flag(*probe, "onboarded"));
  // No event loop runs between this write and the next read, so the change must reach the binding
  // synchronously; a queued signal would fail here.
  app.container->setOnboardingComplete(false);
  EXPECT_FALSE(flag(*probe, "onboarded"));
  app.container->setSignedIn(true);
  EXPECT_TRUE(flag(*probe, "signedIn"));
  app.container->setSignedIn(false);
  EXPECT_FALSE(flag(*probe, "signedIn"));
}

// Made after the registry is ready (a screen loaded later), App starts from the container's state.
TEST(AppContext, MadeAfterTheRegistryIsReadyItStartsFromTheContainer) {
  InstalledContainer app(true);
  ASSERT_TRUE(app.container);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  ASSERT_TRUE(app.installIn(engine));
  // Nothing changes after this point, so no signal can correct a wrong starting value.
  const auto probe = makeProbe(engine);
  ASSERT_TRUE(probe);
  EXPECT_TRUE(flag(*probe, "ready"));
  EXPECT_TRUE(flag(*probe, "onboarded"));
  EXPECT_TRUE(flag(*probe, "hasAccountTabs"));
}

TEST(AppContext, AFailedStartIsTheStartupErrorAndNeverReady) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  const auto probe = makeProbe(engine);
  ASSERT_TRUE(probe);
  AppServices::of(engine).fail(QStringLiteral("disk I/O error"));
  EXPECT_EQ(probe->property("startupError").toString(), "disk I/O error");
  EXPECT_FALSE(flag(*probe, "ready"));
  // With no container to take the write, App must not keep it itself, or "onboarded" would turn
  // true.
  QMetaObject::invokeMethod(probe.get(), "finishOnboarding");
  EXPECT_FALSE(flag(*probe, "onboarded"));
}

}  // namespace
}  // namespace kelvara::testing
