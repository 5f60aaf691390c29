// The price table against the cloud stand-in with the real account client: one request per run
// once prices are in, and the one text for every kind of failure.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "Platform/Log/Log.h"
#include "app/Account/PricingState.h"
#include "app/Account/tests/AccountTestSupport.h"
#include "app/Account/tests/CloudTestAccount.h"

namespace kelvara {
namespace {

using platform::Json;
using testing::CloudTestAccount;
using testing::waitUntil;

// Each test builds a PricingState on the fixture's client, calls loadPrices and lets waitUntil run
// until isLoading turns false; what arrived is then read from prices, loadError and the two kinds
// of signal. Faults are put on the test server by path before the load they are meant for. A
// scripted answer serves one request, after which the server goes back to its normal catalogue of
// three packs. Request counts show whether a call reached the network or was answered from the
// prices already held.
const QString kFailed = QString::fromUtf8("Couldn\u2019t load prices. Check your connection and try again.");

class Pricing : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVARA_REQUIRE_KEYRING();
    KELVARA_REQUIRE_STANDIN();
    account = std::make_unique<CloudTestAccount>();
    account->signIn();
  }
  // loadPrices sets isLoading before it returns, so the wait cannot mistake the time before the
  // start for the end of the load. A false result means the wait gave up, which is why callers
  // assert on it.
  bool loadAndWait(PricingState& state) {
    state.loadPrices();
    return waitUntil([&] { return !state.isLoading(); });
  }
  std::unique_ptr<CloudTestAccount> account;
};

TEST_F(Pricing, LoadsThePacksOnceForTheRun) {
  PricingState state(account->client);
  // The spies are connected before the first load, so their counts cover the whole life of the
  // state.
  QSignalSpy prices(&state, &PricingState::pricesChanged);
  QSignalSpy loading(&state, &PricingState::isLoadingChanged);
  state.loadPrices();
  EXPECT_TRUE(state.isLoading());
  state.loadPrices();  // a second screen asking meanwhile
  ASSERT_TRUE(waitUntil([&] { return !state.isLoading(); }));

  // The size is asserted first because the lookup by key below needs the entry to exist.
  ASSERT_EQ(state.prices().size(), 3u);
  EXPECT_EQ(state.prices().at(CreditProduct::credits400).product, CreditProduct::credits400);
  EXPECT_FALSE(state.loadError().has_value());
  EXPECT_EQ(prices.count(), 1);
  // One change to true and one to false. The second call during the load adds neither a change
  // nor, as the count at the end shows, a request.
  EXPECT_EQ(loading.count(), 2);
  const QVariantMap shown = state.pricesForDisplay();
  EXPECT_TRUE(shown.contains("CREDIT_PACK_100"));
  // A missing key would give an invalid QVariant, then an empty map and an empty string, so this
  // one check covers the pack, its entry and its text.
  EXPECT_FALSE(shown.value("CREDIT_PACK_1500").toMap().value("formattedPrice").toString().isEmpty());

  state.loadPrices();
  EXPECT_FALSE(state.isLoading());
  // Lets queued work run before counting, so a request started by the third call would have a
  // chance to show up.
  QCoreApplication::processEvents();
  EXPECT_EQ(account->requestCount("v1/pricing"), 1u);
}

TEST_F(Pricing, AnEmptyCatalogueLoadsAgainNextTime) {
  // A single scripted answer: the first load gets the empty list and the second gets the normal
  // three packs.
  account->server.script("v1/pricing", Json::array({Json{{"status", 200}, {"body", R"({"products":[]})"}}}));
  PricingState state(account->client);
  QSignalSpy prices(&state, &PricingState::pricesChanged);
  ASSERT_TRUE(loadAndWait(state));
  EXPECT_TRUE(state.prices().empty());
  EXPECT_FALSE(state.loadError().has_value());
  // An empty list is neither a failure nor a change of prices, and it does not count as loaded:
  // the next call sends a second request.
  EXPECT_EQ(prices.count(), 0);
  ASSERT_TRUE(loadAndWait(state));
  EXPECT_EQ(state.prices().size(), 3u);
  EXPECT_EQ(account->requestCount("v1/pricing"), 2u);
}

TEST_F(Pricing, APackListedTwiceKeepsItsLastPrice) {
  // The two literals join into one body that lists the same pack at 500 and then at 450. The later
  // entry replaces the earlier one, leaving one price of 450.
  const std::string body =
      R"({"products":[{"product":"CREDIT_PACK_100","unit_amount":500,"currency":"usd"},)"
      R"({"product":"CREDIT_PACK_100","unit_amount":450,"currency":"usd"}]})";
  account->server.script("v1/pricing", Json::array({Json{{"status", 200}, {"body", body}}}));
  PricingState state(account->client);
  ASSERT_TRUE(loadAndWait(state));
  ASSERT_EQ(state.prices().size(), 1u);
  EXPECT_EQ(state.prices().at(CreditProduct::credits100).unitAmount, 450);
}

TEST_F(Pricing, EveryFailureShowsTheOneTextAndLogsNoAnswer) {
  struct Case {
    const char* name;
    Json fault;  // null: no session stored
    const char* logged;
  };
  const std::vector<Case> cases{
      {"server error echoing the address", Json{{"status", 500}, {"body", R"({"error":"boom for reader@example.com"})"}},
       "pricing load failed: Account service HTTP 500"},
      {"session refused", Json{{"status", 401}, {"body", R"({"error":"unauthorized"})"}},
       "pricing load failed: Account service HTTP 401"},
      {"malformed body", Json{{"status", 200}, {"body", R"({"products":[{"product":"reader@example.com"}]})"}},
       "pricing load failed: Account service response could not be decoded"},
      {"time-out", Json{{"hang", true}}, "pricing load failed: Account service network error"},
      {"signed out", Json(), "pricing load failed: You are not signed in"},
  };
  // The order of the cases matters: the signed-out case leaves the fixture without a session, so
  // it has to stay last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault.is_null()) {
      // The stored token is deleted through the old account before that account is replaced; the
      // new one is not signed in again.
      account->sessionStore.deleteToken(account->sessionStore.service);
      account = std::make_unique<CloudTestAccount>();  // a fresh client has no token in memory
    } else {
      account->server.script("v1/pricing", Json::array({c.fault}));
    }
    // The capture and the state are new for each case, so no log line, price or error text carries
    // over from the one before.
    platform::LogCapture log;
    PricingState state(account->client);
    QSignalSpy errors(&state, &PricingState::loadErrorChanged);
    ASSERT_TRUE(loadAndWait(state));
    EXPECT_EQ(state.loadError(), kFailed);
    EXPECT_TRUE(state.prices().empty());
    EXPECT_TRUE(log.contains(c.logged)) << log.entries().size();
    EXPECT_FALSE(log.anywhere("reader@"));
    EXPECT_FALSE(log.anywhere("boom"));

    // The next call clears the text while it loads.
    state.loadPrices();
    EXPECT_TRUE(state.isLoading());
    EXPECT_FALSE(state.loadError().has_value());
    // One change when the text appeared and one when the new load cleared it. This is checked
    // before waiting, because in the signed-out case the second load fails as well and sets the
    // text again.
    EXPECT_EQ(errors.count(), 2);
    // Lets the second load finish before the next case scripts its fault, which this request could
    // otherwise use up.
    ASSERT_TRUE(waitUntil([&] { return !state.isLoading(); }));
  }
}

}  // namespace
}  // namespace kelvara
