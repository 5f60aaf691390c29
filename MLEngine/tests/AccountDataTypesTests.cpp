#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "MLEngine/Account/AccountDevice.h"
#include "MLEngine/Account/AccountSnapshot.h"
#include "MLEngine/Account/CreditTransaction.h"
#include "MLEngine/Account/ProductPrice.h"
#include "Platform/Json/Json.h"
#include "tests/support/ScopedEnv.h"

using namespace kelvara;
using platform::Json;
using platform::JsonError;

namespace {

Json parse(const std::string& text) { return platform::json::parse(text); }

Date unixDate(std::int64_t seconds) { return Date(Date::Clock::time_point(std::chrono::seconds(seconds))); }

// ---- Decoding ---------------------------------------------------------------------------------

TEST(AccountDataTypes, DecodeWireKeysAndIgnoreExtraOnes) {
  EXPECT_EQ(AccountSnapshot::fromJson(parse(R"({"balance":42,"plan":"x"})")), AccountSnapshot{42});

  const auto device = AccountDevice::fromJson(
      parse(R"({"deviceId":"D1","firstSeen":1700000000,"lastSeen":1700000100,"isCurrent":true,"name":"x"})"));
  EXPECT_EQ(device, (AccountDevice{"D1", unixDate(1700000000), unixDate(1700000100), true}));
  EXPECT_EQ(device.id(), "D1");
  // 1700000000 is 2023-11-14 22:13:20 UTC.
  EXPECT_EQ(device.firstSeen.databaseText(), "2023-11-14T22:13:20Z");

  EXPECT_EQ(CreditTransaction::fromJson(parse(R"({"id":"tx-1","delta":-3,"reason":"spend","createdAt":0})")),
            (CreditTransaction{"tx-1", -3, CreditTxReason::spend, unixDate(0)}));

  const auto catalog = PricingCatalog::fromJson(parse(R"({"products":[
      {"product":"CREDIT_PACK_100","credits":100,"unit_amount":999,"currency":"usd"},
      {"product":"CREDIT_PACK_400","credits":null,"unit_amount":2999,"currency":"usd"},
      {"product":"CREDIT_PACK_1500","unit_amount":8999,"currency":"EUR"}]})"));
  ASSERT_EQ(catalog.products.size(), 3u);
  EXPECT_EQ(catalog.products[0], (ProductPrice{CreditProduct::credits100, 100, 999, "usd"}));
  EXPECT_EQ(catalog.products[1].credits, std::nullopt);
  EXPECT_EQ(catalog.products[2], (ProductPrice{CreditProduct::credits1500, std::nullopt, 8999, "EUR"}));
}

struct BadBody {
  const char* name;
  const char* type;  // which record reads it
  const char* body;
};

class AccountDataTypesReject : public ::testing::TestWithParam<BadBody> {};

