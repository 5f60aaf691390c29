// The account session against the cloud stand-in on 127.0.0.1, with the session token in the
// test session's real keyring under a service of each test's own: the purchase-return poll's
// schedule and stopping rule with its waits injected, and the 401 rule for a refused token that
// is still stored and for one a new sign-in replaced.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ClientKit/AccountSession.h"
#include "ClientKit/internal/BoundedWait.h"
#include "MLEngine/Cloud/KeychainSessionStore.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Identifiers.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using platform::Json;
namespace ev = account_session;

constexpr const char* kEmail = "session@example.com";

// Tests the condition before looking at the clock, so one that already holds returns at once
// without sleeping. Otherwise it is retried about every 10 ms, and false comes back once 15
// seconds have passed. The timeout itself reports no failure, so the caller has to assert on the
// result.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// What a listener heard, and on which threads.
class Heard {
 public:
  // The callback captures `this`, so a Heard must outlive every subscription made with it. The
  // tests declare the subscription after the Heard, which destroys it first. The callback runs on
  // the session's threads while the test thread reads, hence the lock around both containers.
  AccountSession::Listener listener() {
    return [this](const AccountSessionEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      threads_.insert(std::this_thread::get_id());
      cv_.notify_all();
    };
  }
  template <class Event>
  bool waitFor(std::chrono::milliseconds limit = 15s) {
    std::unique_lock lock(mutex_);
    // The predicate scans everything heard so far, so an event that arrived before this call
    // counts too and no wakeup can be missed.
    return cv_.wait_for(lock, limit, [&] {
      for (const auto& e : events_) {
        if (std::holds_alternative<Event>(e)) return true;
      }
      return false;
    });
  }
  // Returns a copy, so a test can walk the list without the lock while a listener is still
  // appending.
  std::vector<AccountSessionEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::set<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<AccountSessionEvent> events_;
  std::set<std::thread::id> threads_;
};

class AccountSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp bypasses the test body, but TearDown still runs. `registration` is null
    // then, which is why TearDown checks it.
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    if (!platform::keychain::SecretServiceKeychain::isUsable())
      GTEST_SKIP() << "no keyring session (run under scripts/with-test-session)";
    server = std::make_unique<standin::StandinProcess>();
    // The keyring is real and outlasts the process, so a random service name keeps one test from
    // reading a token that another run left behind.
    const std::string service = "com.kelvaraworks.test.session." + Uuid::random().uuidString();
    store = KeychainSessionStore{service, service + ".legacy", "device_token", false, platform::keychain::defaultKeychain()};
    registration = std::make_shared<DeviceRegistration>(DeviceIDStore(testing::makeTempDir("device") / "device.json"), store);
    AccountServiceClient::Timing timing;
    timing.other = 15s;
    client = std::make_shared<AccountServiceClient>(server->baseURL(), registration, timing);
  }
  void TearDown() override {
    if (registration) registration->clearSessionToken();
  }

  // Issues a token on the server for this device and stores it in the keyring. A second call
  // replaces the stored token while the server still knows the first, which is how the 401 test
  // gets a request that carries an outdated one.
  std::string signIn() {
    const std::string token = server->issueToken(kEmail, registration->deviceId());
    EXPECT_TRUE(registration->storeSessionToken(token));
    return token;
  }
  std::size_t accountRequests() const { return server->requests("v1/account").size(); }

  std::unique_ptr<standin::StandinProcess> server;
  KeychainSessionStore store;
  std::shared_ptr<DeviceRegistration> registration;
  std::shared_ptr<AccountServiceClient> client;
};

