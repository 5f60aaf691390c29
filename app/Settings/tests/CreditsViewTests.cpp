// The Credits tab as a real scene over the stand-in: balance card in both looks, the packs with
// their prices and savings, and the activity list by day.

#include <gtest/gtest.h>

#include <QDateTime>

#include "Platform/Keychain/InMemoryKeychain.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/PricingState.h"
#include "app/DesignSystem/DSColor.h"
#include "app/Settings/Account/AccountTabWiring.h"
#include "app/Settings/Account/CreditsSettingsModel.h"
#include "app/Settings/tests/AccountTabFixture.h"
#include "app/Settings/tests/AccountTestBrowser.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/qt/AccessibilityAudit.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara {
namespace {

using testing::ViewHarness;
using testing::colorNear;

class CreditsViews : public testing::AccountTabFixture {
 protected:
  void SetUp() override {
    AccountTabFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    useAccountStateServices();
  }
  void TearDown() override {
    services_.reset();
    AccountTabFixture::TearDown();
  }
  QQuickItem* load() {
    return view.loadSource("import QtQuick\nimport Kelvara.Settings\nCreditsSettingsView { width: 760; height: 980 }\n",
                           {{"services", QVariant::fromValue(services_.get())}});
  }
  CreditsSettingsModel* model() { return qobject_cast<CreditsSettingsModel*>(view.object("creditsModel")); }
  bool shown(const char* name) { return view.item(QString::fromLatin1(name))->isVisible(); }
  QString text(QQuickItem* within, const char* name) { return view.item(within, QString::fromLatin1(name))->property("text").toString(); }

  testing::AccountTestBrowser browser_;
  ViewHarness view{{760, 980}};
};

TEST_F(CreditsViews, PacksBalanceAndActivity) {
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  platform::Json list = platform::Json::array();
  const std::tuple<const char*, int, const char*, std::int64_t> entries[] = {
      {"a", -5, "spend", now - 60}, {"b", 3, "refund", now - 90}, {"c", 100, "purchase", now - 86400 - 60},
      {"d", -2, "spend", now - 3 * 86400}};
  for (const auto& [id, delta, reason, at] : entries) list.push_back({{"id", id}, {"delta", delta}, {"reason", reason}, {"createdAt", at}});
  // Answered twice: on appearing and again after the refresh.
  const platform::Json answer{{"status", 200}, {"body", platform::json::write(platform::Json{{"transactions", list}})}};
  standin_->script("v1/account/transactions", platform::Json::array({answer, answer}));
  standin_->setBalance(kEmail, 42);

  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(view.waitFor([&] { return !model()->txLoading() && requestCount("v1/account/transactions") == 1; }));
  // Balance 0 at first: the amber look.
  EXPECT_TRUE(shown("zeroBalanceSurface"));
  EXPECT_TRUE(colorNear(view.item("balanceText")->property("color").value<QColor>(), DSColor::warning.toQColor(), 2));
  view.saveScreenshot("zero-balance");

  view.click(view.item("refreshButton"));
  ASSERT_TRUE(view.waitFor([&] { return model()->balance() == 42 && !model()->refreshing(); }));
  EXPECT_FALSE(shown("zeroBalanceSurface"));
  EXPECT_EQ(view.item("balanceText")->property("text").toString(), QStringLiteral("42"));
  ASSERT_TRUE(view.waitFor([&] { return requestCount("v1/account/transactions") == 2 && !model()->txLoading(); }));

  QQuickItem* starter = view.item("pack0");
  QQuickItem* creator = view.item("pack1");
  EXPECT_EQ(text(starter, "packPerCredit"), QStringLiteral("$0.10 / credit · base rate"));
  EXPECT_FALSE(view.item(starter, "savingsBadge")->isVisible());
  EXPECT_TRUE(view.item(creator, "savingsBadge")->isVisible());
  EXPECT_TRUE(view.item(creator, "bestValueBadge")->isVisible());
  EXPECT_FALSE(view.item(starter, "bestValueBadge")->isVisible());

  EXPECT_EQ(view.item("activitySummary")->property("text").toString(), QStringLiteral("· Last 7 days −7 credits"));
  EXPECT_FALSE(shown("activityContent"));
  view.click(view.item("activityHeader"));
  ASSERT_TRUE(view.waitFor([&] { return shown("activityList"); }));
  EXPECT_EQ(text(view.item("dayGroup0"), "dayHeading"), QStringLiteral("Today"));
  EXPECT_FALSE(shown("showMoreButton"));
  view.saveScreenshot("activity");

  view.click(view.item(creator, "buyButton"));
  ASSERT_TRUE(view.waitFor([&] { return browser_.opened.size() == 1; }));
}

// Three cards of one height with their Buy buttons on one line, whatever each shows above them
// (the featured badge, the savings badge); prices as the locale writes money, here with no
// locale chosen.
TEST_F(CreditsViews, ThePacksLineUpAndTheirPricesReadAsMoney) {
  testing::ScopedEnv locale("LC_ALL", "C.UTF-8");
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(view.waitFor([&] { return text(view.item("pack2"), "packPrice") != QStringLiteral("—"); }));
  view.grab();
  const char* prices[] = {"$9.99", "$29.99", "$89.99"};
  QQuickItem* first = view.item("pack0");
  const double buyTop = view.item(first, "buyButton")->mapToScene({0, 0}).y();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* pack = view.item(QStringLiteral("pack%1").arg(i));
    EXPECT_EQ(text(pack, "packPrice"), QString::fromUtf8(prices[i]));
    EXPECT_EQ(pack->height(), first->height());
    QQuickItem* buy = view.item(pack, "buyButton");
    EXPECT_EQ(buy->mapToScene({0, 0}).y(), buyTop);
    EXPECT_EQ(buy->height(), 28);
    // The button stays inside its card, 12 above the card's bottom edge.
    EXPECT_DOUBLE_EQ(pack->mapToScene({0, pack->height()}).y() - buy->mapToScene({0, buy->height()}).y(), 12);
  }
  view.saveCloseUp(view.item("pack1"), QStringLiteral("packs"), 2, 260);
}

