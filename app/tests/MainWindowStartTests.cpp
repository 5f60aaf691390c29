// The main window over the real container as the application starts it: the window comes first
// and its screens wait while the container is built off the GUI thread; then the account state
// the window shows after a sign-in made in it, and after a session stored elsewhere (with the
// purchase-return poll against an account whose balance does not change). The test session's
// real keyring and the cloud stand-in on 127.0.0.1.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "Platform/Keychain/SecretServiceKeychain.h"
#include "app/Account/tests/CloudTestAccount.h"
#include "app/DesignSystem/DSColor.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Shell/DeepLink.h"
#include "app/Shell/UserDefaults.h"
#include "app/tests/MainWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/qt/EventLoopWait.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::keychain::ItemKey;
using platform::keychain::Keychain;
using platform::keychain::ReadResult;
using platform::keychain::WriteResult;

// The test session's keyring, answering only once the test lets it (a keyring slow to unlock),
// and noting the threads that asked.
class HeldKeychain : public Keychain {
 public:
  // Starts held: calls block in pass() until release(), then go on to the wrapped keyring.
  explicit HeldKeychain(std::shared_ptr<Keychain> keyring) : keyring_(std::move(keyring)) {}

  ReadResult read(const ItemKey& key) const override {
    pass();
    return keyring_->read(key);
  }
  WriteResult save(const ItemKey& key, std::string_view secret, std::string_view label) override {
    pass();
    return keyring_->save(key, secret, label);
  }
  WriteResult remove(const ItemKey& key) override {
    pass();
    return keyring_->remove(key);
  }

  // One-way: once released, later calls pass straight through. The flag changes under the mutex,
  // so a thread between its check and its sleep cannot miss the wake-up, and notify_all frees
  // every waiting thread.
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    cv_.notify_all();
  }
  bool someoneWaits() const {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
  }
  // Ids stay in the set after a call has ended, so this answers for the whole life of the keyring,
  // held or released.
  bool askedOn(std::thread::id thread) const {
    std::lock_guard lock(mutex_);
    return threads_.contains(thread);
  }

 private:
  // The count goes up under the lock that wait() gives back only on blocking, so a caller seen by
  // someoneWaits() before the release is really held. A call from the GUI thread before the
  // release would hang the test, as that same thread has to call release().
  void pass() const {
    std::unique_lock lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    ++waiting_;
    cv_.wait(lock, [&] { return !held_; });
    --waiting_;
  }

  std::shared_ptr<Keychain> keyring_;
  // Mutable because read() is const and still has to go through the gate.
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable std::set<std::thread::id> threads_;
  mutable int waiting_ = 0;
  bool held_ = true;
};

// The data folder's variable is set while the members are built and the cloud address in SetUp,
// both before a test makes its window. `main` is declared last, so it is also destroyed before the
// settings and the account it uses.
class MainWindowStart : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVARA_REQUIRE_STANDIN();
    cloud = std::make_unique<CloudTestAccount>();
    baseURL = std::make_unique<ScopedEnv>("KELVARA_CLOUD_BASE_URL", cloud->server.baseURL());
    // The cached account state lies in the session's keyring and outlasts a test. Left there, it
    // could fill the sidebar before the service has answered.
    platform::keychain::SecretServiceKeychain::shared()->remove(EntitlementState::itemKey());
    defaults.set(QStringLiteral("onboardingComplete"), true);
  }
  void TearDown() override {
    // The window goes first, so nothing still running in it can store the account state again
    // after the removal.
    main.reset();
    platform::keychain::SecretServiceKeychain::shared()->remove(EntitlementState::itemKey());
  }

  // The container gets only a pointer to the settings, which the fixture owns and must keep alive
  // as long as the window.
  AppContainer::Options options() {
    AppContainer::Options o;
    o.core.preinstallSpeechModels = false;
    o.core.deviceRegistration = cloud->registration;
    o.defaults = &defaults;
    // The real schedule's shape, shorter.
    o.purchasePollDelays = {40ms, 80ms, 160ms, 320ms, 600ms};
    return o;
  }
  MainWindow& start(AppContainer::Options o) {
    main = std::make_unique<MainWindow>(std::move(o));
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A test
    // that needs the window has to check it itself.
    EXPECT_TRUE(main->window);
    return *main;
  }

  fs::path dataHome = makeTempDir("window-data");
  // Reads dataHome, so it must be declared after it; `defaults` depends on `config` in the same
  // way.
  ScopedEnv xdgData{"XDG_DATA_HOME", dataHome.string()};
  QTemporaryDir config;
  UserDefaults defaults{fs::path(config.path().toStdString()) / "settings.json"};
  std::unique_ptr<CloudTestAccount> cloud;
  std::unique_ptr<ScopedEnv> baseURL;
  std::unique_ptr<MainWindow> main;
};

