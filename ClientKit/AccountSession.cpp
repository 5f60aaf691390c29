#include "ClientKit/AccountSession.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "ClientKit/BackgroundTasks.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Errors/Errors.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("AppContainer");
  return logger;
}

// Who met the refusal: the language-model client's sign-out is logged, reconciliation's is not.
enum class Origin { languageModel, accountService };

// The outcome of one account request.
struct AccountAnswer {
  std::optional<AccountSnapshot> snapshot;
  bool unauthorized = false;
  std::string error;
};

AccountAnswer askAccount(AccountServiceClient& service) {
  AccountAnswer out;
  try {
    out.snapshot = service.account();
  } catch (const AccountServiceError& e) {
    out.unauthorized = AccountSession::isUnauthorized(e);
    out.error = e.localizedDescription();
  } catch (...) {
    out.error = platform::localizedDescription(std::current_exception());
  }
  return out;
}

}  // namespace

struct AccountSession::Core {
  struct Subscriber {
    std::weak_ptr<platform::SerialQueue> queue;
    std::shared_ptr<std::atomic<bool>> stopped;
    std::shared_ptr<Listener> listener;
  };

  std::shared_ptr<AccountServiceClient> service;
  std::shared_ptr<DeviceRegistration> registration;
  std::vector<std::chrono::milliseconds> pollDelays;
  std::function<void(std::chrono::milliseconds)> pollWait;

  // Guards everything below. Held only for memory work and for queueing deliveries, never
  // across a keyring call, a request or a wait.
  mutable std::mutex mutex;
  bool signedIn = false;
  std::uint64_t generation = 0;  // bumped by every sign-in and sign-out
  bool polling = false;
  std::vector<Subscriber> subscribers;
  std::weak_ptr<LLMServiceClient> languageModel;
  // Null once the session is being destroyed: nothing new starts then.
  std::unique_ptr<BackgroundTasks> tasks;

  // Queues the event for every live subscriber; the lock keeps the order of publications.
  void publishLocked(const AccountSessionEvent& event) {
    std::erase_if(subscribers, [](const Subscriber& s) { return s.queue.expired() || s.stopped->load(); });
    for (const auto& s : subscribers) {
      if (auto queue = s.queue.lock()) {
        queue->async([listener = s.listener, stopped = s.stopped, event] {
          if (!stopped->load()) (*listener)(event);
        });
      }
    }
  }
  void publish(const AccountSessionEvent& event) {
    std::lock_guard lock(mutex);
    publishLocked(event);
  }

  void setSignedInLocked(bool value) {
    if (value == signedIn) return;
    signedIn = value;
    ++generation;
    publishLocked(account_session::SignedInChanged{value});
  }

  void startTask(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (tasks) tasks->start(std::move(fn));
  }

  void finishSignOut() {
    std::lock_guard lock(mutex);
    ++generation;
    const bool was = std::exchange(signedIn, false);
    // SignedOut first: whoever resets the account state has done so when the flag turns off.
    publishLocked(account_session::SignedOut{});
    if (was) publishLocked(account_session::SignedInChanged{false});
  }

  void signOut() {
    {
      std::lock_guard lock(mutex);
      ++generation;
    }
    registration->clearSessionToken();
    finishSignOut();
  }

  // The 401 rule: signs out only while `token` (what the refused request carried; none when it
  // found no token) is still what is stored. True when it signed out.
  bool refused(const std::optional<std::string>& token, Origin origin) {
    bool cleared = false;
    if (token) {
      cleared = registration->clearSessionTokenIfCurrent(*token);
    } else if (!registration->sessionToken()) {
      registration->clearSessionToken();
      cleared = true;
    }
    if (!cleared) {
      log().info("A 401 for a replaced session; the current session stays");
      return false;
    }
    if (origin == Origin::languageModel) log().info("Worker returned 401 \u2014 signing out locally");
    finishSignOut();
    return true;
  }

  void reconcile() {
    std::uint64_t started = 0;
    {
      std::lock_guard lock(mutex);
      if (!signedIn) {
        publishLocked(account_session::EntitlementReconciled{});
        return;
      }
      started = generation;
    }
    const std::optional<std::string> token = registration->sessionToken();
    const AccountAnswer answer = askAccount(*service);
    bool current = false;
    {
      std::lock_guard lock(mutex);
      // Signed out (or in again) meanwhile: the answer is about a session that is gone.
      current = started == generation;
      if (current && answer.snapshot) publishLocked(account_session::SnapshotReceived{*answer.snapshot});
    }
    if (current && !answer.snapshot) {
      if (answer.unauthorized) {
        refused(token, Origin::accountService);
      } else {
        log().error("reconcileEntitlement failed: %{public}s", answer.error);
      }
    }
    publish(account_session::EntitlementReconciled{});
  }

  void endPoll(std::optional<bool> changed) {
    std::lock_guard lock(mutex);
    polling = false;
    if (changed) publishLocked(account_session::PurchaseReturnPollEnded{*changed});
  }

