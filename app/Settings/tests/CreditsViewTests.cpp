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
