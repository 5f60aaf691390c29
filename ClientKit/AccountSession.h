#pragma once
// The process's one account session: whether someone is signed in, the local sign-out, what a
// refused session (HTTP 401) does, the reconciliation of the account state and the poll after a
// purchase in the browser. Qt-free, so the application's container and kelvara-tool's cloud
// commands apply the same rules through the same object.
//
// State. isSignedIn() is what the session last learnt: seeded at construction (the launch check),
// then changed by setSignedIn(), refreshSignInState(), signOut() and refused sessions. It lives
// in memory; the keyring is read once per change, by the operation that makes it.
//
// Rules
// - A 401 signs out locally only while the stored token is still the one the service refused, so
//   an answer to a request made with an older token never ends the session that replaced it
//   (that case is logged). A refusal reported by the language-model client (a 401, or a request
//   that found no token) is logged as it signs out; one met by reconcileEntitlement() or
//   withSession() signs out silently.
// - signOut() is local: the token leaves both keyring services and no request is sent.
// - A result that a later sign-in or sign-out overtook is dropped (a generation counter): a
//   refresh that read the keyring before a sign-out never signs back in.
// - reconcileEntitlement() asks for the account only when signed in: the snapshot goes to the
//   listeners, a 401 follows the first rule, any other failure is logged and changes nothing.
// - startPurchaseReturnPoll(startBalance) asks for the account after each wait of the schedule
//   (at most one attempt per wait) until a snapshot shows a balance above startBalance: a
//   purchase only adds credits, so credits spent meanwhile do not end it. Each snapshot goes to
//   the listeners; failures are logged and count as attempts. One poll at a time: a call while
//   one runs joins it.
//
// Listeners. subscribe() returns a handle; while it lives the listener receives every event
// published after the call, one at a time and in order, on a worker thread of that
// subscription (never the caller's thread, never under the session's lock). Cancelling or
// destroying the handle stops deliveries and waits for one in progress on another thread.
// Events about the same change arrive in the order the change made them: SignedOut before the
// SignedInChanged it caused, SignedInChanged before the SignInStateRefreshed that caused it,
// SnapshotReceived before PurchaseReturnPollEnded and EntitlementReconciled. The flag has
// already changed when an event arrives; a listener reads isSignedIn() for the latest value.
//
// Threads. Every member may be called from any thread. verify(), refreshSignInState(),
// signOut(), reconcileEntitlement() and withSession() block on the keyring and the network on
// the caller's thread: never call them on a GUI thread. startPurchaseReturnPoll() returns at
// once; the poll and the language-model client's refusals run on tasks of the session. The
// destructor detaches from the language-model client, cancels those tasks and waits for them at
// most Options::shutdownLimit (a task still going then ends on its own, with nobody listening).
//
// Log: category "AppContainer"; never a token, an address or the snapshot.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "MLEngine/Account/AccountServiceClient.h"
#include "MLEngine/Account/AccountServiceError.h"
#include "MLEngine/Account/AccountSnapshot.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/LLMServiceClient.h"
#include "Platform/Concurrency/StreamSubscription.h"

namespace kelvara {

namespace account_session {
/// The signed-in flag changed to `signedIn`.
struct SignedInChanged {
  bool signedIn = false;
};
/// A local sign-out finished (also when nobody was signed in): the cached account state is to be
/// reset.
struct SignedOut {};
/// refreshSignInState() ended; `found`: a session is stored.
struct SignInStateRefreshed {
  bool found = false;
};
/// A fresh snapshot of the account (reconciliation or a poll attempt) for the cached state.
struct SnapshotReceived {
  AccountSnapshot snapshot;
};
/// The language-model client reported the credit balance after one of its answers.
struct BalanceReported {
  std::int64_t balance = 0;
};
/// reconcileEntitlement() ended, whatever its outcome.
struct EntitlementReconciled {};
/// The purchase-return poll ended; `changed`: a snapshot showed the balance above the start.
struct PurchaseReturnPollEnded {
  bool changed = false;
};
}  // namespace account_session

using AccountSessionEvent =
    std::variant<account_session::SignedInChanged, account_session::SignedOut, account_session::SignInStateRefreshed,
                 account_session::SnapshotReceived, account_session::BalanceReported,
                 account_session::EntitlementReconciled, account_session::PurchaseReturnPollEnded>;

class AccountSession {
 public:
  /// The waits before the attempts of the purchase-return poll, one per attempt.
  static std::vector<std::chrono::milliseconds> purchasePollSchedule();