TEST_F(MainWindowStart, TheWindowShowsFirstAndItsScreensWaitWhileTheContainerIsBuilt) {
  cloud->signIn();
  // The session check of the build meets a keyring that has not answered yet.
  auto keyring = std::make_shared<HeldKeychain>(platform::keychain::SecretServiceKeychain::shared());
  // A copy of the account's session store with only the keyring exchanged: the build finds the
  // same session, but through the gate, while the account's own store is not held up.
  KeychainSessionStore store = cloud->sessionStore;
  store.keychain = keyring;
  AppContainer::Options o = options();
  o.core.deviceRegistration = std::make_shared<DeviceRegistration>(cloud->registration->deviceIDStore(), store);
  // Leaves ample room for the hold below, so that the check can still find the session after the
  // release.
  o.core.sessionCheckLimit = 30s;
  MainWindow& window = start(std::move(o));
  ASSERT_TRUE(window.window && QTest::qWaitForWindowExposed(window.window));
  // Without this wait, a missing container could just mean that the build had not got as far as
  // the keyring.
  ASSERT_TRUE(waitUntil([&] { return keyring->someoneWaits(); })) << "the build reached the keyring";
  QTest::qWait(300);  // frames go on while the build waits

  EXPECT_FALSE(window.startup.container());
  EXPECT_TRUE(window.shows(QStringLiteral("placeholder:Loading..."))) << "the detail pane's loading page";
  EXPECT_TRUE(window.shows(QStringLiteral("loadingIndicator")));
  EXPECT_FALSE(window.find(QStringLiteral("footerSignIn"))) << "no account state to show yet";
  EXPECT_FALSE(window.find(QStringLiteral("footerEmail")));
  EXPECT_FALSE(window.find(QStringLiteral("onboardingFlow")));
  const auto shots = viewShotsDir() / viewBackendName();
  fs::create_directories(shots);
  EXPECT_TRUE(window.window->grabWindow().save(QString::fromStdString((shots / "MainWindowStart.Loading.png").string())));

  keyring->release();
  ASSERT_TRUE(window.waitUntilStarted());
  // waitUntilStarted() also returns true for a start that failed, so the container is checked
  // separately and the error shown.
  ASSERT_TRUE(window.startup.container()) << window.startup.error().toStdString();
  EXPECT_TRUE(window.startup.container()->isSignedIn());
  EXPECT_TRUE(waitUntil([&] { return window.shows(QStringLiteral("importDetailView")); }));
  EXPECT_TRUE(waitUntil([&] { return window.shows(QStringLiteral("footerBalance")); }));
  EXPECT_FALSE(window.find(QStringLiteral("placeholder:Loading...")));
  // Covers the calls made while the keyring was held and those after its release.
  EXPECT_FALSE(keyring->askedOn(std::this_thread::get_id())) << "a keyring call on the GUI thread";
}

