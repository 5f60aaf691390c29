#include "app/Shell/AppContainer.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>

#include "MLEngine/Cloud/CloudConfiguration.h"
#include "Platform/Errors/Errors.h"
#include "app/Foundation/BackgroundWork.h"

namespace kelvara {

namespace {
const platform::Logger& log() { return CoreContainer::log(); }
}  // namespace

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

CoreContainer::Options AppContainer::coreOptions(Options& options) {
  CoreContainer::Options core = std::move(options.core);
  core.accountSession.purchasePollDelays = options.purchasePollDelays;
  return core;
}

AppContainer::Creation AppContainer::create(Options options) {
  CoreBuild built = buildCore(coreOptions(options));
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
  CoreContainer::Options core = coreOptions(options);
  state_->options = std::move(options);
  state_->done = std::move(done);
  build_->start([state = state_, core = std::move(core)]() mutable {
    CoreBuild built = buildCore(std::move(core));
    {
      std::lock_guard lock(state->mutex);
      if (state->open) {
        state->built = std::move(built);
        // While the Startup is open, the application object exists (it outlives the Startup).
        postToGuiThread([state] {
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
            });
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
    : core_(std::move(core)), session_(core_->accountSession()) {
  entitlement_ = new EntitlementState(this);
  pricing_ = new PricingState(core_->accountService(), this);
  UserDefaults& defaults = options.defaults ? *options.defaults : UserDefaults::standard();
  updater_ = new SelfUpdater(defaults.object(QString::fromLatin1(SelfUpdater::feedSettingKey)).toString(),
                             QString::fromStdString(cloud::applicationVersion()), this);
  onboardingComplete_ = defaults.boolValue(QStringLiteral("onboardingComplete"));
  isSignedIn_ = session_->isSignedIn();
  // The session speaks on its own thread; the container follows on the GUI thread.
  sessionEvents_ = session_->subscribe([self = QPointer<AppContainer>(this)](const AccountSessionEvent& event) {
    postToGuiThread(self, [self, event] { self->follow(event); });
  });
}

AppContainer::~AppContainer() { sessionEvents_.cancel(); }

void AppContainer::inBackground(std::function<void(AccountSession&)> operation) {
  // The session reports what came of it through its events; an operation that outlives the
  // container holds the session, never the container.
  operations_.run([session = session_, operation = std::move(operation)] { operation(*session); }, [] {});
}

void AppContainer::follow(const AccountSessionEvent& event) {
  namespace ev = account_session;
  if (const auto* report = std::get_if<ev::BalanceReported>(&event)) {
    entitlement_->updateBalance(report->balance);
  } else if (const auto* received = std::get_if<ev::SnapshotReceived>(&event)) {
    entitlement_->applySnapshot(received->snapshot);
  } else if (std::holds_alternative<ev::SignedOut>(event)) {
    entitlement_->resetEntitlement();
    applySignedIn(session_->isSignedIn());
    Q_EMIT signedOut();
  } else if (std::holds_alternative<ev::SignedInChanged>(event)) {
    applySignedIn(session_->isSignedIn());
  } else if (std::holds_alternative<ev::SignInStateRefreshed>(event)) {
    applySignedIn(session_->isSignedIn());
    Q_EMIT signInStateRefreshed();
  } else if (std::holds_alternative<ev::EntitlementReconciled>(event)) {
    Q_EMIT entitlementReconciled();
  } else if (const auto* ended = std::get_if<ev::PurchaseReturnPollEnded>(&event)) {
    Q_EMIT purchaseReturnPollEnded(ended->changed);
  }
}

void AppContainer::applySignedIn(bool value) {
  if (value == isSignedIn_) return;
  isSignedIn_ = value;
  Q_EMIT isSignedInChanged();
  // The cached balance belongs to whoever was signed in here last (or is none): the new session's
  // comes from the service.
  if (value) reconcileEntitlement();
}

void AppContainer::setSignedIn(bool value) {
  session_->setSignedIn(value);
  applySignedIn(value);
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
  handles.renderer = core_->renderer();
  handles.llmService = core_->llmService();
  return handles;
}

AccountHandles AppContainer::account() const {
  AccountHandles handles;
  handles.session = session_;
  handles.entitlement = entitlement();
  // However the sheet that signed in went, the container learns of the new session.
  handles.onSignedIn = [self = QPointer<AppContainer>(const_cast<AppContainer*>(this))] {
    if (self) self->refreshSignInState();
  };
  return handles;
}

void AppContainer::installServiceHandlers() { session_->installServiceHandlers(core_->llmService()); }

void AppContainer::signOut() {
  inBackground([](AccountSession& session) { session.signOut(); });
}

void AppContainer::refreshSignInState() {
  inBackground([](AccountSession& session) { session.refreshSignInState(); });
}

void AppContainer::reconcileEntitlement() {
  if (!isSignedIn_) {
    Q_EMIT entitlementReconciled();
    return;
  }
  inBackground([](AccountSession& session) { session.reconcileEntitlement(); });
}

void AppContainer::startPurchaseReturnPoll() { session_->startPurchaseReturnPoll(entitlement_->balance()); }

bool AppContainer::isPurchaseReturnPollRunning() const { return session_->isPurchaseReturnPollRunning(); }

}  // namespace kelvara
