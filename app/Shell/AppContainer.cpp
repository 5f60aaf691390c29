#include "app/Shell/AppContainer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <mutex>

#include "MLEngine/Account/AccountServiceError.h"
#include "MLEngine/Cloud/CloudConfiguration.h"
#include "Platform/Errors/Errors.h"

namespace kelvara {

namespace {
const platform::Logger& log() { return CoreContainer::log(); }
}  // namespace

// What the client's callbacks post through: they run on the client's threads, so they reach the
// container only under this lock, and the destructor closes it before the container goes.
struct AppContainer::Mailbox {
  std::mutex mutex;
  AppContainer* target = nullptr;

  // Queues fn(container) on the GUI thread; dropped when the container is gone by then (it is
  // the call's context object).
  template <class F>
  void post(F fn) {
    std::lock_guard lock(mutex);
    if (!target) return;
    QMetaObject::invokeMethod(target, [t = target, fn = std::move(fn)] { fn(*t); }, Qt::QueuedConnection);
  }
};

std::vector<std::chrono::milliseconds> AppContainer::purchasePollSchedule() {
  using std::chrono::seconds;
  return {seconds(1), seconds(2), seconds(4), seconds(8), seconds(15)};
}

namespace {

// The core graph, or why it cannot be built (the text for people).
struct CoreBuild {
  std::unique_ptr<CoreContainer> core;
  QString error;
};

CoreBuild buildCore(CoreContainer::Options options) {
  try {
    return {std::make_unique<CoreContainer>(std::move(options)), {}};
  } catch (...) {
    const std::string description = platform::localizedDescription(std::current_exception());
    log().fault("The library database could not be opened: %s", description);
    return {nullptr, QString::fromStdString(description)};
  }
}

}  // namespace

AppContainer::Creation AppContainer::create(Options options) {
  CoreBuild built = buildCore(std::move(options.core));
  if (!built.core) return {nullptr, built.error};
  return finishCreation(std::move(built.core), options);
}

AppContainer::Creation AppContainer::finishCreation(std::unique_ptr<CoreContainer> core, const Options& options) {
  std::unique_ptr<AppContainer> container(new AppContainer(std::move(core), options));
  container->installServiceHandlers();
  container->refreshSignInState();
  return {std::move(container), {}};
}

// Shared by the Startup, its build task and the call that carries the result to the GUI thread.
struct AppContainer::Startup::State {
  std::mutex mutex;
  bool open = true;  // cleared when the Startup goes: nothing is delivered after that
  CoreBuild built;
  Options options;  // without the core's, which the build took
  std::function<void(Creation)> done;
};

AppContainer::Startup::Startup(Options options, std::function<void(Creation)> done)
    : state_(std::make_shared<State>()),
      build_(std::make_unique<BackgroundTasks>(options.core.shutdownLimit)) {
  CoreContainer::Options core = std::move(options.core);
  state_->options = std::move(options);
  state_->done = std::move(done);
  build_->start([state = state_, core = std::move(core)]() mutable {
    CoreBuild built = buildCore(std::move(core));
    {
      std::lock_guard lock(state->mutex);
      if (state->open) {
        state->built = std::move(built);
        // While the Startup is open, the application object exists (it outlives the Startup).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state] {
              CoreBuild result;
              {
                std::lock_guard lock(state->mutex);
                if (!state->open) return;
                state->open = false;
                result = std::move(state->built);
              }
              Creation creation =
                  result.core ? finishCreation(std::move(result.core), state->options) : Creation{nullptr, result.error};
              auto done = std::move(state->done);
              done(std::move(creation));
            },
            Qt::QueuedConnection);
      }
    }
    // A build nobody waits for any more is torn down here, outside the lock.
  });
}

AppContainer::Startup::~Startup() {
  {
    std::lock_guard lock(state_->mutex);
    state_->open = false;
  }
  build_.reset();
}