  void poll(std::int64_t startBalance) {
    for (std::size_t attempt = 0; attempt < pollDelays.size(); ++attempt) {
      try {
        if (pollWait) {
          pollWait(pollDelays[attempt]);
        } else {
          platform::sleepFor(pollDelays[attempt]);
        }
      } catch (const platform::CancellationError&) {
        return endPoll(std::nullopt);
      }
      // The session is going: no request, no message.
      if (platform::isCancelled()) return endPoll(std::nullopt);
      const AccountAnswer answer = askAccount(*service);
      if (platform::isCancelled()) return endPoll(std::nullopt);
      if (answer.snapshot) {
        publish(account_session::SnapshotReceived{*answer.snapshot});
        if (answer.snapshot->balance > startBalance) {
          log().info("Purchase return: entitlement changed, stopping poll");
          return endPoll(true);
        }
      } else {
        log().error("Purchase return poll failed: %{public}s", answer.error);
      }
    }
    log().info("Purchase return: poll completed without observed change");
    endPoll(false);
  }
};

std::vector<std::chrono::milliseconds> AccountSession::purchasePollSchedule() {
  using std::chrono::seconds;
  return {seconds(1), seconds(2), seconds(4), seconds(8), seconds(15)};
}

bool AccountSession::isUnauthorized(const AccountServiceError& error) {
  return error.kind() == AccountServiceError::Kind::http && error.status() == 401;
}

AccountSession::AccountSession(std::shared_ptr<AccountServiceClient> accountService,
                               std::shared_ptr<DeviceRegistration> deviceRegistration, Options options)
    : accountService_(std::move(accountService)), core_(std::make_shared<Core>()) {
  core_->service = accountService_;
  core_->registration = std::move(deviceRegistration);
  core_->pollDelays = std::move(options.purchasePollDelays);
  core_->pollWait = std::move(options.pollWait);
  core_->signedIn = options.signedIn;
  core_->tasks = std::make_unique<BackgroundTasks>(options.shutdownLimit);
}

AccountSession::~AccountSession() {
  std::shared_ptr<LLMServiceClient> client;
  std::unique_ptr<BackgroundTasks> tasks;
  {
    std::lock_guard lock(core_->mutex);
    client = core_->languageModel.lock();
    tasks = std::move(core_->tasks);
    core_->subscribers.clear();
  }
  if (client) {
    client->setOnEntitlementHeaders(nullptr);
    client->setOnAuthRequired(LLMServiceClient::AuthRequiredHandler());
  }
  tasks.reset();
}

platform::StreamSubscription AccountSession::subscribe(Listener listener) {
  auto queue = std::make_shared<platform::SerialQueue>();
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  auto held = std::make_shared<Listener>(std::move(listener));
  {
    std::lock_guard lock(core_->mutex);
    core_->subscribers.push_back({queue, stopped, held});
  }
  return platform::StreamSubscription(held, std::move(queue), std::move(stopped));
}

bool AccountSession::isSignedIn() const {
  std::lock_guard lock(core_->mutex);
  return core_->signedIn;
}

void AccountSession::setSignedIn(bool signedIn) {
  std::lock_guard lock(core_->mutex);
  core_->setSignedInLocked(signedIn);
}

AccountSession::SignIn AccountSession::verify(const std::string& email, const std::string& code) {
  SignIn outcome{accountService_->verify(email, code), true};
  // verify() stored the token; whether the keyring took it is one read away.
  const auto& store = core_->registration->sessionStore();
  outcome.sessionKept = store.loadToken(store.service).has_value();
  return outcome;
}

bool AccountSession::refreshSignInState() {
  std::uint64_t started = 0;
  {
    std::lock_guard lock(core_->mutex);
    started = core_->generation;
  }
  const bool found = core_->registration->sessionToken().has_value();
  std::lock_guard lock(core_->mutex);
  // A sign-in or sign-out since the read started knows better.
  if (started == core_->generation) core_->setSignedInLocked(found);
  core_->publishLocked(account_session::SignInStateRefreshed{found});
  return found;
}

void AccountSession::signOut() { core_->signOut(); }

void AccountSession::reconcileEntitlement() { core_->reconcile(); }

bool AccountSession::startPurchaseReturnPoll(std::int64_t startBalance) {
  std::lock_guard lock(core_->mutex);
  // The return link comes from outside: one poll at a time, whatever the number of links.
  if (core_->polling || !core_->tasks) return false;
  core_->polling = true;
  core_->tasks->start([core = core_, startBalance] { core->poll(startBalance); });
  return true;
}

bool AccountSession::isPurchaseReturnPollRunning() const {
  std::lock_guard lock(core_->mutex);
  return core_->polling;
}

std::optional<std::string> AccountSession::currentToken() const { return core_->registration->sessionToken(); }

void AccountSession::refused(const std::optional<std::string>& token) {
  // A call made without a token never reaches the service; only a refused token counts here.
  if (token) core_->refused(token, Origin::accountService);
}

void AccountSession::installServiceHandlers(const std::shared_ptr<LLMServiceClient>& client) {
  {
    std::lock_guard lock(core_->mutex);
    core_->languageModel = client;
  }
  std::weak_ptr<Core> weak = core_;
  client->setOnEntitlementHeaders([weak](std::int64_t balance) {
    if (auto core = weak.lock()) core->publish(account_session::BalanceReported{balance});
  });
  // The client calls this on its request's thread: the keyring work goes to a task of ours.
  client->setOnAuthRequired([weak](const std::optional<std::string>& rejectedToken) {
    if (auto core = weak.lock()) {
      core->startTask([core, rejectedToken] { core->refused(rejectedToken, Origin::languageModel); });
    }
  });
}

}  // namespace kelvara
