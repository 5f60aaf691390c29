#pragma once
// The application's one container: a QObject over the core object graph (CoreContainer) that
// QML sees through App (AppContext.h), with the signed-in flag, the onboarding flag, the cached account
// state, the price table, the core services for screen models and the update check. It also
// keeps the signed-in flag and the account state in step with the cloud services.
//
// Made once, by main(), in the first running copy only and after the single-instance check,
// through a Startup, so the window shows before the database is open; it lives until the
// application quits.
//
// Threads: GUI thread only, apart from the core graph, which a Startup builds on a task of its
// own (the database, launch recovery, the stored-session check). The account session
// (ClientKit/AccountSession.h) holds the signed-in state and its rules: the container calls it
// off the GUI thread (BackgroundWork), never blocking the GUI thread on the keyring or the
// network, and mirrors what it publishes here (postToGuiThread): the flag, the account snapshots
// and balance reports for the cached account state, and the ends of its operations as the
// signals below. The destructor stops listening; operations still running hold the session only.
// The Startup's build is the one task on a thread of its own: it starts before the application's
// workers exist, and quitting waits for it at most the core's shutdown limit.
//
// Session rules (kept by the account session): a 401 signs out locally only while the stored
// token is still the refused one; signOut() is local; reconcileEntitlement() asks when signed in
// (success applies the snapshot, 401 signs out silently, anything else is logged); the
// purchase-return poll asks on its schedule until the balance has risen above the balance at
// the start, one poll at a time. The container adds one rule of its own: it
// reconciles whenever the signed-in flag turns true after launch (a sign-in, or a refresh that
// found a session stored elsewhere); the import page also reconciles each time it shows.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ClientKit/AccountSession.h"
#include "ClientKit/BackgroundTasks.h"
#include "app/Foundation/BackgroundWork.h"
#include "ClientKit/CoreContainer.h"
#include "app/Account/AccountHandles.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/PricingState.h"
#include "app/Shell/SelfUpdater.h"
#include "app/Shell/ServiceHandles.h"
#include "app/Shell/UserDefaults.h"
#include "Platform/Concurrency/StreamSubscription.h"

namespace kelvara {

class AppContainer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application makes the one container")
  Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
  Q_PROPERTY(bool onboardingComplete READ onboardingComplete WRITE setOnboardingComplete NOTIFY onboardingCompleteChanged)
  Q_PROPERTY(kelvara::EntitlementState* entitlement READ entitlement CONSTANT)
  Q_PROPERTY(kelvara::PricingState* pricing READ pricing CONSTANT)
  Q_PROPERTY(kelvara::ServiceHandles services READ services CONSTANT)
  Q_PROPERTY(kelvara::AccountHandles account READ account CONSTANT)
  Q_PROPERTY(kelvara::SelfUpdater* updater READ updater CONSTANT)

 public:
  /// The waits before each attempt of the purchase-return poll.
  static std::vector<std::chrono::milliseconds> purchasePollSchedule() { return AccountSession::purchasePollSchedule(); }

  struct Options {
    CoreContainer::Options core;
    /// None: UserDefaults::standard().
    UserDefaults* defaults = nullptr;
    std::vector<std::chrono::milliseconds> purchasePollDelays = purchasePollSchedule();
  };

  /// The container, or the reason the application cannot run (the database could not be opened
  /// or migrated: `error` is the text for people, and nothing was built).
  struct Creation {
    std::unique_ptr<AppContainer> container;
    QString error;
  };
  /// Builds the container on the calling thread, blocking it on the database and the keyring:
  /// for tests and tools. The application uses a Startup.
  static Creation create(Options options);
  static Creation create() { return create(Options{}); }

  /// Builds the container without blocking the GUI thread: the core graph on a task of its own
  /// (in the core's order: the database and its migrations, launch recovery before any other
  /// service, …, the stored-session check), then the container on the GUI thread, where `done`
  /// receives it or the reason it cannot run. Make it on the GUI thread while the application
  /// object exists. Destroying it first drops the result: `done` never runs, and a build still
  /// going is waited for at most the core's shutdownLimit.
  class Startup {
   public:
    Startup(Options options, std::function<void(Creation)> done);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

   private:
    struct State;
    std::shared_ptr<State> state_;
    // Last: the build is waited for before the state it fills goes.
    std::unique_ptr<BackgroundTasks> build_;
  };

  ~AppContainer() override;

  bool isSignedIn() const { return isSignedIn_; }
  /// Sets the flag here and in the account session. Notifies only on a change.
  void setSignedIn(bool value);
  bool onboardingComplete() const { return onboardingComplete_; }
  /// The onboarding flow sets it (and writes the setting itself). Notifies only on a change.
  void setOnboardingComplete(bool value);

  EntitlementState* entitlement() const { return entitlement_; }
  PricingState* pricing() const { return pricing_; }
  ServiceHandles services() const;
  /// What the sign-in sheets need: the account session and the account state; a sign-in made
  /// with them refreshes the signed-in flag.
  AccountHandles account() const;
  SelfUpdater* updater() const { return updater_; }
  CoreContainer& core() const { return *core_; }

  /// Has the account session install the balance report and the sign-in-required callback on
  /// the language-model client (done once by create()).
  void installServiceHandlers();
  /// Local sign-out; returns at once, signedOut() follows.
  Q_INVOKABLE void signOut();
  /// Reads the stored session again; signInStateRefreshed() follows.
  Q_INVOKABLE void refreshSignInState();
  /// See the header comment; entitlementReconciled() follows (at once when signed out).
  Q_INVOKABLE void reconcileEntitlement();
  /// See the header comment; returns at once; purchaseReturnPollEnded() follows.
  Q_INVOKABLE void startPurchaseReturnPoll();
  bool isPurchaseReturnPollRunning() const;

 Q_SIGNALS:
  void isSignedInChanged();
  void onboardingCompleteChanged();
  void signedOut();
  void signInStateRefreshed();
  void entitlementReconciled();
  /// changed: the balance had risen above the start balance at a successful attempt.
  void purchaseReturnPollEnded(bool changed);

 private:
  AppContainer(std::unique_ptr<CoreContainer> core, const Options& options);
  // The container over a finished core graph, with its launch tasks started (GUI thread).
  static Creation finishCreation(std::unique_ptr<CoreContainer> core, const Options& options);

  // The options the core graph is built with (the poll's waits go to the account session).
  static CoreContainer::Options coreOptions(Options& options);
  // Runs on the GUI thread for each event of the account session.
  void follow(const AccountSessionEvent& event);
  // The flag as the session has it now; reconciles when it turned true.
  void applySignedIn(bool value);
  // Runs operation(session) on a worker; what it changes comes back through follow().
  void inBackground(std::function<void(AccountSession&)> operation);

  std::unique_ptr<CoreContainer> core_;
  std::shared_ptr<AccountSession> session_;
  EntitlementState* entitlement_ = nullptr;
  PricingState* pricing_ = nullptr;
  SelfUpdater* updater_ = nullptr;
  bool isSignedIn_ = false;
  bool onboardingComplete_ = false;
  platform::StreamSubscription sessionEvents_;
  BackgroundWork operations_;
};

}  // namespace kelvara
