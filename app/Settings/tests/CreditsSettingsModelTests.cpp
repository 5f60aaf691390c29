// The credits tab's state machine over the real account client, the cloud stand-in, the keyring
// session and the application's own cached account state and price table: balance refresh,
// packs, checkout in the browser, and the recent activity with its faults.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QUrl>
#include <QVariantMap>

#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Log/Log.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/PricingState.h"
#include "app/Settings/Account/AccountTabWiring.h"
#include "app/Settings/Account/CreditsSettingsModel.h"
#include "app/Settings/tests/AccountTabFixture.h"
#include "app/Settings/tests/AccountTestBrowser.h"

namespace kelvara {
namespace {

using testing::waitUntil;

// Runs the credits model against a service whose answers the tests script, and reads back both the
// model's texts and the requests the service received. The usual path is to script an answer, call
// the model, wait until the matching busy flag falls, and then check. Scripted answers are used up
// in the order requests arrive, which matters where two requests overlap. Sign-in is changed
// through the stored session token, the services' flag or both, and the model reads its data
// through the services object, which must outlive it.
class CreditsSettingsModelTest : public testing::AccountTabFixture {
 protected:
  void SetUp() override {
    AccountTabFixture::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function. Without this
    // check the lines below would run on a fixture that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    // Comes before the model is made, because setServices() is given the raw pointer that
    // services_ holds at that point.
    useAccountStateServices();
    model_ = std::make_unique<CreditsSettingsModel>();
    model_->setServices(services_.get());
    // Locale and zone are fixed so that the expected texts do not depend on the machine.
    model_->setLocale("en_US");
    model_->setTimeZone(QTimeZone("Europe/Berlin"));
  }
  // Takes things down in reverse: the model was given a raw pointer to the services, so it goes
  // first, and the services go before the base fixture clears up.
  void TearDown() override {
    model_.reset();
    services_.reset();
    AccountTabFixture::TearDown();
  }

  // Reads the list anew on every call, so it can be polled inside waitUntil. Index 0 is the 100
  // pack, 1 the 400 pack and 2 the 1500 pack. A missing key reads as an empty text or false.
  QVariantMap tier(int i) const { return model_->tiers().at(i).toMap(); }

  /// A transactions answer of the given entries, as the service would send it.
  static platform::Json ledger(const std::vector<std::tuple<std::string, std::int64_t, std::string, std::int64_t>>& entries) {
    // Each tuple is id, delta, reason and creation time in Unix seconds. The reason stays a free
    // string so that a test can send one the client does not know.
    platform::Json list = platform::Json::array();
    for (const auto& [id, delta, reason, createdAt] : entries)
      list.push_back({{"id", id}, {"delta", delta}, {"reason", reason}, {"createdAt", createdAt}});
    // The body is the list serialised to text, since a scripted answer carries its body as a
    // string; this is also what lets other cases send broken JSON.
    return {{"status", 200}, {"body", platform::json::write(platform::Json{{"transactions", list}})}};
  }

