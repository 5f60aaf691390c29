// The account tab's state machine over the real account client, the cloud stand-in and the
// keyring: devices, removal, sign out here and everywhere, account deletion, and the faults.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include "Platform/Log/Log.h"
#include "app/Settings/Account/AccountSettingsModel.h"
#include "app/Settings/Account/DeviceDisplayName.h"
#include "app/Settings/tests/AccountTabFixture.h"
#include "app/Foundation/AppNotifications.h"

namespace kelvara {
namespace {

using testing::waitUntil;

class AccountSettingsModelTest : public testing::AccountTabFixture {
 protected:
  void SetUp() override {
    AccountTabFixture::SetUp();
    // A skip or a fatal failure in the base only ends the base's SetUp, not this one. Without the
    // check the model would be built on services that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    model_ = std::make_unique<AccountSettingsModel>();
    // The model gets a plain pointer; the fixture keeps ownership of the services.
    model_->setServices(services_.get());
  }

  // Waits for the end of a load, not for its success: a failed load passes too, and so does a
  // model that isn't loading. Call it after the load has begun, and check deviceArea() or the rows
  // for the outcome.
  bool loaded() { return waitUntil([&] { return !model_->devicesLoading(); }); }

  QVariantMap row(int i) const { return model_->deviceRows().at(i).toMap(); }