  struct Options {
    /// The signed-in flag to start from (what the launch check found).
    bool signedIn = false;
    std::vector<std::chrono::milliseconds> purchasePollDelays = purchasePollSchedule();
    /// Waits before a poll attempt. None: a sleep on the continuous clock that ends early, with
    /// CancellationError, when the session goes. A replacement should end the same way.
    std::function<void(std::chrono::milliseconds)> pollWait;
    /// How long the destructor waits for the session's tasks.
    std::chrono::milliseconds shutdownLimit{2000};
  };

  /// The outcome of a sign-in.
  struct SignIn {
    AccountSnapshot snapshot;
    /// Whether the keyring kept the new session; when not, it serves from memory for this
    /// process only.
    bool sessionKept = true;
  };

  using Listener = std::function<void(const AccountSessionEvent&)>;

  AccountSession(std::shared_ptr<AccountServiceClient> accountService,
                 std::shared_ptr<DeviceRegistration> deviceRegistration, Options options);
  AccountSession(std::shared_ptr<AccountServiceClient> accountService,
                 std::shared_ptr<DeviceRegistration> deviceRegistration)
      : AccountSession(std::move(accountService), std::move(deviceRegistration), Options{}) {}
  ~AccountSession();
  AccountSession(const AccountSession&) = delete;
  AccountSession& operator=(const AccountSession&) = delete;

  const std::shared_ptr<AccountServiceClient>& accountService() const { return accountService_; }

  /// See "Listeners" above.
  [[nodiscard]] platform::StreamSubscription subscribe(Listener listener);

  bool isSignedIn() const;
  /// Sets the flag without asking the keyring (a caller that knows better, e.g. a sign-in
  /// flow that refreshes later). A change overtakes every result still outstanding and is
  /// published.
  void setSignedIn(bool signedIn);

  /// Verifies the sign-in code (AccountServiceClient::verify, which stores the token) and reads
  /// the keyring once to tell whether it kept the session. The flag is left to the caller's
  /// refreshSignInState(), which then finds the token in memory. Throws AccountServiceError.
  SignIn verify(const std::string& email, const std::string& code);

  /// Reads the stored session and sets the flag to whether there is one, unless a sign-in or
  /// sign-out overtook the read. Publishes SignInStateRefreshed (after SignedInChanged, when the
  /// flag changed) and returns what was found.
  bool refreshSignInState();

  /// Local sign-out (see Rules); publishes SignedOut, then SignedInChanged when the flag was set.
  void signOut();

  /// See Rules; publishes EntitlementReconciled at the end (also when it asked nothing).
  void reconcileEntitlement();

  /// Starts the poll and returns true, or returns false when one runs (the call joins it).
  bool startPurchaseReturnPoll(std::int64_t startBalance);
  bool isPurchaseReturnPollRunning() const;

  /// Runs call(accountService) and applies the 401 rule to its failure: an HTTP 401 signs out
  /// locally while the token the call used is still stored, silently. The failure is then
  /// rethrown unchanged; isSignedIn() tells whether this session ended. For calls that carry
  /// the session (every account call but requestCode and verify).
  template <class Call>
  std::invoke_result_t<Call&, AccountServiceClient&> withSession(Call call);

  /// Installs the balance report (BalanceReported) and the refusal rule on the language-model
  /// client, replacing its callbacks; the destructor removes them again.
  void installServiceHandlers(const std::shared_ptr<LLMServiceClient>& client);

  /// Whether an account-service failure is the service refusing the session (HTTP 401).
  static bool isUnauthorized(const AccountServiceError& error);

 private:
  struct Core;

  // The stored token the next request will carry (from memory once known).
  std::optional<std::string> currentToken() const;
  void refused(const std::optional<std::string>& token);

  std::shared_ptr<AccountServiceClient> accountService_;
  std::shared_ptr<Core> core_;
};

template <class Call>
std::invoke_result_t<Call&, AccountServiceClient&> AccountSession::withSession(Call call) {
  const std::optional<std::string> token = currentToken();
  try {
    return call(*accountService_);
  } catch (const AccountServiceError& error) {
    if (isUnauthorized(error)) refused(token);
    throw;
  }
}

}  // namespace kelvara
