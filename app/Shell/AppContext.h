#pragma once
// `App` in QML: what the screens read of the application and the few calls they make, over the
// engine's AppServices. Views bind to it (`visible: App.isSignedIn`) or declare a model that
// takes its services in C++; no service handle goes from a parent view to a child.
//
// Contract
// - One per engine, made by QML on first use; it follows that engine's registry, so it can be
//   made before the container exists (the window shows first) and catches up when the registry
//   becomes ready or fails.
// - `ready`: the registry is ready and holds the AppContainer. Until then the flags are false, the objects null and the handles empty, and the calls do
//   nothing: the screens show their loading state. `startupError` is the reason the services
//   will never come ("" otherwise); it excludes `ready`.
// - Once ready it mirrors the container (which outlives the engine): every property notifies
//   when the container's does.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/Account/AccountHandles.h"
#include "app/Account/EntitlementState.h"
#include "app/Shell/SelfUpdater.h"

class QQmlEngine;
class QJSEngine;

namespace kelvara {

class AppContainer;
class AppServices;

/// The account and credits tabs' services as App shows them. Their type belongs to the settings
/// module, above this one, so the registry also keeps them in this form.
struct AccountTabServicesObject {
  QPointer<QObject> object;
};

class AppContext : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(App)
  QML_SINGLETON
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)
  Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
  /// Written by the onboarding when it finishes (the onboarding's model stores the setting).
  Q_PROPERTY(bool onboardingComplete READ onboardingComplete WRITE setOnboardingComplete NOTIFY onboardingCompleteChanged)
  Q_PROPERTY(kelvara::EntitlementState* entitlement READ entitlement NOTIFY readyChanged)
  Q_PROPERTY(kelvara::AccountHandles account READ account NOTIFY readyChanged)
  Q_PROPERTY(kelvara::SelfUpdater* updater READ updater NOTIFY readyChanged)
  /// An AccountTabServices (Kelvara.Settings).
  Q_PROPERTY(QObject* accountTabServices READ accountTabServices NOTIFY readyChanged)

 public:
  static AppContext* create(QQmlEngine* engine, QJSEngine*);
  /// Over `registry` (which must outlive it).
  explicit AppContext(AppServices& registry, QObject* parent = nullptr);

  bool ready() const { return container_ != nullptr; }
  QString startupError() const;
  bool isSignedIn() const;
  bool onboardingComplete() const;
  void setOnboardingComplete(bool value);
  EntitlementState* entitlement() const;
  AccountHandles account() const;
  SelfUpdater* updater() const;
  QObject* accountTabServices() const { return accountTabServices_; }

  /// Brings the account state up to date (the import page asks each time it shows).
  Q_INVOKABLE void reconcileEntitlement();

 Q_SIGNALS:
  void readyChanged();
  void startupErrorChanged();
  void isSignedInChanged();
  void onboardingCompleteChanged();

 private:
  void attach();

  AppServices& registry_;
  QPointer<AppContainer> container_;
  QPointer<QObject> accountTabServices_;
};

}  // namespace kelvara