  // A member of the derived class, so it is destroyed before the base's services that it points
  // to.
  std::unique_ptr<AccountSettingsModel> model_;
};

TEST_F(AccountSettingsModelTest, SignedOutTabAsksForNothingAndItsButtonPostsPresentSignIn) {
  services_->setSignedIn(false);
  // The spy must be connected before the action, as it records just the signals emitted after
  // that.
  QSignalSpy posted(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted);
  model_->appeared();
  testing::spin(300);
  EXPECT_FALSE(model_->signedIn());
  EXPECT_FALSE(model_->devicesLoading());
  EXPECT_EQ(serviceRequestCount(), 0u);

  model_->requestSignIn();
  ASSERT_EQ(posted.count(), 1);
  EXPECT_EQ(posted.at(0).at(0).toString(), QStringLiteral("presentSignIn"));
  // An invalid QVariant means the notification is posted without a payload.
  EXPECT_FALSE(posted.at(0).at(1).isValid());
  EXPECT_EQ(serviceRequestCount(), 0u);
}

TEST_F(AccountSettingsModelTest, ListsTheDevicesWithThisComputerMarked) {
  // The service registers a device at its first account request. The other computer makes its
  // request here, this one not until the model asks for the list, which puts the other at row 0
  // and this one at row 1.
  const std::string other = signInOtherComputer("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  EXPECT_EQ(model_->accountTitle(), QStringLiteral("Signed in"));
  services_->setEmail(QStringLiteral("ada@example.com"));
  // The e-mail replaces the generic title as soon as it is known, without a reload.
  EXPECT_EQ(model_->accountTitle(), QStringLiteral("ada@example.com"));

  model_->appeared();
  EXPECT_TRUE(model_->devicesLoading());
  EXPECT_EQ(model_->deviceArea(), QStringLiteral("loading"));
  ASSERT_TRUE(loaded());
  ASSERT_EQ(model_->deviceRows().size(), 2);
  EXPECT_EQ(model_->deviceArea(), QStringLiteral("list"));
  EXPECT_EQ(model_->devicesCountText(), QStringLiteral("2 of 3 active"));

  // The service's order: the other computer signed in first here.
  const QVariantMap current = row(1);
  EXPECT_TRUE(current["isCurrent"].toBool());
  // A machine may have no name of its own, in which case the row shows the fixed text. The
  // expectation follows the same choice so that the test passes on both kinds of machine.
  const QString computer = currentComputerName().isEmpty() ? QStringLiteral("This computer") : currentComputerName();
  EXPECT_EQ(current["name"].toString(), computer);
  const QVariantMap otherRow = row(0);
  EXPECT_FALSE(otherRow["isCurrent"].toBool());
  EXPECT_EQ(otherRow["name"].toString(), QStringLiteral("Computer · 0A1B2C3D"));
  EXPECT_TRUE(otherRow["lastActive"].toString().startsWith(QStringLiteral("Last active "))) << otherRow["lastActive"].toString().toStdString();

  const auto requests = standin_->requests("v1/account/devices");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].at("method"), "GET");
}

TEST_F(AccountSettingsModelTest, CountComparesWithThreeAlsoWhenMoreAreListed) {
  const char* ids[] = {"11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222",
                       "33333333-3333-4333-8333-333333333333"};
  // Three other computers plus this one make four. The 3 in the text is the limit, and the count
  // is shown as it is, not capped to it.
  for (const char* id : ids) signInOtherComputer(id);
  model_->appeared();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(model_->devicesCountText(), QStringLiteral("4 of 3 active"));
}

TEST_F(AccountSettingsModelTest, RemovingAnotherComputerReloadsTheList) {
  const std::string other = signInOtherComputer("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  model_->appeared();
  ASSERT_TRUE(loaded());
  ASSERT_EQ(model_->deviceRows().size(), 2);

  // The reload is slowed down so the loading card can be seen after the removal.
  standin_->setLatency("v1/account/devices", std::chrono::milliseconds(600));
  model_->beginRemoveDevice(QString::fromStdString(other));
  // The removing mark is set before the call returns, and just on the row of the device concerned.
  EXPECT_TRUE(model_->isRemoving(QString::fromStdString(other)));
  EXPECT_TRUE(row(0)["removing"].toBool());
  EXPECT_FALSE(row(1)["removing"].toBool());
  // The list goes back to "loading" once the removal has succeeded and the reload has started. By
  // then the removing mark is gone, though the new rows are not there yet.
  ASSERT_TRUE(waitUntil([&] { return model_->deviceArea() == QLatin1String("loading"); }));
  EXPECT_FALSE(model_->isRemoving(QString::fromStdString(other)));
  ASSERT_TRUE(loaded());
  ASSERT_EQ(model_->deviceRows().size(), 1);
  EXPECT_TRUE(row(0)["isCurrent"].toBool());
  EXPECT_EQ(model_->actionError(), QString());

  const auto removals = standin_->requests("v1/account/devices/remove");
  ASSERT_EQ(removals.size(), 1u);
  // Both sides are compared as parsed JSON, so spacing in the body doesn't matter.
  EXPECT_EQ(platform::json::parse(removals[0].at("body").get<std::string>()),
            platform::Json({{"deviceId", other}}));
}

TEST_F(AccountSettingsModelTest, DeviceLoadFaultsShowTheFixedTexts) {
  struct Case {
    const char* name;
    platform::Json fault;
    QString shown;
    const char* logged;
  };
  const QString fallback = QStringLiteral("Couldn’t load devices.");
  // The malformed body arrives with status 200, so it fails in decoding rather than as an HTTP
  // error. The user sees a fixed text, while the log carries the detail, such as "HTTP 503: down".
  const Case cases[] = {
      {"server error", {{"status", 503}, {"body", "down"}}, fallback, "listDevices failed: Account service HTTP 503: down"},
      {"malformed body", {{"status", 200}, {"body", "{\"devices\": 7}"}}, fallback, "listDevices failed: Account service response could not be decoded"},
      {"401 keeps the session", {{"status", 401}, {"body", ""}}, fallback, "listDevices failed: Account service HTTP 401"},
      {"connection dropped", {{"drop", true}}, QStringLiteral("Network error. Check your connection and try again."),
       "listDevices failed: Account service network error"},
  };
  for (const auto& c : cases) {
    platform::LogCapture log;
    // One scripted answer serves one request. That keeps the rows independent of each other and
    // lets the load after the loop get the real answer.
    standin_->script("v1/account/devices", platform::Json::array({c.fault}));
    model_->loadDevices();
    ASSERT_TRUE(loaded()) << c.name;
    EXPECT_EQ(model_->deviceArea(), QStringLiteral("error")) << c.name;
    EXPECT_EQ(model_->devicesError(), c.shown) << c.name;
    EXPECT_TRUE(log.contains(c.logged)) << c.name;
    // A failed load, even with a 401, doesn't end the session.
    EXPECT_TRUE(model_->signedIn()) << c.name;
  }
  // The next successful load clears the error.
  model_->loadDevices();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(model_->deviceArea(), QStringLiteral("list"));
  EXPECT_EQ(signOutCalls_, 0);
}

TEST_F(AccountSettingsModelTest, LoadWithoutAStoredSessionShowsNothingAndTurnsToSignedOut) {
  model_->appeared();
  ASSERT_TRUE(loaded());
  // Clears the token behind the model's back: its signed-in flag is still on, so the next load
  // begins and then finds no session. The model reacts through the refresh hook, which sets the
  // flag from the stored token, rather than through the sign-out hook.
  registration_->clearSessionToken();  // signed out elsewhere in the application
  platform::LogCapture log;
  model_->loadDevices();
  ASSERT_TRUE(waitUntil([&] { return !model_->signedIn(); }));
  EXPECT_EQ(refreshCalls_, 1);
  EXPECT_FALSE(model_->devicesLoading());
  EXPECT_EQ(model_->devicesError(), QString());
  EXPECT_EQ(model_->deviceRows().size(), 1);  // the old list stays
  EXPECT_FALSE(log.contains("listDevices failed"));
}

TEST_F(AccountSettingsModelTest, AnOlderLoadNeverOverwritesANewerOne) {
  const std::string other = signInOtherComputer("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  // The first load answers late with an empty list; the second at once with the real two.
  standin_->script("v1/account/devices",
                   platform::Json::array({{{"status", 200}, {"delay_ms", 800}, {"body", R"({"devices":[],"max":3})"}}}));
  model_->loadDevices();
  // The second load must not start before the first request has arrived, or it could take the
  // scripted late answer itself.
  ASSERT_TRUE(waitUntil([&] { return requestCount("v1/account/devices") == 1; }));
  model_->loadDevices();
  ASSERT_TRUE(waitUntil([&] { return !model_->devicesLoading(); }));
  EXPECT_EQ(model_->deviceRows().size(), 2);
  // The first answer is delayed by 800 ms, so 1200 ms are enough for it to come in. If it were
  // accepted, the two rows would be replaced by its empty list.
  testing::spin(1200);  // the late answer arrives and is dropped
  EXPECT_EQ(model_->deviceRows().size(), 2);
  EXPECT_FALSE(model_->devicesLoading());
}

TEST_F(AccountSettingsModelTest, SignOutEverywhereSignsOutHereToo) {
  model_->appeared();
  ASSERT_TRUE(loaded());
  model_->beginSignOutAll();
  EXPECT_TRUE(model_->signingOutAll());
  ASSERT_TRUE(waitUntil([&] { return !model_->signingOutAll(); }));
  EXPECT_TRUE(model_->deviceRows().isEmpty());
  // The rows are already empty when the action ends, but the sign-out hook defers the flag to a
  // later turn of the event loop.
  ASSERT_TRUE(waitUntil([&] { return !model_->signedIn(); }));
  EXPECT_FALSE(registration_->sessionToken().has_value());
  EXPECT_EQ(model_->actionError(), QString());
  // The service revoked the token: the old session is refused now.
  EXPECT_THROW(client_->account(), AccountServiceError);
  EXPECT_EQ(requestCount("v1/account/signout-all"), 1u);
  EXPECT_EQ(standin_->requests("v1/account/signout-all")[0].at("body"), "{}");
  // After it, no device call is made.
  EXPECT_EQ(requestCount("v1/account/devices"), 1u);
}

TEST_F(AccountSettingsModelTest, FailedActionsKeepTheSessionAndShowTheirTexts) {
  model_->appeared();
  ASSERT_TRUE(loaded());
  // A dropped connection is a network error.
  const std::string other = signInOtherComputer("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  standin_->script("v1/account/devices/remove", platform::Json::array({{{"drop", true}}}));
  // This computer signed in after the list was loaded, so it has no row. Removal is tracked by
  // identifier and doesn't need one.
  model_->beginRemoveDevice(QString::fromStdString(other));
  EXPECT_EQ(model_->actionError(), QString());
  ASSERT_TRUE(waitUntil([&] { return !model_->isRemoving(QString::fromStdString(other)); }));
  EXPECT_EQ(model_->actionError(), QStringLiteral("Network error. Check your connection and try again."));
  EXPECT_EQ(requestCount("v1/account/devices"), 1u);  // not reloaded

  // (The stand-in revokes the session even when the answer is replaced by a fault, so this
  // comes after the removal.)
  standin_->script("v1/account/signout-all", platform::Json::array({{{"status", 500}, {"body", "x"}}}));
  model_->beginSignOutAll();
  ASSERT_TRUE(waitUntil([&] { return !model_->signingOutAll(); }));
  EXPECT_EQ(model_->actionError(), QStringLiteral("Couldn’t sign out of all devices."));
  EXPECT_TRUE(model_->signedIn());
  EXPECT_TRUE(registration_->sessionToken().has_value());

  // Without a stored session an action says so.
  registration_->clearSessionToken();
  model_->beginRemoveDevice(QString::fromStdString(other));
  ASSERT_TRUE(waitUntil([&] { return !model_->isRemoving(QString::fromStdString(other)); }));
  EXPECT_EQ(model_->actionError(), QStringLiteral("You’re signed out. Sign in again to continue."));
  // Covers all three failures above: none of them ran the sign-out hook.
  EXPECT_EQ(signOutCalls_, 0);
}

TEST_F(AccountSettingsModelTest, DeletionNeedsExactlyTheWordDelete) {
  model_->openDeleteSheet();
  EXPECT_TRUE(model_->showDeleteSheet());
  // The text is compared as typed, without trimming or ignoring case, so a single space or line
  // break is enough to refuse it. Confirming is tried in spite of the disabled button, to show
  // that confirmDeleteAccount() checks the word itself.
  for (const char* typed : {"delete", "Delete", " DELETE", "DELETE ", "DELETE\n", "DELET", ""}) {
    model_->setDeleteConfirmText(QString::fromUtf8(typed));
    EXPECT_FALSE(model_->deleteEnabled()) << '"' << typed << '"';
    model_->confirmDeleteAccount();
    EXPECT_FALSE(model_->deleting()) << '"' << typed << '"';
  }
  testing::spin(200);
  EXPECT_EQ(serviceRequestCount(), 0u);

  model_->setDeleteConfirmText(QStringLiteral("DELETE"));
  EXPECT_TRUE(model_->deleteEnabled());
  model_->confirmDeleteAccount();
  EXPECT_TRUE(model_->deleting());
  // The word is still correct at this point; the running deletion is what disables the button.
  EXPECT_FALSE(model_->deleteEnabled());
  ASSERT_TRUE(waitUntil([&] { return !model_->deleting(); }));
  EXPECT_FALSE(model_->showDeleteSheet());
  EXPECT_EQ(model_->deleteConfirmText(), QString());
  ASSERT_TRUE(waitUntil([&] { return !model_->signedIn(); }));
  EXPECT_FALSE(registration_->sessionToken().has_value());
  const auto deletes = standin_->requests("v1/account");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].at("method"), "DELETE");
}

TEST_F(AccountSettingsModelTest, FailedDeletionKeepsTheSheetOpenUntilCancelled) {
  model_->openDeleteSheet();
  model_->setDeleteConfirmText(QStringLiteral("DELETE"));
  standin_->script("v1/account", platform::Json::array({{{"status", 500}, {"body", "no"}}}));
  model_->confirmDeleteAccount();
  ASSERT_TRUE(waitUntil([&] { return !model_->deleting(); }));
  EXPECT_TRUE(model_->showDeleteSheet());
  EXPECT_EQ(model_->actionError(), QStringLiteral("Couldn’t delete the account."));
  EXPECT_TRUE(model_->signedIn());
  EXPECT_TRUE(registration_->sessionToken().has_value());

  // Cancelling closes the sheet and drops the error, but leaves the typed word. The next opening
  // clears it, so a new deletion needs the word typed again.
  model_->cancelDeleteSheet();
  EXPECT_FALSE(model_->showDeleteSheet());
  EXPECT_EQ(model_->actionError(), QString());
  EXPECT_EQ(model_->deleteConfirmText(), QStringLiteral("DELETE"));  // kept when cancelled
  model_->openDeleteSheet();
  EXPECT_EQ(model_->deleteConfirmText(), QString());  // cleared when opened again
}

TEST_F(AccountSettingsModelTest, DeletionFinishedAfterTheTabWentAwayStillSignsOut) {
  standin_->setLatency("v1/account", std::chrono::milliseconds(500));
  model_->openDeleteSheet();
  model_->setDeleteConfirmText(QStringLiteral("DELETE"));
  model_->confirmDeleteAccount();
  // The 500 ms latency keeps the request under way while the model is destroyed. The services live
  // on in the fixture, so the sign-out has to run through them, and the test watches their flag
  // instead of the model's.
  model_.reset();  // the panel closed meanwhile
  ASSERT_TRUE(waitUntil([&] { return !services_->signedIn(); }));
  EXPECT_EQ(signOutCalls_, 1);
  EXPECT_FALSE(registration_->sessionToken().has_value());
}

TEST_F(AccountSettingsModelTest, LocalSignOutCallsNoService) {
  model_->appeared();
  ASSERT_TRUE(loaded());
  // Loading the list has already made a request, so the count is compared with this value rather
  // than with 0.
  const std::size_t before = serviceRequestCount();
  model_->signOutLocally();
  EXPECT_TRUE(model_->deviceRows().isEmpty());
  EXPECT_EQ(model_->deviceArea(), QStringLiteral("empty"));
  ASSERT_TRUE(waitUntil([&] { return !model_->signedIn(); }));
  EXPECT_FALSE(registration_->sessionToken().has_value());
  // Leaves time for a late request to show up before the final count.
  testing::spin(200);
  EXPECT_EQ(serviceRequestCount(), before);
}

}  // namespace
}  // namespace kelvara
