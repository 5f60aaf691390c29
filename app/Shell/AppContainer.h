#pragma once
// The application's one container: a QObject over the core object graph (CoreContainer) that
// QML sees as `appContainer`, with the signed-in flag, the onboarding flag, the cached account
// state, the price table, the core services for screen models and the update check. It also
// keeps the signed-in flag and the account state in step with the cloud services.
//
// Made once, by main(), in the first running copy only and after the single-instance check,
// through create(); it lives until the application quits.
//
// Threads: GUI thread only. Every keyring and network call runs on a worker
// (BackgroundTasks) and its result comes back as a queued call; a result that a later sign-out
// or sign-in has overtaken is dropped (a session generation counter). The language-model
// client's callbacks arrive on the client's threads and only post to the GUI thread. The
// destructor detaches those callbacks and waits for its workers at most a moment.
//
// Session rules:
// - a 401 (or a request without a token) signs out locally ("Worker returned 401 — signing out
//   locally") only when the stored token is still the one that was refused, so an answer to an
//   old request never signs out a newer session;
// - signOut() is local: the token leaves both keyring services, the account state is reset;
// - reconcileEntitlement() asks the account service when signed in: success applies the
//   snapshot, 401 signs out silently, anything else logs "reconcileEntitlement failed: …";
// - startPurchaseReturnPoll() asks the account service after waits of 1, 2, 4, 8 and 15 s (at
//   most five attempts) until the balance has risen above the balance at the start (credits
//   spent meanwhile do not end it). One poll at a time: a link that arrives while a poll runs
//   joins it.
//
// Log: "com.kelvaraworks" / "AppContainer".

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ClientKit/BackgroundTasks.h"
#include "ClientKit/CoreContainer.h"
#include "app/Account/AccountHandles.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/PricingState.h"
#include "app/Shell/SelfUpdater.h"
#include "app/Shell/ServiceHandles.h"
#include "app/Shell/UserDefaults.h"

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
  static std::vector<std::chrono::milliseconds> purchasePollSchedule();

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
  static Creation create(Options options);
  static Creation create() { return create(Options{}); }

  ~AppContainer() override;

  bool isSignedIn() const { return isSignedIn_; }
  /// The sign-in flow sets it after a successful sign-in. Notifies only on a change.
  void setSignedIn(bool value);
  bool onboardingComplete() const { return onboardingComplete_; }
  /// The onboarding flow sets it (and writes the setting itself). Notifies only on a change.
  void setOnboardingComplete(bool value);

  EntitlementState* entitlement() const { return entitlement_; }
  PricingState* pricing() const { return pricing_; }
  ServiceHandles services() const;
  /// What the sign-in sheets need: the account client, the device identity and the account state.
  AccountHandles account() const;
  SelfUpdater* updater() const { return updater_; }
  CoreContainer& core() const { return *core_; }

  /// Installs the balance report and the sign-in-required callback on the language-model
  /// client (done once by create()).
  void installServiceHandlers();
  /// Local sign-out; returns at once, signedOut() follows.
  Q_INVOKABLE void signOut();
  /// Reads the stored session again; signInStateRefreshed() follows.
  Q_INVOKABLE void refreshSignInState();
  /// See the header comment; entitlementReconciled() follows (at once when signed out).
  Q_INVOKABLE void reconcileEntitlement();
  /// See the header comment; returns at once; purchaseReturnPollEnded() follows.
  Q_INVOKABLE void startPurchaseReturnPoll();
  bool isPurchaseReturnPollRunning() const { return poll_.has_value(); }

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

  struct Mailbox;
  struct Poll {
    std::int64_t startBalance = 0;
    std::size_t attempt = 0;  // attempts made so far
  };

  void handleWorkerUnauthorized(const std::optional<std::string>& rejectedToken);
  void finishSignOut();
  void schedulePollAttempt();
  void runPollAttempt();
  // Runs work() on a worker, then done(result) here unless this container is gone.
  template <class Work, class Done>
  void offThread(Work work, Done done);

  std::unique_ptr<CoreContainer> core_;
  std::shared_ptr<Mailbox> mailbox_;
  EntitlementState* entitlement_ = nullptr;
  PricingState* pricing_ = nullptr;
  SelfUpdater* updater_ = nullptr;
  bool isSignedIn_ = false;
  bool onboardingComplete_ = false;
  std::uint64_t sessionGeneration_ = 0;
  std::vector<std::chrono::milliseconds> pollDelays_;
  std::optional<Poll> poll_;
  // Last: destroyed first, so no worker outlives the services it uses unnoticed.
  std::unique_ptr<BackgroundTasks> workers_;
};

}  // namespace kelvara