TEST_P(AccountDataTypesReject, FailsTheWholeBody) {
  const auto j = parse(GetParam().body);
  const std::string type = GetParam().type;
  EXPECT_THROW(
      {
        if (type == "snapshot") AccountSnapshot::fromJson(j);
        if (type == "device") AccountDevice::fromJson(j);
        if (type == "transaction") CreditTransaction::fromJson(j);
        if (type == "transactions") platform::json::as<std::vector<CreditTransaction>>(j);
        if (type == "catalog") PricingCatalog::fromJson(j);
      },
      JsonError);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, AccountDataTypesReject,
    ::testing::Values(
        BadBody{"BalanceMissing", "snapshot", R"({})"},
        BadBody{"BalanceFraction", "snapshot", R"({"balance":1.5})"},
        BadBody{"BalanceText", "snapshot", R"({"balance":"1"})"},
        BadBody{"BalanceNull", "snapshot", R"({"balance":null})"},
        BadBody{"NotAnObject", "snapshot", R"([1])"},
        BadBody{"DateWithFraction", "device", R"({"deviceId":"D","firstSeen":1700000000.5,"lastSeen":1,"isCurrent":false})"},
        BadBody{"DateAsText", "device", R"({"deviceId":"D","firstSeen":"1700000000","lastSeen":1,"isCurrent":false})"},
        BadBody{"DateOutOfRange", "device", R"({"deviceId":"D","firstSeen":9223372036854775807,"lastSeen":1,"isCurrent":false})"},
        BadBody{"CurrentAsNumber", "device", R"({"deviceId":"D","firstSeen":1,"lastSeen":1,"isCurrent":1})"},
        BadBody{"LastSeenMissing", "device", R"({"deviceId":"D","firstSeen":1,"isCurrent":true})"},
        BadBody{"ReasonCaseDiffers", "transaction", R"({"id":"t","delta":1,"reason":"Purchase","createdAt":1})"},
        BadBody{"ReasonUnknown", "transaction", R"({"id":"t","delta":1,"reason":"gift","createdAt":1})"},
        BadBody{"IdNumber", "transaction", R"({"id":7,"delta":1,"reason":"refund","createdAt":1})"},
        BadBody{"OneBadTransaction", "transactions",
                R"([{"id":"a","delta":1,"reason":"refund","createdAt":1},{"id":"b","delta":1,"reason":"x","createdAt":1}])"},
        BadBody{"UnknownProduct", "catalog",
                R"({"products":[{"product":"CREDIT_PACK_100","unit_amount":1,"currency":"usd"},
                                {"product":"CREDIT_PACK_9","unit_amount":1,"currency":"usd"}]})"},
        BadBody{"CreditsFraction", "catalog",
                R"({"products":[{"product":"CREDIT_PACK_100","credits":1.5,"unit_amount":1,"currency":"usd"}]})"},
        BadBody{"CamelCaseAmount", "catalog", R"({"products":[{"product":"CREDIT_PACK_100","unitAmount":1,"currency":"usd"}]})"},
        BadBody{"ProductsMissing", "catalog", R"({})"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Encoding ---------------------------------------------------------------------------------

TEST(AccountDataTypes, EncodeRoundTripsAndOmitsAbsentCredits) {
  const AccountDevice device{"D1", unixDate(1700000000), unixDate(1700000001), false};
  EXPECT_EQ(device.toJson()["firstSeen"], Json(1700000000));
  EXPECT_EQ(AccountDevice::fromJson(device.toJson()), device);

  // A date with a fraction encodes truncated toward zero, also before 1970.
  const Date later(unixDate(1700000000).timePoint + std::chrono::milliseconds(999));
  EXPECT_EQ((AccountDevice{"D", later, later, false}).toJson()["firstSeen"], Json(1700000000));
  const Date beforeEpoch(unixDate(-5).timePoint - std::chrono::milliseconds(500));
  EXPECT_EQ((CreditTransaction{"t", 1, CreditTxReason::refund, beforeEpoch}).toJson()["createdAt"], Json(-5));

  const CreditTransaction tx{"tx-9", -2, CreditTxReason::spend, unixDate(5)};
  EXPECT_EQ(tx.toJson(), parse(R"({"id":"tx-9","delta":-2,"reason":"spend","createdAt":5})"));

  for (const char* body : {R"({"product":"CREDIT_PACK_400","credits":null,"unit_amount":1,"currency":"usd"})",
                           R"({"product":"CREDIT_PACK_400","unit_amount":1,"currency":"usd"})"}) {
    const auto price = ProductPrice::fromJson(parse(body));
    EXPECT_FALSE(price.toJson().contains("credits")) << body;
  }
  const PricingCatalog catalog{{{CreditProduct::credits100, 100, 999, "usd"}}};
  EXPECT_EQ(catalog.toJson(), parse(R"({"products":[{"product":"CREDIT_PACK_100","credits":100,"unit_amount":999,"currency":"usd"}]})"));
}

TEST(AccountDataTypes, RawValuesAreExact) {
  EXPECT_EQ(toRaw(CreditProduct::credits1500), "CREDIT_PACK_1500");
  EXPECT_EQ(fromRaw<CreditProduct>("credit_pack_100"), std::nullopt);
  EXPECT_EQ(fromRaw<CreditTxReason>("refund"), CreditTxReason::refund);
  // The free credits of a new account: a ledger holding them must still decode.
  EXPECT_EQ(fromRaw<CreditTxReason>("trial_grant"), CreditTxReason::trialGrant);
  EXPECT_EQ(toRaw(CreditTxReason::trialGrant), "trial_grant");
  EXPECT_EQ(fromRaw<CreditTxReason>("Refund"), std::nullopt);
}

// ---- Equality ---------------------------------------------------------------------------------

TEST(AccountDataTypes, EqualityComparesEveryFieldExactly) {
  const ProductPrice usd{CreditProduct::credits100, 100, 999, "usd"};
  EXPECT_NE(usd, (ProductPrice{CreditProduct::credits100, 100, 999, "USD"}));
  EXPECT_NE(usd, (ProductPrice{CreditProduct::credits100, std::nullopt, 999, "usd"}));
  EXPECT_EQ((ProductPrice{CreditProduct::credits100, std::nullopt, 999, "usd"}),
            (ProductPrice{CreditProduct::credits100, std::nullopt, 999, "usd"}));
  const ProductPrice eur{CreditProduct::credits400, 400, 2999, "eur"};
  EXPECT_EQ((PricingCatalog{{usd, eur}}), (PricingCatalog{{usd, eur}}));
  EXPECT_NE((PricingCatalog{{usd, eur}}), (PricingCatalog{{eur, usd}}));
  EXPECT_NE((AccountDevice{"D", unixDate(1), unixDate(2), true}), (AccountDevice{"D", unixDate(1), unixDate(2), false}));
}

// ---- Formatted price ------------------------------------------------------------------------

class FormattedPrice : public ::testing::Test {
 protected:
  static std::string format(std::int64_t amount, const std::string& currency) {
    return ProductPrice{CreditProduct::credits100, std::nullopt, amount, currency}.formattedPrice();
  }
};

TEST_F(FormattedPrice, WholeAmountsHaveNoFractionOthersTwoDigits) {
  kelvara::testing::ScopedEnv locale("LC_ALL", "en_US.UTF-8");
  struct Case {
    std::int64_t amount;
    const char* currency;
    const char* text;
  };
  for (const Case& c : {Case{1200, "usd", "$12"}, Case{1250, "usd", "$12.50"}, Case{0, "usd", "$0"},
                        Case{999, "usd", "$9.99"}, Case{1001, "USD", "$10.01"}, Case{1000, "usd", "$10"},
                        Case{1500, "usd", "$15"}, Case{1250, "eur", "€12.50"},
                        // Far beyond what a double holds exactly: the decimal path keeps every digit.
                        Case{900719925474099299, "usd", "$9,007,199,254,740,992.99"}}) {
    EXPECT_EQ(format(c.amount, c.currency), c.text) << c.amount << " " << c.currency;
  }
}

TEST_F(FormattedPrice, FollowsTheUsersLocale) {
  kelvara::testing::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(format(1250, "eur"), "12,50\u00A0€");
  EXPECT_EQ(format(150000, "eur"), "1.500\u00A0€");
}

TEST_F(FormattedPrice, WithoutAChosenLocaleTheAmountIsWrittenAsInEnglish) {
  for (const char* name : {"C.UTF-8", "C", "POSIX"}) {
    kelvara::testing::ScopedEnv locale("LC_ALL", name);
    EXPECT_EQ(format(999, "usd"), "$9.99") << name;
    EXPECT_EQ(format(1000, "usd"), "$10") << name;
  }
}

TEST_F(FormattedPrice, CodesTheFormatterRefusesFallBackToPlainText) {
  kelvara::testing::ScopedEnv locale("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(format(1250, "xyzw"), "XYZW 12.5");
  EXPECT_EQ(format(1200, "us"), "US 12");
  EXPECT_EQ(format(-105, "u$d"), "U$D -1.05");
}

}  // namespace
