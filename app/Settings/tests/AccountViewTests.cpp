// The Account tab as a real scene: signed out, the device list, the danger zone and the
// deletion sheet, driven through the window with the stand-in behind the model.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/DesignSystem/DSColor.h"
#include "app/Settings/Account/AccountSettingsModel.h"
#include "app/Settings/tests/AccountTabFixture.h"
#include "app/Foundation/AppNotifications.h"
#include "tests/support/qt/AccessibilityAudit.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara {
namespace {

using testing::ViewHarness;
using testing::colorNear;

// Drives the Account tab through a harness window with clicks, hovers and key presses, then
// compares what is visible with what the model reports. Sign-in state, other devices and scripted
// answers are set on the fixture, and load() builds the scene over services_. Lookups go by object
// name; names that repeat in the device list, such as removeButton, are searched for inside their
// row. Because answers and animations arrive later, checks that depend on them wait with waitFor
// instead of reading once.
class AccountViews : public testing::AccountTabFixture {
 protected:
  // The scene gets the raw pointer that services_ holds at the time of the call. A test that
  // replaces services_ therefore has to do so first, and the object must stay alive while the
  // scene uses it.
  QQuickItem* load() {
    return view.loadSource("import QtQuick\nimport Kelvara.Settings\nAccountSettingsView { width: 760; height: 720 }\n",
                           {{"services", QVariant::fromValue(services_.get())}});
  }
  // Looks the model up in the loaded scene, so it is of use only after load(). The cast gives null
  // if the object is not an AccountSettingsModel.
  AccountSettingsModel* model() { return qobject_cast<AccountSettingsModel*>(view.object("accountModel")); }
  // isVisible() is the effective visibility: an item inside a hidden parent reads as not shown,
  // even if its own flag was never turned off.
  bool shown(const char* name) { return view.item(QString::fromLatin1(name))->isVisible(); }