TEST_F(MainWindowStart, ASignInInTheWindowShowsTheAccountInTheSidebar) {
  MainWindow& window = start(options());
  ASSERT_TRUE(window.waitUntilStarted());
  ASSERT_TRUE(window.startup.container()) << window.startup.error().toStdString();
  ASSERT_TRUE(waitUntil([&] { return window.shows(QStringLiteral("footerSignIn")); }));
  window.click(QStringLiteral("footerSignIn"));
  ASSERT_TRUE(waitUntil([&] { return window.shows(QStringLiteral("emailField")); }));
  // type() sends keys to the item with the keyboard focus, so the field is clicked first.
  window.click(QStringLiteral("emailField"));
  window.type(QString::fromLatin1(CloudTestAccount::kEmail));
  QTest::keyClick(window.window, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return window.shows(QStringLiteral("codeStep")); }));
  // No click and no Return here: the code step is expected to have the focus and to submit by
  // itself after the sixth digit.
  window.type(QStringLiteral("123456"));
  ASSERT_TRUE(waitUntil([&] { return !window.find(QStringLiteral("signInCard")); })) << "the sheet closes";

  EXPECT_TRUE(waitUntil([&] { return window.shows(QStringLiteral("footerEmail")); }, 5000));
  EXPECT_FALSE(window.shows(QStringLiteral("footerSignIn")));
  EXPECT_EQ(window.text(QStringLiteral("footerEmail")), QString::fromLatin1(CloudTestAccount::kEmail));
  // Compared with the balance the server holds, so the test does not depend on the account's
  // starting amount.
  EXPECT_EQ(window.text(QStringLiteral("footerBalance")), QString::number(cloud->server.balance(CloudTestAccount::kEmail)));
  EXPECT_TRUE(window.startup.container()->isSignedIn());
}

TEST_F(MainWindowStart, ASessionStoredElsewhereShowsItsBalanceAndAPurchaseReturnPollsFiveTimes) {
  // Signed in by another program (no account state cached in the keyring).
  cloud->signIn();
  // Set before the window starts, so its first account request already gets 35.
  cloud->server.setBalance(CloudTestAccount::kEmail, 35);
  MainWindow& window = start(options());
  ASSERT_TRUE(window.waitUntilStarted());
  ASSERT_TRUE(window.startup.container()) << window.startup.error().toStdString();
  AppContainer& app = *window.startup.container();
  EXPECT_TRUE(app.isSignedIn());
  EXPECT_TRUE(waitUntil([&] { return window.text(QStringLiteral("footerBalance")) == QStringLiteral("35"); }, 10000))
      << window.text(QStringLiteral("footerBalance")).toStdString();
  EXPECT_EQ(window.text(QStringLiteral("footerEmail")), QStringLiteral("Signed in")) << "the service tells no address";
  EXPECT_NE(window.find(QStringLiteral("footerBalance"))->property("color").value<QColor>(), DSColor::warning.toQColor());

  // The browser returns from a checkout that has not credited anything (yet).
  const std::size_t before = cloud->requestCount("v1/account");
  // The spy must exist before the link is handled, as it records only signals sent after it was
  // made.
  QSignalSpy ended(&app, &AppContainer::purchaseReturnPollEnded);
  DeepLink::handle("dirazereroz://purchase-complete", [&] { window.startup.requestPurchaseReturnPoll(); });
  ASSERT_TRUE(ended.wait(20000));
  // The signal's first argument tells whether the balance changed; the server still holds 35, so
  // it is false.
  EXPECT_FALSE(ended.at(0).at(0).toBool()) << "no change was seen";
  EXPECT_EQ(cloud->requestCount("v1/account") - before, 5u) << "every attempt of the schedule";
  EXPECT_EQ(window.text(QStringLiteral("footerBalance")), QStringLiteral("35"));

  // Opens the settings directly on the credits tab, where the same balance must stand as in the
  // sidebar.
  AppNotificationCenter::defaultCenter().post(app_notification::openSettings, QVariant::fromValue(SettingsTab::credits));
  ASSERT_TRUE(waitUntil([&] { return window.shows(QStringLiteral("balanceText")); }));
  EXPECT_EQ(window.text(QStringLiteral("balanceText")), QStringLiteral("35"));
}

}  // namespace
}  // namespace kelvara::testing
