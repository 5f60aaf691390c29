// The application container against the cloud stand-in on 127.0.0.1, with the session and the
// account state in the test session's real keyring: the purchase-return poll as the service
// sees it, sign-out on a refused token (and not on a refused old one), reconciliation, the
// launch flags.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MLEngine/Cloud/KeychainSessionStore.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/Log/Log.h"
#include "app/Shell/AppContainer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestEnvironment.h"

#include "tests/support/qt/EventLoopWait.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

// Runs a real AppContainer against a separate service process and the session keyring, and checks
// each behaviour from several sides: the requests the service recorded, the container's signals
// and state, the log, and what the keyring holds. A test that needs a session stores a token first
// and then builds the container, which reads it at creation. Blocking service calls are made on a
// helper thread, and their effects are then awaited on the main thread's event loop. Log captures
// and signal spies are set up before the action they observe, since they see nothing earlier.
constexpr const char* kEmail = "buyer@example.com";

// What the desktop's own tool finds in the keyring under that service (nothing: "").
QString secretToolLookup(const QString& service) {
  QProcess p;
  p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"), service,
                                          QStringLiteral("account"), QStringLiteral("device_token")});
  // A tool that does not start or finds nothing gives the same empty text, so a test that expects
  // an entry to vanish first checks that it was there.
  p.waitForFinished(10'000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

using testing::waitUntil;

// Gives each test its own service process, data folder, settings file and device registration. The
// keyring is shared by the whole session, so it is emptied before and after. Members are destroyed
// in reverse order, so the container goes before the registration, settings and environment it was
// built with.
class AppContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    server = std::make_unique<standin::StandinProcess>();
    // The address must be in the environment before a container is created, and it changes with
    // each service process.
    baseURL = std::make_unique<testing::ScopedEnv>("KELVARA_CLOUD_BASE_URL", server->baseURL());
    clearKeyring();
    registration = std::make_shared<DeviceRegistration>(DeviceIDStore(testing::makeTempDir("device") / "device.json"),
                                                        KeychainSessionStore::application());
  }
  void TearDown() override {
    // The container goes first so that it is no longer there to use the keyring while the entries
    // are removed. TearDown also runs after a skipped SetUp, when this pointer is still null.
    container.reset();
    clearKeyring();
  }
  // Removes the token under both the current and the legacy service name, and the stored account
  // state. A leftover of any of them would make the next container start with an old session or
  // balance.
  static void clearKeyring() {
    const auto store = KeychainSessionStore::application();
    store.deleteToken(store.service);
    store.deleteToken(store.legacyService);
    platform::keychain::SecretServiceKeychain::shared()->remove(EntitlementState::itemKey());
  }

  // Stores a token issued for this device through the registration that the container shares. It
  // does not touch a container's signed-in flag; a test that signs in while one is running sets
  // that itself.
  std::string signIn() {
    const std::string token = server->issueToken(kEmail, registration->deviceId());
    EXPECT_TRUE(registration->storeSessionToken(token));
    return token;
  }

  AppContainer::Options options(std::vector<std::chrono::milliseconds> pollDelays = AppContainer::purchasePollSchedule()) {
    AppContainer::Options o;
    o.core.preinstallSpeechModels = false;
    o.core.deviceRegistration = registration;
    // Only a pointer is handed over, so the settings object has to outlive the container.
    o.defaults = &defaults;
    o.purchasePollDelays = std::move(pollDelays);
    return o;
  }
  // Returns once the start-up refresh of the sign-in state has been signalled, so that it cannot
  // mix with the signals and requests a test counts. The spy is attached after create returns,
  // which relies on that refresh arriving through the event loop.
  AppContainer& make(AppContainer::Options o) {
    auto made = AppContainer::create(std::move(o));
    EXPECT_TRUE(made.container) << made.error.toStdString();
    container = std::move(made.container);
    QSignalSpy refreshed(container.get(), &AppContainer::signInStateRefreshed);
    EXPECT_TRUE(refreshed.wait(10'000));
    return *container;
  }
  std::vector<Json> accountRequests() const { return server->requests("v1/account"); }

  fs::path dataHome = testing::makeTempDir("app-data");
  testing::ScopedEnv xdgData{"XDG_DATA_HOME", dataHome.string()};
  UserDefaults defaults{testing::makeTempDir("config") / "settings.json"};
  std::unique_ptr<standin::StandinProcess> server;
  std::unique_ptr<testing::ScopedEnv> baseURL;
  std::shared_ptr<DeviceRegistration> registration;
  std::unique_ptr<AppContainer> container;
};

// The waits of the real schedule, a quarter as long.
std::vector<std::chrono::milliseconds> quarterSchedule() {
  std::vector<std::chrono::milliseconds> out;
  for (auto d : AppContainer::purchasePollSchedule()) out.push_back(d / 4);
  return out;
}

// MARK: purchase-return poll

TEST_F(AppContainerTest, PollWithoutAChangeAsksFiveTimesOnTheScheduleThenGivesUp) {
  signIn();
  server->setBalance(kEmail, 20);
  AppContainer& app = make(options(quarterSchedule()));
  // The poll looks for a change against this value. The service also answers 20, so no attempt can
  // see one.
  app.entitlement()->updateBalance(20);  // the balance known when the browser returns
  platform::LogCapture log;
  QSignalSpy ended(&app, &AppContainer::purchaseReturnPollEnded);

  const auto start = std::chrono::steady_clock::now();
  app.startPurchaseReturnPoll();
  app.startPurchaseReturnPoll();  // a second link while the poll runs joins it
  ASSERT_TRUE(ended.wait(30'000));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(ended.at(0).at(0).toBool());
  // A second poll started by the second call would end at about the same time and show up within
  // this half second.
  EXPECT_FALSE(ended.wait(500)) << "one poll, not two";

  const auto requests = accountRequests();
  ASSERT_EQ(requests.size(), 5u);
  const auto delays = quarterSchedule();
  // The first delay passes before the first request, so gap k belongs to delays[k] and the loop
  // starts at 1. The 5 ms below allow for rounding, the 1500 ms above for a slow machine.
  for (std::size_t k = 1; k < requests.size(); ++k) {
    const auto gap = requests[k].at("received_ms").get<std::int64_t>() - requests[k - 1].at("received_ms").get<std::int64_t>();
    SCOPED_TRACE(k);
    EXPECT_GE(gap, delays[k].count() - 5);
    EXPECT_LT(gap, delays[k].count() + 1500);
  }
  // The full waits add up to 30 s, and a quarter of that is 7.5 s. The time is taken from before
  // the start, so it includes the first delay, which the gaps above cannot show.
  EXPECT_GE(elapsed, 7500ms) << "1 + 2 + 4 + 8 + 15 s, scaled";
  EXPECT_TRUE(log.contains("Purchase return: poll completed without observed change"));
  EXPECT_FALSE(log.contains("Purchase return: entitlement changed, stopping poll"));
  EXPECT_EQ(app.entitlement()->balance(), 20) << "each successful attempt applies the snapshot";
  EXPECT_FALSE(app.isPurchaseReturnPollRunning());
}

TEST_F(AppContainerTest, CreditsArrivingByTheThirdAttemptStopThePollThere) {
  signIn();
  server->setBalance(kEmail, 5);
  AppContainer& app = make(options(quarterSchedule()));
  app.entitlement()->updateBalance(5);
  // The checkout is opened before the poll starts, so that the payment can later be completed by
  // its id at a chosen moment.
  const std::string checkoutURL = app.core().accountService()->checkout(CreditProduct::credits100);
  const auto checkouts = server->control("GET", "checkouts").at("checkouts");
  ASSERT_EQ(checkouts.size(), 1u) << checkoutURL;
  platform::LogCapture log;
  QSignalSpy ended(&app, &AppContainer::purchaseReturnPollEnded);

  app.startPurchaseReturnPoll();
  // An analysis spends credits while the browser is open: not the purchase.
  ASSERT_TRUE(waitUntil([&] { return accountRequests().size() >= 1; }));
  // The balance falls from 5 to 2. The poll must go on, as only a rise counts as the purchase.
  server->setBalance(kEmail, 2);
  // The payment lands between the second and the third attempt.
  ASSERT_TRUE(waitUntil([&] { return accountRequests().size() >= 2; }));
  // Guards the timing: if a third request had already gone out, the payment below would come too
  // late for the attempt this test is about.
  ASSERT_EQ(accountRequests().size(), 2u);
  server->control("POST", "complete-checkout", Json{{"id", checkouts[0].at("id")}});
  app.startPurchaseReturnPoll();  // the browser's link again: still the one poll
  ASSERT_TRUE(ended.wait(20'000));

  EXPECT_TRUE(ended.at(0).at(0).toBool());
  EXPECT_EQ(accountRequests().size(), 3u);
  EXPECT_TRUE(log.contains("Purchase return: entitlement changed, stopping poll"));
  // The 2 credits left after the spending plus the 100 bought.
  EXPECT_EQ(app.entitlement()->balance(), 102);
  // Waits out the fourth delay and 300 ms more, long enough for a fourth request to appear if the
  // poll had not stopped.
  QTest::qWait(static_cast<int>(quarterSchedule()[3].count()) + 300);
  EXPECT_EQ(accountRequests().size(), 3u) << "no request after the change";
}

TEST_F(AppContainerTest, AnUnreachableServiceGivesFiveLoggedFailuresAndTheFinalLine) {
  signIn();
  // Replaces the fixture's address before the container is created; at this one the connection
  // fails. The token was issued beforehand by the running service, so the container still counts
  // as signed in.
  testing::ScopedEnv nowhere("KELVARA_CLOUD_BASE_URL", "http://127.0.0.1:9/");
  AppContainer& app = make(options({10ms, 10ms, 10ms, 10ms, 10ms}));
  platform::LogCapture log;
  QSignalSpy ended(&app, &AppContainer::purchaseReturnPollEnded);
  app.startPurchaseReturnPoll();
  ASSERT_TRUE(ended.wait(30'000));

  std::size_t failures = 0;
  for (const auto& e : log.entries()) {
    // Other parts of the program may log the same network failure, so only the container's own
    // lines are counted, one for each of the five attempts.
    if (e.category != "AppContainer") continue;
    if (e.message.starts_with("Purchase return poll failed: ")) {
      ++failures;
      EXPECT_EQ(e.level, platform::LogLevel::error);
      EXPECT_NE(e.message.find("Account service network error"), std::string::npos) << e.message;
    }
  }
  EXPECT_EQ(failures, 5u);
  EXPECT_TRUE(log.contains("Purchase return: poll completed without observed change"));
  EXPECT_FALSE(ended.at(0).at(0).toBool());
}

// MARK: balance reports

TEST_F(AppContainerTest, TheBalanceALanguageModelAnswerReportsReachesTheAccountState) {
  signIn();
  server->setBalance(kEmail, 64);
  AppContainer& app = make(options());
  QSignalSpy balance(app.entitlement(), &EntitlementState::balanceChanged);
  // The quote is made on another thread, as a model request would be, and its reported balance has
  // to cross to the account state on the main thread. That is why the check after the join waits
  // instead of reading at once.
  std::thread request([&] { app.core().llmService()->quote(600); });
  request.join();
  ASSERT_TRUE(waitUntil([&] { return app.entitlement()->balance() == 64; }));
  EXPECT_EQ(balance.count(), 1);
  EXPECT_GT(app.entitlement()->cachedAt(), 0.0);
}

// MARK: refused sessions

TEST_F(AppContainerTest, ALanguageModelRequestAnswered401SignsOutLocally) {
  signIn();
  AppContainer& app = make(options());
  ASSERT_TRUE(app.isSignedIn());
  app.entitlement()->setEmail(QStringLiteral("buyer@example.com"));
  app.entitlement()->updateBalance(42);
  // Shows that the token is visible to the outside tool now, which gives the empty lookups after
  // the sign-out their meaning.
  ASSERT_FALSE(secretToolLookup(QStringLiteral("com.kelvaraworks.session")).isEmpty());

  // The script is a list of replies for this path; here it holds one refusal.
  server->script("v1/quote", Json::array({{{"status", 401}}}));
  platform::LogCapture log;
  QSignalSpy signedOut(&app, &AppContainer::signedOut);
  QSignalSpy flag(&app, &AppContainer::isSignedInChanged);
  // The caller still gets its own error. The local sign-out is a separate effect, which reaches
  // the container afterwards.
  std::thread request([&] { EXPECT_THROW(app.core().llmService()->quote(600), LLMServiceError); });
  request.join();
  ASSERT_TRUE(signedOut.wait(10'000));

  EXPECT_TRUE(log.contains("Worker returned 401 \u2014 signing out locally"));
  EXPECT_FALSE(app.isSignedIn());
  EXPECT_EQ(flag.count(), 1);
  EXPECT_EQ(app.entitlement()->balance(), 0);
  EXPECT_FALSE(app.entitlement()->hasEmail());
  EXPECT_TRUE(secretToolLookup(QStringLiteral("com.kelvaraworks.session")).isEmpty());
  EXPECT_TRUE(secretToolLookup(QStringLiteral("com.kelvaraworks.device")).isEmpty());
  // The address of the account must not appear in any log line, including those written during the
  // sign-out.
  for (const auto& e : log.entries()) EXPECT_EQ(e.message.find("buyer@"), std::string::npos) << e.message;
}

TEST_F(AppContainerTest, A401ForAnOldTokenAfterANewSignInKeepsTheNewSession) {
  signIn();
  AppContainer& app = make(options());
  // The reply is held back until release("refusal"), which keeps the old request open while the
  // session is replaced.
  server->script("v1/quote", Json::array({{{"status", 401}, {"hold", "refusal"}}}));
  platform::LogCapture log;
  QSignalSpy signedOut(&app, &AppContainer::signedOut);

  std::thread request([&] { EXPECT_THROW(app.core().llmService()->quote(600), LLMServiceError); });
  // The request must have reached the service with the old token before the new sign-in. Otherwise
  // it could carry the new token, and its 401 would rightly end the new session.
  ASSERT_TRUE(waitUntil([&] { return !server->requests("v1/quote").empty(); }));
  const std::string fresh = signIn();  // signed in again while the old request is out
  app.setSignedIn(true);
  server->release("refusal");
  request.join();
  // Waiting for this line proves the refusal was handled. Without it, the checks below could pass
  // merely because nothing had happened yet.
  EXPECT_TRUE(waitUntil([&] { return log.contains("A 401 for a replaced session; the current session stays"); }));

  EXPECT_EQ(signedOut.count(), 0);
  EXPECT_TRUE(app.isSignedIn());
  EXPECT_EQ(registration->sessionToken(), fresh);
  EXPECT_EQ(secretToolLookup(QStringLiteral("com.kelvaraworks.session")).toStdString(), fresh);
  EXPECT_FALSE(log.contains("Worker returned 401 \u2014 signing out locally"));
}

TEST_F(AppContainerTest, ASignOutMadeThroughTheCoreSessionReachesTheContainer) {
  signIn();
  AppContainer& app = make(options());
  ASSERT_TRUE(app.isSignedIn());
  app.entitlement()->updateBalance(42);
  QSignalSpy signedOut(&app, &AppContainer::signedOut);
  QSignalSpy flag(&app, &AppContainer::isSignedInChanged);

  // Signs out on another thread and not through the container, which must still follow: the flag,
  // the balance and the token all change.
  std::thread elsewhere([&] { app.core().accountSession()->signOut(); });
  elsewhere.join();
  ASSERT_TRUE(signedOut.wait(10'000));
  EXPECT_FALSE(app.isSignedIn());
  EXPECT_EQ(flag.count(), 1);
  EXPECT_EQ(app.entitlement()->balance(), 0) << "reset before the flag turned off";
  EXPECT_FALSE(registration->sessionToken());
}

// MARK: reconciliation

TEST_F(AppContainerTest, ReconcileWhileSignedOutSendsNothing) {
  AppContainer& app = make(options());
  ASSERT_FALSE(app.isSignedIn());
  QSignalSpy done(&app, &AppContainer::entitlementReconciled);
  app.reconcileEntitlement();
  // The signal has already come when the call returns, with no turn of the event loop: signed out,
  // there is nothing to wait for.
  EXPECT_EQ(done.count(), 1);
  QTest::qWait(200);
  // Asks for the requests of all paths, so this also shows that starting up signed out contacts no
  // one.
  EXPECT_TRUE(server->requests().empty());
}

// Three answers in a row on one container: a success sets the balance to 77, a 500 leaves both
// balance and session alone, and a 401 ends the session. Each wait needs a new signal, so an
// earlier reconciliation cannot satisfy a later step.
TEST_F(AppContainerTest, ReconcileAppliesTheBalanceLogsFailuresAndSignsOutSilentlyOn401) {
  signIn();
  server->setBalance(kEmail, 77);
  AppContainer& app = make(options());
  QSignalSpy done(&app, &AppContainer::entitlementReconciled);

  app.reconcileEntitlement();
  ASSERT_TRUE(done.wait(10'000));
  EXPECT_EQ(app.entitlement()->balance(), 77);

  platform::LogCapture log;
  server->script("v1/account", Json::array({{{"status", 500}, {"body", "{\"error\":\"boom\"}"}}}));
  app.reconcileEntitlement();
  ASSERT_TRUE(done.wait(10'000));
  EXPECT_TRUE(log.contains("reconcileEntitlement failed: Account service HTTP 500")) << "logged with the description";
  EXPECT_EQ(app.entitlement()->balance(), 77);
  EXPECT_TRUE(app.isSignedIn());

  // Drops the failure line of the 500 answer, which would otherwise break the last check, that a
  // 401 is not logged as a failure.
  log.clear();
  QSignalSpy signedOut(&app, &AppContainer::signedOut);
  server->script("v1/account", Json::array({{{"status", 401}}}));
  app.reconcileEntitlement();
  ASSERT_TRUE(signedOut.wait(10'000));
  EXPECT_FALSE(app.isSignedIn());
  EXPECT_EQ(app.entitlement()->balance(), 0);
  EXPECT_FALSE(registration->sessionToken());
  EXPECT_FALSE(log.contains("reconcileEntitlement failed"));
}

// MARK: launch

TEST_F(AppContainerTest, ATokenOnlyUnderTheLegacyServiceMovesAndReadsAsSignedIn) {
  const std::string token = server->issueToken(kEmail, registration->deviceId());
  const auto store = KeychainSessionStore::application();
  // Writes past the registration, directly to the old service name, to leave the keyring as a user
  // of that name would have it. No value returned means the save succeeded.
  ASSERT_EQ(store.keychain->save({store.legacyService, store.account}, token), std::nullopt);

  // Uses create directly because make would wait for the refresh, and the flag has to be right
  // before that.
  auto made = AppContainer::create(options());
  ASSERT_TRUE(made.container);
  EXPECT_TRUE(made.container->isSignedIn()) << "from the first frame";
  EXPECT_EQ(secretToolLookup(QStringLiteral("com.kelvaraworks.session")).toStdString(), token);
  EXPECT_TRUE(secretToolLookup(QStringLiteral("com.kelvaraworks.device")).isEmpty());
  // Handed to the fixture so that TearDown destroys it before clearing the keyring.
  container = std::move(made.container);
}

TEST_F(AppContainerTest, LaunchFlagsNotifyOnlyOnAChange) {
  AppContainer& app = make(options());
  EXPECT_FALSE(app.isSignedIn());
  EXPECT_FALSE(app.onboardingComplete()) << "absent setting";
  QSignalSpy onboarding(&app, &AppContainer::onboardingCompleteChanged);
  QSignalSpy signedIn(&app, &AppContainer::isSignedInChanged);
  app.setOnboardingComplete(false);
  app.setSignedIn(false);
  // Both flags start as false, so setting false again is no change and neither signal may fire.
  EXPECT_EQ(onboarding.count() + signedIn.count(), 0);
  app.setOnboardingComplete(true);
  app.setSignedIn(true);
  app.setSignedIn(true);
  EXPECT_EQ(onboarding.count(), 1);
  EXPECT_EQ(signedIn.count(), 1);
  EXPECT_FALSE(defaults.contains(QStringLiteral("onboardingComplete"))) << "the flag does not write the setting";
  EXPECT_TRUE(app.services().available());
  EXPECT_EQ(app.services().artifactStore, app.core().artifactStore());
  // The second container uses the same settings and data folder, so the first is taken down before
  // it is built.
  container.reset();

  defaults.set(QStringLiteral("onboardingComplete"), true);
  EXPECT_TRUE(make(options()).onboardingComplete());
}

TEST_F(AppContainerTest, QmlReadsTheContainersPropertiesAndFollowsTheFlag) {
  AppContainer& app = make(options());
  app.entitlement()->updateBalance(9);
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQml
    QtObject {
      required property QtObject appContainer
      property bool signedIn: appContainer.isSignedIn
      property var balance: appContainer.entitlement.balance
      property bool servicesAvailable: appContainer.services.available
      property bool canCheck: appContainer.updater.canStartUpdateCheck
      property bool onboarded: appContainer.onboardingComplete
    })",
                    QUrl());
  // The scene declares appContainer as required, so it has to be passed at creation; setting it
  // afterwards would be too late. The object is destroyed before the engine, and both before the
  // container.
  std::unique_ptr<QObject> root(component.createWithInitialProperties({{"appContainer", QVariant::fromValue(&app)}}));
  ASSERT_TRUE(root) << component.errorString().toStdString();
  EXPECT_FALSE(root->property("signedIn").toBool());
  EXPECT_EQ(root->property("balance").toLongLong(), 9);
  EXPECT_TRUE(root->property("servicesAvailable").toBool());
  EXPECT_FALSE(root->property("canCheck").toBool()) << "no feed configured";
  EXPECT_FALSE(root->property("onboarded").toBool());
  app.setSignedIn(true);
  app.setOnboardingComplete(true);
  // The bindings follow the change signals directly, so the new values can be read without
  // waiting.
  EXPECT_TRUE(root->property("signedIn").toBool());
  EXPECT_TRUE(root->property("onboarded").toBool());
}

TEST_F(AppContainerTest, ADatabaseThatCannotBeOpenedIsReportedAndNothingIsBuilt) {
  fs::create_directories(dataHome / "Kelvara");
  // A regular file stands where the database folder should be, so the database cannot be opened.
  // Create is called directly, since make expects a container.
  std::ofstream(dataHome / "Kelvara" / "db") << "not a folder";
  platform::LogCapture log;
  auto made = AppContainer::create(options());
  EXPECT_FALSE(made.container);
  EXPECT_FALSE(made.error.isEmpty());
}

}  // namespace
}  // namespace kelvara