AppContainer::AppContainer(std::unique_ptr<CoreContainer> core, const Options& options)
    : core_(std::move(core)),
      mailbox_(std::make_shared<Mailbox>()),
      pollDelays_(options.purchasePollDelays),
      workers_(std::make_unique<BackgroundTasks>()) {
  mailbox_->target = this;
  entitlement_ = new EntitlementState(this);
  pricing_ = new PricingState(core_->accountService(), this);
  UserDefaults& defaults = options.defaults ? *options.defaults : UserDefaults::standard();
  updater_ = new SelfUpdater(defaults.object(QString::fromLatin1(SelfUpdater::feedSettingKey)).toString(),
                             QString::fromStdString(cloud::applicationVersion()), this);
  onboardingComplete_ = defaults.boolValue(QStringLiteral("onboardingComplete"));
  isSignedIn_ = core_->hasStoredSession();
}

AppContainer::~AppContainer() {
  {
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->target = nullptr;
  }
  core_->llmService()->setOnEntitlementHeaders(nullptr);
  core_->llmService()->setOnAuthRequired(LLMServiceClient::AuthRequiredHandler());
  workers_.reset();
}

template <class Work, class Done>
void AppContainer::offThread(Work work, Done done) {
  QPointer<AppContainer> self(this);
  workers_->start([self, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, done = std::move(done), result = std::move(result)]() mutable {
          if (self) done(*self, std::move(result));
        },
        Qt::QueuedConnection);
  });
}

void AppContainer::setSignedIn(bool value) {
  if (value == isSignedIn_) return;
  ++sessionGeneration_;
  isSignedIn_ = value;
  Q_EMIT isSignedInChanged();
  // The cached balance belongs to whoever was signed in here last (or is none): the new session's
  // comes from the service.
  if (value) reconcileEntitlement();
}

void AppContainer::setOnboardingComplete(bool value) {
  if (value == onboardingComplete_) return;
  onboardingComplete_ = value;
  Q_EMIT onboardingCompleteChanged();
}

ServiceHandles AppContainer::services() const {
  ServiceHandles handles;
  handles.database = core_->database();
  handles.jobStore = core_->jobStore();
  handles.pipelineOrchestrator = core_->pipelineOrchestrator();
  handles.artifactStore = core_->artifactStore();
  return handles;
}

AccountHandles AppContainer::account() const {
  AccountHandles handles;
  handles.accountService = core_->accountService();
  handles.deviceRegistration = core_->deviceRegistration();
  handles.entitlement = entitlement();
  // However the sheet that signed in went, the container learns of the new session.
  handles.onSignedIn = [self = QPointer<AppContainer>(const_cast<AppContainer*>(this))] {
    if (self) self->refreshSignInState();
  };
  return handles;
}

// MARK: callbacks of the language-model client

void AppContainer::installServiceHandlers() {
  const auto& client = core_->llmService();
  std::weak_ptr<Mailbox> mailbox = mailbox_;
  client->setOnEntitlementHeaders([mailbox](std::int64_t balance) {
    if (auto box = mailbox.lock()) box->post([balance](AppContainer& self) { self.entitlement()->updateBalance(balance); });
  });
  client->setOnAuthRequired([mailbox](const std::optional<std::string>& rejectedToken) {
    if (auto box = mailbox.lock()) {
      box->post([rejectedToken](AppContainer& self) { self.handleWorkerUnauthorized(rejectedToken); });
    }
  });
}

void AppContainer::handleWorkerUnauthorized(const std::optional<std::string>& rejectedToken) {
  // The client cleared the refused token already; what is stored now decides. A token that is
  // not the refused one belongs to a newer sign-in and stays.
  auto registration = core_->deviceRegistration();
  offThread(
      [registration, rejectedToken] {
        if (rejectedToken) return registration->clearSessionTokenIfCurrent(*rejectedToken);
        if (registration->sessionToken()) return false;
        registration->clearSessionToken();
        return true;
      },
      [](AppContainer& self, bool cleared) {
        if (!cleared) {
          log().info("A 401 for a replaced session; the current session stays");
          return;
        }
        log().info("Worker returned 401 \u2014 signing out locally");
        self.finishSignOut();
      });
}