TEST_F(AccountSessionTest, ThePurchasePollWaitsOnTheScheduleAndEndsOnlyWhenTheBalanceRises) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> balances;  // what the account holds at each attempt
    std::size_t attempts;
    bool changed;
  };
  // Every poll starts from a known balance of 20. In the first case the attempts see 20, 17 and
  // 117: the drop to 17 must not end the poll, the rise to 117 must, so it stops after 3. The
  // lists have five entries all the same, so a poll that ran on would still index within them and
  // show up as a wrong count.
  const std::vector<Case> cases{
      {"credits spent while the browser is open, then the purchase lands", {20, 17, 117, 117, 117}, 3, true},
      {"no purchase", {20, 20, 20, 20, 20}, 5, false},
      {"only credits spent", {12, 12, 12, 12, 12}, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->reset();  // forgets the sessions too
    signIn();
    server->setBalance(kEmail, c.balances[0]);
    // Holds the first wait until the test has tried a second start.
    detail::FinishedSignal firstWait;
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits;
    AccountSession::Options options;
    options.signedIn = true;
    // Stands in for the real delay: it records what the poll asked for, then sets the balance the
    // coming attempt will find. It runs off the test thread and captures locals by reference, so
    // these must be declared before the session and outlive it.
    options.pollWait = [&](std::chrono::milliseconds delay) {
      std::size_t attempt = 0;
      {
        std::lock_guard lock(mutex);
        waits.push_back(delay);
        attempt = waits.size() - 1;
      }
      // Bounded, so a test that never raises the signal cannot hold the poll's thread forever.
      if (attempt == 0) firstWait.waitFor(15s);
      server->setBalance(kEmail, c.balances[attempt]);
    };
    AccountSession session(client, registration, options);
    Heard heard;
    auto subscription = session.subscribe(heard.listener());

    EXPECT_TRUE(session.startPurchaseReturnPoll(20));
    // The 0 matters: had this call replaced the starting balance of 20, the first attempt would
    // read 20 as a rise and end the poll after one request.
    EXPECT_FALSE(session.startPurchaseReturnPoll(0)) << "a second link joins the running poll";
    EXPECT_TRUE(session.isPurchaseReturnPollRunning());
    firstWait.raise();
    ASSERT_TRUE(heard.waitFor<ev::PurchaseReturnPollEnded>());

    const auto schedule = AccountSession::purchasePollSchedule();
    {
      std::lock_guard lock(mutex);
      // The expected delays are the leading entries of the session's own schedule, which therefore
      // needs at least as many entries as `c.attempts`, five at most here.
      EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(schedule.begin(), schedule.begin() + static_cast<long>(c.attempts)));
    }
    EXPECT_EQ(accountRequests(), c.attempts);
    std::vector<std::int64_t> snapshots;
    const auto events = heard.events();
    for (const auto& e : events) {
      if (const auto* s = std::get_if<ev::SnapshotReceived>(&e)) snapshots.push_back(s->snapshot.balance);
    }
    // One snapshot per attempt is expected, including those that repeat the same balance.
    EXPECT_EQ(snapshots, std::vector<std::int64_t>(c.balances.begin(), c.balances.begin() + static_cast<long>(c.attempts)));
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<ev::PurchaseReturnPollEnded>(events.back())) << "the end comes last";
    EXPECT_EQ(std::get<ev::PurchaseReturnPollEnded>(events.back()).changed, c.changed);
    EXPECT_FALSE(session.isPurchaseReturnPollRunning());
    EXPECT_FALSE(heard.threads().contains(std::this_thread::get_id())) << "listeners hear on the session's threads";
  }
}

TEST_F(AccountSessionTest, A401EndsTheSessionOnlyWhileTheRefusedTokenIsStillStored) {
  for (const bool replacedMeanwhile : {false, true}) {
    SCOPED_TRACE(replacedMeanwhile ? "signed in again while the request was out" : "the refused token is stored");
    const std::string refused = signIn();
    // `save` returns an optional error, so nullopt means success. The second copy under the legacy
    // service lets the test see that signing out clears both places.
    ASSERT_TRUE(store.keychain->save({store.legacyService, store.account}, refused) == std::nullopt);
    AccountSession::Options options;
    options.signedIn = true;
    AccountSession session(client, registration, options);
    Heard heard;
    auto subscription = session.subscribe(heard.listener());
    // The refusal waits until the test let it go, so a new sign-in surely lands while it is out.
    server->script("v1/account", Json::array({{{"status", 401}, {"hold", "refusal"}}}));
    platform::LogCapture log;

    std::thread request([&] {
      EXPECT_THROW(session.withSession([](AccountServiceClient& c) { return c.account(); }), AccountServiceError);
    });
    std::string fresh;
    if (replacedMeanwhile) {
      // The new sign-in must wait until the server has seen the request. Any earlier, and the
      // request could go out with the fresh token, leaving nothing outdated to refuse.
      ASSERT_TRUE(eventually([&] { return accountRequests() >= 1; }));
      fresh = signIn();
    }
    server->release("refusal");
    request.join();

    if (!replacedMeanwhile) {
      EXPECT_FALSE(session.isSignedIn());
      EXPECT_EQ(store.loadToken(store.service), std::nullopt);
      EXPECT_EQ(store.loadToken(store.legacyService), std::nullopt) << "gone from both services";
      // SignedInChanged is the last of the two expected events, so once it is heard the list is
      // complete and can be checked by position.
      ASSERT_TRUE(heard.waitFor<ev::SignedInChanged>());
      const auto events = heard.events();
      ASSERT_EQ(events.size(), 2u);
      EXPECT_TRUE(std::holds_alternative<ev::SignedOut>(events[0]));
      EXPECT_FALSE(std::get<ev::SignedInChanged>(events[1]).signedIn);
      EXPECT_FALSE(log.contains("Worker returned 401")) << "an account answer signs out silently";
    } else {
      EXPECT_TRUE(session.isSignedIn());
      EXPECT_EQ(registration->sessionToken(), fresh);
      EXPECT_EQ(store.loadToken(store.service), fresh);
      EXPECT_TRUE(log.contains("A 401 for a replaced session; the current session stays"));
      // Something that must not happen cannot be waited for, so a late event gets 200 ms to show
      // itself.
      std::this_thread::sleep_for(200ms);
      EXPECT_TRUE(heard.events().empty());
    }
    for (const auto& e : log.entries()) EXPECT_EQ(e.message.find(refused), std::string::npos) << e.message;
    // The next pass uses the same keyring service and server, so both are emptied here.
    registration->clearSessionToken();
    server->reset();
  }
}

}  // namespace
}  // namespace kelvara