// With a screen reader on: Refresh, each Buy (named after its pack) and the activity's header
// are named and Tab reaches them.
TEST_F(CreditsViews, EveryControlIsNamedAndReachedByTab) {
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(view.waitFor([&] { return text(view.item("pack2"), "packPrice") != QStringLiteral("—") && !model()->txLoading(); }));
  view.grab();
  std::vector<QQuickItem*> controls{view.item("refreshButton"), view.item("activityHeader")};
  for (int i = 0; i < 3; ++i) controls.push_back(view.item(view.item(QStringLiteral("pack%1").arg(i)), "buyButton"));
  EXPECT_EQ(testing::accessibilityProblems(view, controls), "");
  EXPECT_EQ(testing::accessibleName(controls[3]), QStringLiteral("Buy 400 credits"));
}

TEST_F(CreditsViews, SignedOutTabDisablesRefreshAndBuy) {
  registration_->clearSessionToken();
  services_->setSignedIn(false);
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(view.waitFor([&] { return shown("priceError"); }));
  EXPECT_FALSE(view.item("refreshButton")->isEnabled());
  for (int i = 0; i < 3; ++i) {
    QQuickItem* pack = view.item(QStringLiteral("pack%1").arg(i));
    EXPECT_FALSE(view.item(pack, "buyButton")->isEnabled());
    EXPECT_EQ(text(pack, "packPrice"), QStringLiteral("—"));
  }
  view.grab();  // the price error line has just moved the header down: lay out before clicking
  view.click(view.item("activityHeader"));
  ASSERT_TRUE(view.waitFor([&] { return shown("activityMessage"); }));
  view.saveScreenshot();
  EXPECT_EQ(serviceRequestCount(), 0u);
}

}  // namespace
}  // namespace kelvara