  ViewHarness view{{760, 720}};
};

TEST_F(AccountViews, SignedOutCardAsksToSignIn) {
  services_->setSignedIn(false);
  ASSERT_NE(load(), nullptr);
  EXPECT_TRUE(shown("signedOutCard"));
  EXPECT_FALSE(shown("accountHeader"));
  EXPECT_FALSE(shown("dangerZone"));
  // The spy records only what is emitted after its construction, so it has to exist before the
  // click.
  QSignalSpy posted(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted);
  view.click(view.item("signInButton"));
  ASSERT_EQ(posted.count(), 1);
  EXPECT_EQ(posted.at(0).at(0).toString(), QStringLiteral("presentSignIn"));
  view.saveScreenshot();
  // Showing the signed-out card and pressing its button must not contact the service; the button
  // only posts a notification.
  EXPECT_EQ(serviceRequestCount(), 0u);
}

TEST_F(AccountViews, DeviceListMarksThisComputerAndOffersRemovalForTheOthers) {
  // This second sign-in gives the list its other row. The first eight characters of the id come
  // back in the row's name below, and the two computers make up the "2 of 3".
  signInOtherComputer("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  services_->setEmail(QStringLiteral("ada@example.com"));
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(view.waitFor([&] { return shown("devicesList"); }));
  EXPECT_EQ(view.item("accountTitle")->property("text").toString(), QStringLiteral("ada@example.com"));
  EXPECT_EQ(view.item("devicesCount")->property("text").toString(), QStringLiteral("2 of 3 active"));

  // The other computer is expected in row 0 and this one in row 1. The badge and the Remove button
  // exclude each other in both rows.
  QQuickItem* other = view.item("deviceRow0");
  QQuickItem* current = view.item("deviceRow1");
  EXPECT_FALSE(view.item(other, "currentBadge")->isVisible());
  EXPECT_TRUE(view.item(other, "removeButton")->isVisible());
  EXPECT_TRUE(view.item(current, "currentBadge")->isVisible());
  EXPECT_FALSE(view.item(current, "removeButton")->isVisible());
  EXPECT_EQ(view.item(other, "deviceName")->property("text").toString(), QStringLiteral("Computer · 0A1B2C3D"));
  view.saveScreenshot("list");

  // Under the pointer the Remove label turns red (after the hover ease).
  QQuickItem* remove = view.item(other, "removeButton");
  QQuickItem* label = view.item(remove, "removeText");
  EXPECT_TRUE(colorNear(label->property("color").value<QColor>(), DSColor::textSecondary.toQColor(), 2));
  view.hover(remove);
  ASSERT_TRUE(view.waitFor([&] { return colorNear(label->property("color").value<QColor>(), DSColor::danger.toQColor(), 2); }));
  view.saveCloseUp(remove, "remove-hovered");
  view.hoverAway();
  ASSERT_TRUE(view.waitFor([&] { return colorNear(label->property("color").value<QColor>(), DSColor::textSecondary.toQColor(), 2); }));

  view.click(remove);
  // Waits for the shorter list and for the end of loading together, so the lookup below meets a
  // settled list.
  ASSERT_TRUE(view.waitFor([&] { return model()->deviceRows().size() == 1 && !model()->devicesLoading(); }));
  // With the other row gone, this computer moves from deviceRow1 to deviceRow0, so it is looked up
  // again by name instead of through the earlier pointers.
  EXPECT_TRUE(view.item(view.item("deviceRow0"), "currentBadge")->isVisible());
}

// With no service reachable the tab says why beside nothing about the devices: no count until
// the service has listed them.
TEST_F(AccountViews, WithNoServiceReachableTheDeviceCountSaysNothing) {
  AccountServiceClient::Timing timing;
  timing.other = std::chrono::milliseconds(3000);
  // Both the client and the services built on it are replaced before load(). The new services
  // object needs its own setSignedIn(true), or the tab would not be tested as signed in.
  client_ = std::make_shared<AccountServiceClient>("http://127.0.0.1:9/", registration_, timing);
  services_ = std::make_unique<AccountTabServices>(client_, hooks());
  services_->setSignedIn(true);
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(view.waitFor([&] { return shown("devicesErrorCard"); }, 10000));
  EXPECT_EQ(model()->devicesError(), QStringLiteral("Network error. Check your connection and try again."));
  QQuickItem* count = view.item("devicesCount");
  // Either an empty text or a hidden item satisfies the rule; on failure the text that was showing
  // is printed.
  EXPECT_TRUE(count->property("text").toString().isEmpty() || !count->isVisible())
      << count->property("text").toString().toStdString();
  view.saveScreenshot();
}

// With a screen reader on, every control of the signed-out card and of the signed-in tab is
// named and Tab reaches it.
TEST_F(AccountViews, EveryControlIsNamedAndReachedByTab) {
  signInOtherComputer("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(view.waitFor([&] { return shown("devicesList"); }));
  view.grab();
  EXPECT_EQ(testing::accessibilityProblems(view, {view.item(view.item("deviceRow0"), "removeButton")}), "");
  // The same live scene is switched to signed out, so the change of cards is exercised as well as
  // the second audit.
  services_->setSignedIn(false);
  ASSERT_TRUE(view.waitFor([&] { return shown("signedOutCard"); }));
  view.grab();
  EXPECT_EQ(testing::accessibilityProblems(view, {view.item("signInButton")}), "");
}

TEST_F(AccountViews, DeletionSheetEnablesDeleteOnlyForTheTypedWord) {
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(view.waitFor([&] { return !model()->devicesLoading(); }));
  EXPECT_FALSE(shown("dangerContent"));
  view.click(view.item("dangerToggle"));
  ASSERT_TRUE(view.waitFor([&] { return shown("dangerContent"); }));
  view.saveScreenshot("danger-open");
  view.click(view.item("deleteOpenButton"));
  ASSERT_TRUE(shown("deleteSheetBackdrop"));
  QQuickItem* deleteButton = view.item("deleteButton");
  EXPECT_FALSE(deleteButton->isEnabled());

  // The click gives the field the keyboard focus that the typed keys need.
  view.click(view.item("confirmField"));
  // The right word in lower case must not be enough: the comparison respects case.
  view.type(QStringLiteral("delete"));
  EXPECT_EQ(model()->deleteConfirmText(), QStringLiteral("delete"));
  EXPECT_FALSE(deleteButton->isEnabled());
  // Six presses clear the six letters of "delete". A letter left behind would stand before
  // "DELETE" and the button would stay disabled.
  for (int i = 0; i < 6; ++i) view.key(Qt::Key_Backspace);
  view.type(QStringLiteral("DELETE"));
  ASSERT_TRUE(view.waitFor([&] { return deleteButton->isEnabled(); }));
  view.saveScreenshot("sheet-ready");

  // Scripted before the click that uses it. The 800 ms delay leaves time to inspect the running
  // state, and the 500 then leads to the error state.
  standin_->script("v1/account", platform::Json::array({{{"status", 500}, {"body", "no"}, {"delay_ms", 800}}}));
  QQuickItem* surface = view.item(deleteButton, "deleteSurface");
  // Recorded while the button is ready: a visible fill here makes the zero alpha during deletion a
  // real change.
  const QColor readyFill = surface->property("fillColor").value<QColor>();
  EXPECT_GT(readyFill.alpha(), 0);
  view.click(deleteButton);
  // While it runs: disabled, spinning, clear fill and faint outline; Cancel still enabled.
  ASSERT_TRUE(view.waitFor([&] { return model()->deleting(); }));
  EXPECT_FALSE(deleteButton->isEnabled());
  EXPECT_TRUE(shown("deleteSpinner"));
  EXPECT_EQ(surface->property("fillColor").value<QColor>().alpha(), 0);
  EXPECT_LT(surface->property("borderColor").value<QColor>().alphaF(), 0.25);
  EXPECT_TRUE(view.item("cancelButton")->isEnabled());
  view.saveScreenshot("sheet-deleting");
  ASSERT_TRUE(view.waitFor([&] { return shown("sheetError"); }));
  EXPECT_TRUE(shown("deleteSheetBackdrop"));
  EXPECT_TRUE(shown("actionError"));  // also under the danger zone
  view.saveScreenshot("sheet-error");
  // Cancel has to clear the error in both places, the sheet and the danger zone, and the failed
  // deletion must leave the user signed in.
  view.click(view.item("cancelButton"));
  EXPECT_FALSE(shown("deleteSheetBackdrop"));
  EXPECT_FALSE(shown("actionError"));
  EXPECT_TRUE(model()->signedIn());
}

}  // namespace
}  // namespace kelvara