// MARK: session operations

void AppContainer::signOut() {
  ++sessionGeneration_;
  auto registration = core_->deviceRegistration();
  offThread(
      [registration] {
        registration->clearSessionToken();
        return true;
      },
      [](AppContainer& self, bool) { self.finishSignOut(); });
}

void AppContainer::finishSignOut() {
  ++sessionGeneration_;
  entitlement_->resetEntitlement();
  setSignedIn(false);
  Q_EMIT signedOut();
}

void AppContainer::refreshSignInState() {
  const std::uint64_t generation = sessionGeneration_;
  auto registration = core_->deviceRegistration();
  offThread([registration] { return registration->sessionToken().has_value(); },
            [generation](AppContainer& self, bool found) {
              // A sign-in or sign-out since the read started knows better.
              if (generation == self.sessionGeneration_) self.setSignedIn(found);
              Q_EMIT self.signInStateRefreshed();
            });
}

namespace {

// The outcome of one account request, carried back to the GUI thread.
struct AccountOutcome {
  std::optional<AccountSnapshot> snapshot;
  bool unauthorized = false;
  std::string error;
};

AccountOutcome askAccount(const std::shared_ptr<AccountServiceClient>& service) {
  AccountOutcome out;
  try {
    out.snapshot = service->account();
  } catch (const AccountServiceError& e) {
    out.unauthorized = e.kind() == AccountServiceError::Kind::http && e.status() == 401;
    out.error = e.localizedDescription();
  } catch (...) {
    out.error = platform::localizedDescription(std::current_exception());
  }
  return out;
}

}  // namespace

void AppContainer::reconcileEntitlement() {
  if (!isSignedIn_) {
    Q_EMIT entitlementReconciled();
    return;
  }
  const std::uint64_t generation = sessionGeneration_;
  auto service = core_->accountService();
  offThread([service] { return askAccount(service); },
            [generation](AppContainer& self, AccountOutcome outcome) {
              if (generation != self.sessionGeneration_) {
                // Signed out (or in again) meanwhile: this answer is about a session that is gone.
              } else if (outcome.snapshot) {
                self.entitlement_->applySnapshot(*outcome.snapshot);
              } else if (outcome.unauthorized) {
                self.signOut();
              } else {
                log().error("reconcileEntitlement failed: %{public}s", outcome.error);
              }
              Q_EMIT self.entitlementReconciled();
            });
}

void AppContainer::startPurchaseReturnPoll() {
  // The return link comes from outside: one poll at a time, whatever the number of links.
  if (poll_) return;
  poll_ = Poll{entitlement_->balance(), 0};
  schedulePollAttempt();
}

void AppContainer::schedulePollAttempt() {
  const auto delay = pollDelays_.at(poll_->attempt);
  QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] { runPollAttempt(); });
}

void AppContainer::runPollAttempt() {
  ++poll_->attempt;
  auto service = core_->accountService();
  offThread([service] { return askAccount(service); },
            [](AppContainer& self, AccountOutcome outcome) {
              Poll& poll = *self.poll_;
              const bool last = poll.attempt >= self.pollDelays_.size();
              if (outcome.snapshot) {
                self.entitlement_->applySnapshot(*outcome.snapshot);
                // A purchase only adds credits: a lower balance is credits spent meanwhile (an
                // analysis reporting its balance), not the purchase arriving.
                if (outcome.snapshot->balance > poll.startBalance) {
                  log().info("Purchase return: entitlement changed, stopping poll");
                  self.poll_.reset();
                  Q_EMIT self.purchaseReturnPollEnded(true);
                  return;
                }
              } else {
                log().error("Purchase return poll failed: %{public}s", outcome.error);
              }
              if (last) {
                log().info("Purchase return: poll completed without observed change");
                self.poll_.reset();
                Q_EMIT self.purchaseReturnPollEnded(false);
                return;
              }
              self.schedulePollAttempt();
            });
}

}  // namespace kelvara