  std::unique_ptr<CreditsSettingsModel> model_;
  // Catches file and javascript URLs as well as web ones, so a URL that should have been refused
  // would be recorded here and fail the test instead of starting a program.
  testing::AccountTestBrowser browser_;
};

TEST_F(CreditsSettingsModelTest, AppearingLoadsThePricesThenTheActivity) {
  model_->appeared();
  // txLoading() alone is not enough: it can still be false while the prices are being fetched and
  // the activity has not been asked for. The request count shows that the load has really begun.
  ASSERT_TRUE(waitUntil([&] { return requestCount("v1/account/transactions") == 1 && !model_->txLoading(); }));
  const auto pricing = standin_->requests("v1/pricing");
  const auto activity = standin_->requests("v1/account/transactions");
  ASSERT_EQ(pricing.size(), 1u);
  // The activity is asked for once the price answer is in.
  EXPECT_GE(activity[0].at("received_ms").get<double>(), pricing[0].at("answered_ms").get<double>());
  EXPECT_EQ(activity[0].at("query").dump(), R"({"limit":"50"})");

  // The stand-in's catalogue: 9.99 for 100, 29.99 for 400, 89.99 for 1500 without a count.
  EXPECT_EQ(tier(0)["perCredit"].toString(), QStringLiteral("$0.10 / credit · base rate"));
  EXPECT_EQ(tier(0)["savings"].toString(), QString());
  EXPECT_EQ(tier(1)["perCredit"].toString(), QStringLiteral("$0.07 / credit"));
  EXPECT_EQ(tier(1)["savings"].toString(), QStringLiteral("Save 24%"));
  // The 400 pack is the one marked as featured.
  EXPECT_TRUE(tier(1)["featured"].toBool());
  EXPECT_NE(tier(2)["price"].toString(), QStringLiteral("—"));
  EXPECT_EQ(tier(2)["perCredit"].toString(), QString());  // no credit count in its entry
  EXPECT_EQ(model_->priceError(), QString());

  // Prices are fetched once per run; the activity on every appearance.
  model_->appeared();
  // Waits for a count of 2, so the end of the first load cannot be taken for the end of the
  // second.
  ASSERT_TRUE(waitUntil([&] { return requestCount("v1/account/transactions") == 2 && !model_->txLoading(); }));
  EXPECT_EQ(requestCount("v1/pricing"), 1u);
}

TEST_F(CreditsSettingsModelTest, TheServicesFollowTheCachedAccountStateAndThePriceTable) {
  entitlement_->setEmail(QStringLiteral("ada@example.com"));
  EXPECT_EQ(services_->email(), QStringLiteral("ada@example.com"));
  // The snapshot is applied to the cached state only; the model sees 12 because it reads the
  // balance through the services.
  entitlement_->applySnapshot(AccountSnapshot{12});
  EXPECT_EQ(model_->balance(), 12);
  // A reset has to clear the email and the balance together.
  entitlement_->resetEntitlement();
  EXPECT_EQ(services_->email(), QString());
  EXPECT_TRUE(model_->balanceIsZero());

  QSignalSpy tiers(model_.get(), &CreditsSettingsModel::tiersChanged);
  pricing_->loadPrices();
  // Loading is reported as soon as loadPrices() returns, so the wait below cannot pass before the
  // fetch has started.
  EXPECT_TRUE(services_->pricesLoading());
  ASSERT_TRUE(waitUntil([&] { return !services_->pricesLoading(); }));
  EXPECT_EQ(services_->prices(), pricing_->prices());
  EXPECT_EQ(services_->prices().size(), 3u);
  // At least one signal is required; the exact number of notifications is not part of the rule.
  EXPECT_GE(tiers.count(), 1);
}

TEST_F(CreditsSettingsModelTest, SignedOutTabAsksForNothingButPricesAndShowsThePriceError) {
  // The stored token and the services' flag are two separate things, so both are put to signed out
  // before the tab appears.
  registration_->clearSessionToken();
  services_->setSignedIn(false);
  model_->appeared();
  ASSERT_TRUE(waitUntil([&] { return !model_->priceError().isEmpty(); }));
  // The price error can show before a stray request would have gone out. These 200 ms give such a
  // request time to arrive, so the zero count below means something.
  testing::spin(200);
  EXPECT_EQ(model_->priceError(), QStringLiteral("Couldn’t load prices. Check your connection and try again."));
  EXPECT_EQ(tier(0)["price"].toString(), QStringLiteral("—"));
  EXPECT_EQ(tier(0)["perCredit"].toString(), QString());
  EXPECT_EQ(model_->activityArea(), QStringLiteral("signedOut"));
  EXPECT_EQ(serviceRequestCount(), 0u);  // the client refuses the price request before sending
  EXPECT_TRUE(model_->balanceIsZero());
}

TEST_F(CreditsSettingsModelTest, RefreshAppliesTheBalanceAndReloadsTheActivity) {
  // The new balance is set on the service side only, so 77 can reach the model and the cached
  // state only through the refresh.
  standin_->setBalance(kEmail, 77);
  QSignalSpy balance(model_.get(), &CreditsSettingsModel::balanceChanged);
  model_->refreshBalance();
  // The flag rises inside the call itself, which is why the next wait cannot end too early.
  EXPECT_TRUE(model_->refreshing());
  ASSERT_TRUE(waitUntil([&] { return !model_->refreshing(); }));
  EXPECT_EQ(model_->balance(), 77);
  EXPECT_EQ(entitlement_->balance(), 77);
  EXPECT_FALSE(model_->balanceIsZero());
  EXPECT_GE(balance.count(), 1);
  EXPECT_EQ(model_->refreshError(), QString());
  // The activity request may follow after refreshing() has fallen, so it has its own wait.
  ASSERT_TRUE(waitUntil([&] { return requestCount("v1/account/transactions") == 1; }));
}

TEST_F(CreditsSettingsModelTest, RefreshFailuresAndTheMissingSession) {
  struct Case {
    const char* name;
    platform::Json fault;
    QString shown;
  };
  // A balance of the wrong type is treated like a server error, while an answer that never comes
  // counts as a network error.
  const Case cases[] = {
      {"server error", {{"status", 502}, {"body", "bad gateway"}}, QStringLiteral("Couldn’t refresh your balance.")},
      {"malformed", {{"status", 200}, {"body", "{\"balance\": \"lots\"}"}}, QStringLiteral("Couldn’t refresh your balance.")},
      {"time-out", {{"hang", true}}, QStringLiteral("Network error. Check your connection and try again.")},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so the log line of one failure cannot satisfy the check for the
    // next.
    platform::LogCapture log;
    standin_->script("v1/account", platform::Json::array({c.fault}));
    model_->refreshBalance();
    ASSERT_TRUE(waitUntil([&] { return !model_->refreshing(); })) << c.name;
    EXPECT_EQ(model_->refreshError(), c.shown) << c.name;
    EXPECT_TRUE(log.contains("fetchAccount refresh failed: ")) << c.name;
  }
  // A refresh that fails must not go on to reload the activity, so after three failures the count
  // is still zero.
  EXPECT_EQ(requestCount("v1/account/transactions"), 0u);

  // No stored session: no text, the flag follows the keyring.
  registration_->clearSessionToken();
  platform::LogCapture log;
  model_->refreshBalance();
  EXPECT_EQ(model_->refreshError(), QString());  // a new refresh clears the old text first
  ASSERT_TRUE(waitUntil([&] { return !model_->refreshing(); }));
  EXPECT_EQ(model_->refreshError(), QString());
  // The flag may drop later than refreshing(), so it is waited for on its own.
  ASSERT_TRUE(waitUntil([&] { return !model_->signedIn(); }));
  // A missing session is an expected state here, not a failure to be logged.
  EXPECT_FALSE(log.contains("fetchAccount refresh failed"));
}

TEST_F(CreditsSettingsModelTest, BuyOpensTheServicesCheckoutPageInTheBrowser) {
  model_->startCheckout(QStringLiteral("CREDIT_PACK_400"));
  // Busy at once and only for the chosen pack; the other buttons stay usable.
  EXPECT_TRUE(tier(1)["purchasing"].toBool());
  EXPECT_FALSE(tier(0)["purchasing"].toBool());
  ASSERT_TRUE(waitUntil([&] { return !tier(1)["purchasing"].toBool(); }));
  // No further wait: by the time the button stops being busy, the page must already have been
  // handed to the browser.
  ASSERT_EQ(browser_.opened.size(), 1);
  // Asks the service for its own record, to make sure that one click created exactly one checkout
  // session.
  const auto sessions = standin_->control("GET", "checkouts").at("checkouts");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(browser_.opened[0].toString().endsWith(QStringLiteral("/checkout/cs-1"))) << browser_.opened[0].toString().toStdString();
  // Compared as parsed JSON, so spacing does not matter. The request names the product and nothing
  // else, so no price is sent from here.
  EXPECT_EQ(platform::json::parse(standin_->requests("v1/checkout/session")[0].at("body").get<std::string>()),
            platform::Json({{"product", "CREDIT_PACK_400"}}));
  EXPECT_EQ(model_->purchaseError(), QString());
  EXPECT_EQ(model_->balance(), 0);  // the balance comes with the return link, not here
}

TEST_F(CreditsSettingsModelTest, TwoCheckoutsAtOnceEachKeepTheirOwnProgress) {
  // The first answer goes to the first request and the second to the next. The delays of 200 and
  // 900 ms leave at least 700 ms in which the first checkout is done and the second still runs.
  standin_->script("v1/checkout/session",
                   platform::Json::array({{{"status", 200}, {"delay_ms", 200},
                                           {"body", R"({"url":"https://pay.example.com/a"})"}},
                                          {{"status", 200}, {"delay_ms", 900},
                                           {"body", R"({"url":"https://pay.example.com/b"})"}}}));
  model_->startCheckout(QStringLiteral("CREDIT_PACK_100"));
  // The second checkout starts only once the first request has arrived; otherwise the two could
  // swap answers and the wrong pack would finish first.
  ASSERT_TRUE(waitUntil([&] { return requestCount("v1/checkout/session") == 1; }));
  model_->startCheckout(QStringLiteral("CREDIT_PACK_1500"));
  ASSERT_TRUE(waitUntil([&] { return browser_.opened.size() == 1; }));
  EXPECT_FALSE(tier(0)["purchasing"].toBool());
  EXPECT_TRUE(tier(2)["purchasing"].toBool());  // still pending: its button stays busy
  ASSERT_TRUE(waitUntil([&] { return browser_.opened.size() == 2; }));
  EXPECT_FALSE(tier(2)["purchasing"].toBool());
  EXPECT_EQ(browser_.opened[1], QUrl(QStringLiteral("https://pay.example.com/b")));
}

TEST_F(CreditsSettingsModelTest, CheckoutFailuresOpenNothing) {
  struct Case {
    const char* name;
    platform::Json fault;
    QString shown;
  };
  const QString fallback = QStringLiteral("Couldn’t open checkout. Try again.");
  // The first four answers are successful ones whose URL must be refused; they end in the same
  // text as a server error, and only a dropped connection gets the network text. The script case
  // needs the R"j( form because its body contains a bracket followed by a quote, which would end a
  // plain raw string.
  const Case cases[] = {
      {"local file", {{"status", 200}, {"body", R"({"url":"file:///etc/passwd"})"}}, fallback},
      {"script", {{"status", 200}, {"body", R"j({"url":"javascript:alert(1)"})j"}}, fallback},
      {"plain http elsewhere", {{"status", 200}, {"body", R"({"url":"http://pay.example.com/x"})"}}, fallback},
      {"user in the URL", {{"status", 200}, {"body", R"({"url":"https://user:pw@pay.example.com/x"})"}}, fallback},
      {"server error", {{"status", 500}, {"body", ""}}, fallback},
      {"dropped", {{"drop", true}}, QStringLiteral("Network error. Check your connection and try again.")},
  };
  for (const auto& c : cases) {
    platform::LogCapture log;
    standin_->script("v1/checkout/session", platform::Json::array({c.fault}));
    model_->startCheckout(QStringLiteral("CREDIT_PACK_100"));
    ASSERT_TRUE(waitUntil([&] { return !tier(0)["purchasing"].toBool(); })) << c.name;
    EXPECT_EQ(model_->purchaseError(), c.shown) << c.name;
    // A refused URL is logged as a failed checkout too, just like an error from the service.
    EXPECT_TRUE(log.contains("checkoutSession failed: ")) << c.name;
  }
  // Checked once after the loop, so it covers all the cases above.
  EXPECT_TRUE(browser_.opened.isEmpty());

  registration_->clearSessionToken();
  model_->startCheckout(QStringLiteral("CREDIT_PACK_100"));
  ASSERT_TRUE(waitUntil([&] { return !tier(0)["purchasing"].toBool(); }));
  // Unlike the balance refresh, which stays silent without a session, a purchase has to tell the
  // user why nothing opened.
  EXPECT_EQ(model_->purchaseError(), QStringLiteral("You’re signed out. Sign in again to continue."));
}

TEST(CheckoutURL, OnlyHttpsOrLoopbackHttpFromALoopbackService) {
  struct Case {
    const char* url;
    const char* base;
    bool openable;
  };
  const Case cases[] = {
      {"https://checkout.example.com/s/1", "https://api.example.com/", true},
      {"http://127.0.0.1:4000/checkout/1", "http://127.0.0.1:4000/", true},
      {"http://localhost:4000/checkout/1", "http://127.0.0.1:4000/", true},
      {"http://127.0.0.1:4000/checkout/1", "https://api.example.com/", false},
      {"http://checkout.example.com/1", "http://127.0.0.1:4000/", false},
      {"https://a:b@checkout.example.com/1", "https://api.example.com/", false},
      {"file:///etc/passwd", "https://api.example.com/", false},
      {"javascript:alert(1)", "https://api.example.com/", false},
      {"kelvara://open", "https://api.example.com/", false},
      {"https:///nohost", "https://api.example.com/", false},
      {"", "https://api.example.com/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isOpenableCheckoutURL(QString::fromUtf8(c.url), QString::fromUtf8(c.base)), c.openable) << c.url;
  }
}

TEST_F(CreditsSettingsModelTest, ActivityGroupsTheServicesListAndSummarisesTheWeek) {
  // Times are set relative to the real clock, since the seven-day summary takes its own idea of
  // now and the test passes none in.
  const std::int64_t now = static_cast<std::int64_t>(QDateTime::currentSecsSinceEpoch());
  const std::int64_t day = 86400;
  std::vector<std::tuple<std::string, std::int64_t, std::string, std::int64_t>> entries{
      {"t1", -5, "spend", now - 60},
      {"t2", 3, "refund", now - 120},
      {"t3", 100, "purchase", now - 2 * day},
      {"t4", -2, "spend", now - 3 * day},
  };
  // Six more spends, 20 to 25 days old. They bring the list to ten entries, above the collapsed
  // limit of eight, and lie outside the summary's week.
  for (int i = 0; i < 6; ++i) entries.emplace_back("old" + std::to_string(i), -10, "spend", now - (20 + i) * day);
  standin_->script("v1/account/transactions", platform::Json::array({ledger(entries)}));
  model_->loadTransactions();
  ASSERT_TRUE(waitUntil([&] { return !model_->txLoading(); }));
  ASSERT_EQ(model_->transactions().size(), 10u);

  // The summary counts spends of the last 7 days across every loaded entry.
  EXPECT_EQ(model_->activitySummary(), QStringLiteral("· Last 7 days −7 credits"));
  EXPECT_TRUE(model_->showMoreVisible());
  EXPECT_EQ(model_->showMoreText(), QStringLiteral("Show more"));
  EXPECT_FALSE(model_->activityExpanded());
  model_->toggleActivity();
  EXPECT_EQ(model_->activityArea(), QStringLiteral("list"));

  // Adds up the rows of all day groups. The number of groups is not checked, because "t1" and "t2"
  // fall on different days when the test runs just after midnight.
  auto rowCount = [&] {
    int n = 0;
    for (const auto& g : model_->dayGroups()) n += static_cast<int>(g.toMap()["rows"].toList().size());
    return n;
  };
  EXPECT_EQ(rowCount(), 8);
  // The service's order is kept, so the first row of the first group is "t1" at any time of day.
  const QVariantMap first = model_->dayGroups().at(0).toMap();
  const QVariantList rows = first["rows"].toList();
  EXPECT_EQ(rows.at(0).toMap()["amount"].toString(), QStringLiteral("\u22125"));
  EXPECT_FALSE(rows.at(0).toMap()["positive"].toBool());
  EXPECT_EQ(rows.at(0).toMap()["label"].toString(), QStringLiteral("Video analysis"));
  model_->toggleShowAll();
  // The toggle brings in the two entries held back, and the button's text turns round with it.
  EXPECT_EQ(rowCount(), 10);
  EXPECT_EQ(model_->showMoreText(), QStringLiteral("Show less"));
}

TEST_F(CreditsSettingsModelTest, ActivityFaultsAndAnEmptyLedger) {
  struct Case {
    const char* name;
    platform::Json fault;
    QString shown;
  };
  const QString fallback = QStringLiteral("Couldn’t load activity.");
  // One entry with an unknown reason fails the whole answer; it is not skipped or shown without a
  // label.
  const Case cases[] = {
      {"server error", {{"status", 500}, {"body", "x"}}, fallback},
      {"unknown kind", ledger({{"a", 1, "gift", 1'800'000'000}}), fallback},
      {"not JSON", {{"status", 200}, {"body", "<html>"}}, fallback},
      {"401", {{"status", 401}, {"body", ""}}, fallback},
      {"dropped", {{"drop", true}}, QStringLiteral("Network error. Check your connection and try again.")},
  };
  model_->toggleActivity();
  for (const auto& c : cases) {
    platform::LogCapture log;
    standin_->script("v1/account/transactions", platform::Json::array({c.fault}));
    model_->loadTransactions();
    ASSERT_TRUE(waitUntil([&] { return !model_->txLoading(); })) << c.name;
    EXPECT_EQ(model_->activityArea(), QStringLiteral("error")) << c.name;
    EXPECT_EQ(model_->activityError(), c.shown) << c.name;
    EXPECT_TRUE(log.contains("recentTransactions failed: ")) << c.name;
  }
  // Even the 401 among the cases must not sign the user out; for the activity list it is one more
  // failed load.
  EXPECT_TRUE(model_->signedIn());
  // Nothing is scripted any more, so the service answers by itself. A successful load also has to
  // replace the error card left by the last case.
  model_->loadTransactions();  // a new account's own ledger: its free credits
  ASSERT_TRUE(waitUntil([&] { return !model_->txLoading(); }));
  EXPECT_EQ(model_->activityArea(), QStringLiteral("list"));
  ASSERT_EQ(model_->transactions().size(), 1u);
  EXPECT_EQ(model_->transactions().at(0).reason, CreditTxReason::trialGrant);

  // An empty list is a state of its own, neither an error nor a list, and it has no summary.
  standin_->script("v1/account/transactions", platform::Json::array({ledger({})}));
  model_->loadTransactions();
  ASSERT_TRUE(waitUntil([&] { return !model_->txLoading(); }));
  EXPECT_EQ(model_->activityArea(), QStringLiteral("empty"));
  EXPECT_EQ(model_->activitySummary(), QString());
}

TEST_F(CreditsSettingsModelTest, ALoadKeepsTheListOnScreenAndAnOlderAnswerNeverWins) {
  const std::int64_t now = static_cast<std::int64_t>(QDateTime::currentSecsSinceEpoch());
  standin_->script("v1/account/transactions",
                   platform::Json::array({ledger({{"first", -1, "spend", now}})}));
  model_->loadTransactions();
  ASSERT_TRUE(waitUntil([&] { return !model_->txLoading(); }));
  model_->toggleActivity();

  // A slow answer with an old list, then a quick one with the new list.
  auto slow = ledger({{"stale", -9, "spend", now}});
  // Keeps the older request open long enough for the newer one to overtake it.
  slow["delay_ms"] = 800;
  // Both answers are queued together: the next request gets the slow "stale" list and the one
  // after it the quick "fresh" list.
  standin_->script("v1/account/transactions", platform::Json::array({slow, ledger({{"fresh", -2, "spend", now}})}));
  model_->loadTransactions();
  EXPECT_EQ(model_->activityArea(), QStringLiteral("list"));  // no loading card over a list
  // The count of 2 includes the load at the top of the test. Only when the slow request has
  // arrived is it certain to take the "stale" answer.
  ASSERT_TRUE(waitUntil([&] { return requestCount("v1/account/transactions") == 2; }));
  model_->loadTransactions();
  // Loading ends with the newest request's answer, although the older request is still open.
  ASSERT_TRUE(waitUntil([&] { return !model_->txLoading(); }));
  EXPECT_EQ(model_->transactions().at(0).id, "fresh");
  // 1200 ms is longer than the 800 ms delay, so the stale answer has had time to come in and be
  // ignored before the list is read again.
  testing::spin(1200);
  EXPECT_EQ(model_->transactions().at(0).id, "fresh");
  EXPECT_FALSE(model_->txLoading());
}

TEST_F(CreditsSettingsModelTest, SigningOutDropsTheLoadedActivity) {
  const std::int64_t now = static_cast<std::int64_t>(QDateTime::currentSecsSinceEpoch());
  standin_->script("v1/account/transactions", platform::Json::array({ledger({{"a", -4, "spend", now}})}));
  model_->loadTransactions();
  ASSERT_TRUE(waitUntil([&] { return !model_->txLoading(); }));
  EXPECT_FALSE(model_->activitySummary().isEmpty());
  // Checked without waiting: the list has to be gone as soon as the flag changes, not after some
  // later load.
  services_->setSignedIn(false);
  EXPECT_EQ(model_->activityArea(), QStringLiteral("signedOut"));
  EXPECT_EQ(model_->activitySummary(), QString());
  services_->setSignedIn(true);  // another account signs in while the tab is shown
  // "empty" rather than "list" shows that the earlier account's entries do not come back with the
  // new sign-in.
  EXPECT_EQ(model_->activityArea(), QStringLiteral("empty"));
}

}  // namespace
}  // namespace kelvara
