// The sign-in sheets and the account footer as real scenes: typing, code cells, countdown,
// errors and closing, against the cloud stand-in; screenshots under build/dev/view-shots.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "Platform/Json/Json.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "app/Account/AccountFooterModel.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/SignInCardModel.h"
#include "app/DesignSystem/DSColor.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Account/tests/AccountTestSupport.h"
#include "app/Account/tests/CloudTestAccount.h"
#include "tests/support/qt/AccessibilityAudit.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

using platform::Json;

// The pointer is moved first, so hover handling sees it at the spot before the press arrives.
// Fractions of a pixel are rounded.
void clickAt(ViewHarness& view, QPointF windowPoint) {
  QTest::mouseMove(&view.window(), windowPoint.toPoint());
  QTest::mouseClick(&view.window(), Qt::LeftButton, Qt::NoModifier, windowPoint.toPoint());
}

// The window as the desktop gives it to a person: active (a bare X server gives no window the
// keyboard by itself).
void activate(ViewHarness& view) {
  view.window().requestActivate();
  // A failed ASSERT here leaves only this helper; the calling test goes on with the failure
  // recorded.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view.window()));
}

// One account state shared by the sheets and the footer of a test. The sheets get raw pointers
// into it, so the view is declared last: members are destroyed in reverse order, and the scene
// goes before the entitlement and the cloud account it uses.
class SignInViews : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVARA_REQUIRE_KEYRING();
    KELVARA_REQUIRE_STANDIN();
    cloud = std::make_unique<CloudTestAccount>();
    entitlement = std::make_unique<EntitlementState>(std::make_shared<platform::keychain::InMemoryKeychain>(),
                                                     EntitlementState::Clock());
    // The stored state is loaded asynchronously. Waiting here keeps a late load from overlapping
    // what a test sets or reads.
    ASSERT_TRUE(waitUntil([&] { return entitlement->isLoaded(); }));
  }
  QVariant account() const {
    return QVariant::fromValue(AccountHandles{cloud->session, entitlement.get()});
  }
  // Wraps the named QML type in a plain root item and finds it again by its objectName. The
  // account is set only after loading, so the sheet first comes up without one. Returns null when
  // the QML does not load, which callers check before using the sheet.
  QQuickItem* load(const char* type) {
    const QByteArray qml = QByteArray("import QtQuick\nimport Kelvara.Account\nItem {\n property alias sheet: s\n ") + type +
                           " { id: s; objectName: \"sheet\" }\n}\n";
    QQuickItem* root = view.loadSource(qml);
    if (root == nullptr) return nullptr;
    QObject* sheet = view.object("sheet");
    sheet->setProperty("account", account());
    return qobject_cast<QQuickItem*>(sheet);
  }
  // The sidebar's account footer over this test's account state, signed out.
  QObject* loadFooter(ViewHarness& side) const {
    if (!side.loadSource("import QtQuick\nimport Kelvara.Account\nItem { AccountFooter { objectName: \"footer\"; width: 240 } }\n")) {
      return nullptr;
    }
    QObject* footer = side.object("footer");
    footer->setProperty("entitlement", QVariant::fromValue(entitlement.get()));
    return footer;
  }
  // The model is created by the sheet itself and is reached only through its cardModel property. A
  // property of another type gives null.
  SignInCardModel* modelOf(QQuickItem* sheet) const {
    return qobject_cast<SignInCardModel*>(sheet->property("cardModel").value<QObject*>());
  }
  QString textOf(const char* name) const { return view.item(name)->property("text").toString(); }
  // Return in the field sends the address, the same request as the button makes. The code step
  // follows only after the server's answer, so callers wait for it before typing digits.
  void typeAddressAndSend() {
    view.click(view.item("emailField"));
    view.type(CloudTestAccount::kEmail);
    view.key(Qt::Key_Return);
  }

  std::unique_ptr<CloudTestAccount> cloud;
  std::unique_ptr<EntitlementState> entitlement;
  ViewHarness view{{400, 420}};
};

// Everything QML says while the card comes up and walks to its code step (its code cells read
// the card's enums): no warning.
QStringList* capturedWarnings = nullptr;
// Qt takes a plain function as its message handler, so the list cannot be captured and is reached
// through the global pointer. Debug and info output is left out, and while the pointer is null
// everything is dropped.
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && capturedWarnings) capturedWarnings->append(message);
}

TEST_F(SignInViews, TheCardComesUpWithoutQmlWarnings) {
  QStringList warnings;
  capturedWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
  QQuickItem* sheet = load("AnalyzeSignInSheet");
  if (sheet) {
    typeAddressAndSend();
    view.waitFor([&] { return modelOf(sheet)->isCodeStep(); }, 10000);
    view.grab();
  }
  // The handler and the pointer are put back before the first ASSERT. An early return would
  // otherwise leave a handler writing into the destroyed local list.
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(modelOf(sheet)->isCodeStep());
  EXPECT_EQ(warnings, QStringList());
}

// With a screen reader on: the e-mail field and "Send code" are there, named, and reached by Tab;
// so are the code step's cells and links; the footer's buttons too.
TEST_F(SignInViews, TheCardsFieldsAndButtonsAreNamedAndReachedByTab) {
  QQuickItem* sheet = load("AnalyzeSignInSheet");
  ASSERT_NE(sheet, nullptr);
  QQuickItem* field = view.item("emailField");
  QQuickItem* send = view.item("sendCodeButton");
  EXPECT_EQ(accessibleRole(field), QAccessible::EditableText);
  EXPECT_EQ(accessibleName(field), QStringLiteral("Email address"));
  EXPECT_EQ(accessibleRole(send), QAccessible::Button);
  EXPECT_EQ(accessibleName(send), QStringLiteral("Send code"));
  EXPECT_EQ(accessibilityProblems(view, {field, send}), "");

  // By keyboard alone: Tab to the field, type, Tab to "Send code", Space.
  activate(view);
  // Focus starts on the root item, outside both controls, so reaching the field is the work of the
  // Tab key alone.
  view.window().contentItem()->forceActiveFocus();
  // Ten presses at most: a control missing from the Tab chain then fails the ASSERT below instead
  // of looping forever.
  for (int i = 0; i < 10 && view.window().activeFocusItem() != field; ++i) view.key(Qt::Key_Tab);
  ASSERT_EQ(view.window().activeFocusItem(), field);
  view.type(CloudTestAccount::kEmail);
  for (int i = 0; i < 10 && view.window().activeFocusItem() != send; ++i) view.key(Qt::Key_Tab);
  ASSERT_EQ(view.window().activeFocusItem(), send);
  view.key(Qt::Key_Space);
  ASSERT_TRUE(view.waitFor([&] { return modelOf(sheet)->isCodeStep(); }, 10000));
  view.grab();
  std::vector<QQuickItem*> codeStep{view.item("differentEmailButton")};  // "Resend" waits out its countdown
  for (int i = 0; i < 6; ++i) codeStep.push_back(view.item(QStringLiteral("codeCellField%1").arg(i)));
  EXPECT_EQ(accessibilityProblems(view, codeStep), "");
  // Object names count from zero and spoken names from one, so codeCellField2 is digit 3.
  EXPECT_EQ(accessibleName(view.item("codeCellField2")), QStringLiteral("Digit 3 of 6"));
}

// Both faces of the footer are audited in one scene: the signed-out one has a single button, the
// signed-in one has three controls.
TEST_F(SignInViews, TheFootersButtonsAreNamedAndReachedByTab) {
  ViewHarness side{{240, 120}};
  QObject* footer = loadFooter(side);
  ASSERT_TRUE(footer);
  EXPECT_EQ(accessibilityProblems(side, {side.item("footerSignIn")}), "");
  // Only the footer's flag is switched; no sign-in takes place and the entitlement stays as it
  // was.
  footer->setProperty("isSignedIn", true);
  side.grab();
  EXPECT_EQ(accessibilityProblems(side, {side.item("footerEmail"), side.item("footerGear"), side.item("footerAdd")}), "");
  EXPECT_EQ(accessibleName(side.item("footerGear")), QStringLiteral("Settings"));
  EXPECT_EQ(accessibleName(side.item("footerAdd")), QStringLiteral("Buy credits"));
}

TEST_F(SignInViews, TheAnalyzeSheetWalksFromTheAddressToASignedInAccount) {
  QQuickItem* sheet = load("AnalyzeSignInSheet");
  ASSERT_NE(sheet, nullptr);
  SignInCardModel* model = modelOf(sheet);
  // The pointer's C++ type is QQuickItem, which has no such signal, so the spy must find it by
  // name in the object's meta-object.
  QSignalSpy verified(sheet, SIGNAL(verified()));
  QSignalSpy cancelled(sheet, SIGNAL(cancelled()));
  EXPECT_EQ(sheet->width(), 400);
  EXPECT_EQ(textOf("signInTitle"), "Sign in to analyze");
  view.saveScreenshot("analyze-email-step");

  typeAddressAndSend();
  ASSERT_TRUE(view.waitFor([&] { return view.item("codeStep")->isVisible(); }));
  EXPECT_EQ(textOf("signInTitle"), "Check your email");
  EXPECT_EQ(textOf("resendButton"), "Resend code in 30s");
  // The first cell holds the focus: typing goes straight into the code.
  EXPECT_TRUE(view.item("codeCellField0")->hasActiveFocus());
  view.type("12");
  // The list keeps all six places, with empty strings for cells not yet filled.
  EXPECT_EQ(model->codeDigitList(), (QStringList{"1", "2", "", "", "", ""}));
  EXPECT_TRUE(view.item("codeCellField2")->hasActiveFocus());
  // Just over one second: enough for one tick of the countdown and too short for a second one, so
  // 29 is the only right reading.
  view.wait(1100);
  EXPECT_EQ(textOf("resendButton"), "Resend code in 29s");
  view.saveScreenshot("analyze-code-countdown");

  // A wrong code: red cells, the message, attempts left; the first cell takes the focus again.
  view.type("0000");
  // The four zeros complete "12" to 120000. Filling the last cell submits the code; no button is
  // pressed.
  ASSERT_TRUE(view.waitFor([&] { return view.item("codeError")->isVisible(); }));
  EXPECT_EQ(view.item(view.item("codeError"), "errorMessage")->property("text").toString(),
            QString::fromUtf8("The code is incorrect \u2014 4 attempts left."));
  EXPECT_TRUE(view.item("codeCellField0")->hasActiveFocus());
  // Three pixels in from the corner the sample hits the cell's fill rather than a digit. Comparing
  // red with green checks the tint without fixing an exact colour.
  const QColor cellFill = view.pixelAt(view.item("codeCellField3"), {3, 3});
  EXPECT_GT(cellFill.red(), cellFill.green()) << describe(cellFill);
  view.saveScreenshot("analyze-wrong-code");

  // Backspace in an empty cell steps back without the field itself deleting anything.
  view.type("1");
  view.key(Qt::Key_Backspace);
  // The "1" moved the focus to the second cell, so Backspace there goes back and clears the first.
  // Six empty places also show that nothing of the rejected 120000 is left behind it.
  EXPECT_EQ(model->codeDigitList(), (QStringList{"", "", "", "", "", ""}));
  EXPECT_TRUE(view.item("codeCellField0")->hasActiveFocus());

  // A new attempt in the same card: the wrong code has not locked the cells.
  view.type("123456");
  ASSERT_TRUE(view.waitFor([&] { return model->isSuccess(); }));
  EXPECT_TRUE(view.item("successRow")->isVisible());
  EXPECT_EQ(textOf("successMessage"), QString::fromUtf8("Signed in \u2014 resuming Analyze\u2026"));
  view.saveScreenshot("analyze-success");
  // The sheet shows its success row first and emits verified() later, so the signal needs a wait
  // of its own. A count of exactly one is expected.
  ASSERT_TRUE(view.waitFor([&] { return verified.count() == 1; }));
  EXPECT_EQ(cancelled.count(), 0);
  EXPECT_EQ(entitlement->email(), QString(CloudTestAccount::kEmail));
}

TEST_F(SignInViews, ASessionTheKeyringCouldNotKeepIsExplainedBeforeTheSheetGoes) {
  // No Secret Service for the session: the in-memory store stands in for a missing one.
  auto refusing = std::make_shared<platform::keychain::InMemoryKeychain>();
  refusing->setUnavailable(true);
  // A copy, so replacing its keychain leaves the cloud account's own session store untouched.
  KeychainSessionStore store = cloud->sessionStore;
  store.keychain = refusing;
  auto registration = std::make_shared<DeviceRegistration>(cloud->registration->deviceIDStore(), store);
  // The server and the device ID store are the same as in the other tests, so the sign-in itself
  // succeeds. Only keeping the session fails, which is the case under test.
  auto client = std::make_shared<AccountServiceClient>(cloud->server.baseURL(), registration, CloudTestAccount::shortTiming());
  QQuickItem* sheet = load("AnalyzeSignInSheet");
  ASSERT_NE(sheet, nullptr);
  // Replaces the account that load() has set. It must happen before the address is sent, so that
  // the whole sign-in runs through the refusing store.
  sheet->setProperty("account", QVariant::fromValue(AccountHandles{std::make_shared<AccountSession>(client, registration), entitlement.get()}));
  QSignalSpy verified(sheet, SIGNAL(verified()));

  typeAddressAndSend();
  ASSERT_TRUE(view.waitFor([&] { return view.item("codeStep")->isVisible(); }));
  view.type("123456");
  ASSERT_TRUE(view.waitFor([&] { return view.item("sessionNotice")->isVisible(); }));
  EXPECT_EQ(view.item("sessionNotice")->property("text").toString(), SignInCardModel::sessionNotKeptNotice());
  view.saveScreenshot("analyze-session-not-kept");
  // With the notice showing, the sheet must not finish by itself. After 900 ms verified() has
  // still not come, and one click on Continue then brings it exactly once.
  view.wait(900);
  EXPECT_EQ(verified.count(), 0);
  view.click(view.item("continueButton"));
  EXPECT_EQ(verified.count(), 1);
}

// Covers movement between the cells as well as the paste, since the paste must ignore where the
// movement has left the focus.
TEST_F(SignInViews, APastedCodeFillsEveryCellFromTheFirst) {
  QQuickItem* sheet = load("AnalyzeSignInSheet");
  ASSERT_NE(sheet, nullptr);
  SignInCardModel* model = modelOf(sheet);
  typeAddressAndSend();
  ASSERT_TRUE(view.waitFor([&] { return view.item("codeStep")->isVisible(); }));
  // The arrow keys move between cells and never the caret inside one.
  view.type("7");
  // Typing "7" moved the focus to cell 1. The first Left goes to cell 0 and the second stays
  // there, as there is no wrap to the last cell; four Rights then lead to cell 4.
  view.key(Qt::Key_Left);
  EXPECT_TRUE(view.item("codeCellField0")->hasActiveFocus());
  view.key(Qt::Key_Left);
  EXPECT_TRUE(view.item("codeCellField0")->hasActiveFocus());
  view.key(Qt::Key_Right);
  view.key(Qt::Key_Right);
  view.key(Qt::Key_Right);
  view.key(Qt::Key_Right);
  EXPECT_TRUE(view.item("codeCellField4")->hasActiveFocus());

  QGuiApplication::clipboard()->setText("Your code: 123 456");
  // The paste happens in cell 4 while cell 0 still holds the "7". The six digits are picked out of
  // the sentence and written from cell 0 on, over the old digit.
  view.key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(model->codeDigitList(), (QStringList{"1", "2", "3", "4", "5", "6"}));
  // A full code is sent at once, and the answer may already be in by this line, so either state is
  // right.
  EXPECT_TRUE(model->isVerifying() || model->isSuccess());
  ASSERT_TRUE(view.waitFor([&] { return model->isSuccess(); }));
  // Filling six cells in one go must send one request, not one for each cell.
  EXPECT_EQ(cloud->requestCount("v1/auth/verify"), 1u);
}

// Closing is only reported: the sheet emits cancelled() and stays in the scene until its host
// removes it. That is why the same sheet can be closed twice here, by the button and then by
// Escape.
TEST_F(SignInViews, ClosingTheAnalyzeSheetNeverCountsAsASignIn) {
  QQuickItem* sheet = load("AnalyzeSignInSheet");
  ASSERT_NE(sheet, nullptr);
  QSignalSpy verified(sheet, SIGNAL(verified()));
  QSignalSpy cancelled(sheet, SIGNAL(cancelled()));
  // The whole 28-point square answers, not only the glyph: its corner pixel.
  QQuickItem* close = view.item("closeButton");
  clickAt(view, view.toWindow(close, QPointF(1, 1)));
  EXPECT_EQ(cancelled.count(), 1);
  // Key presses need an active window, while the click above did not.
  activate(view);
  EXPECT_TRUE(sheet->hasActiveFocus());  // the open sheet holds the keyboard
  view.key(Qt::Key_Escape);
  EXPECT_EQ(cancelled.count(), 2);
  EXPECT_EQ(verified.count(), 0);
}

TEST_F(SignInViews, AnInvalidAddressShowsTheMessageUnderTheField) {
  QQuickItem* sheet = load("AnalyzeSignInSheet");
  ASSERT_NE(sheet, nullptr);
  view.click(view.item("emailField"));
  view.type("reader@example");
  view.click(view.item("sendCodeButton"));
  // No wait is needed: the address is checked locally during the click, before anything is sent.
  ASSERT_TRUE(view.item("emailError")->isVisible());
  EXPECT_EQ(view.item(view.item("emailError"), "errorMessage")->property("text").toString(), "Enter a valid email address.");
  view.saveScreenshot("analyze-invalid-address");
  EXPECT_EQ(cloud->requestCount("v1/auth/request-code"), 0u);
}

TEST_F(SignInViews, TheGeneralSheetClosesOnTheBackdropButNotOnTheCard) {
  // The card is 400 wide, so a window of 720 leaves backdrop on both sides of it to click on.
  ViewHarness wide{{720, 560}};
  const QByteArray qml = "import QtQuick\nimport Kelvara.Account\nItem { SignInSheet { objectName: \"sheet\" } }\n";
  ASSERT_NE(wide.loadSource(qml), nullptr);
  QObject* sheet = wide.object("sheet");
  sheet->setProperty("account", account());
  QSignalSpy closed(sheet, SIGNAL(closed()));
  QQuickItem* card = wide.item("signInCard");
  EXPECT_EQ(card->width(), 400);
  EXPECT_EQ(wide.item("signInTitle")->property("text").toString(), "Sign in to Kelvara");
  // Four pixels above the card's lower edge there is no control to take the press, so only the
  // card itself can stop it from reaching the backdrop.
  clickAt(wide, wide.toWindow(card, QPointF(200, card->height() - 4)));  // an empty part of the card
  EXPECT_EQ(closed.count(), 0);
  wide.saveScreenshot("sheet-over-window");
  clickAt(wide, {10, 10});
  // As with the analyze sheet, closed() is a request to the host. The sheet remains, and Escape
  // below raises the count to two.
  EXPECT_EQ(closed.count(), 1);
  activate(wide);
  wide.key(Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 2);
}

// The footer only posts notifications and opens nothing itself, so its requests are checked as the
// name and object that were posted.
TEST_F(SignInViews, TheFooterShowsTheAccountAndSendsItsRequests) {
  ViewHarness side{{240, 120}};
  QObject* footer = loadFooter(side);
  ASSERT_TRUE(footer);
  side.saveScreenshot("footer-signed-out");
  EXPECT_TRUE(side.item("footerSignIn")->isVisible());
  EXPECT_FALSE(side.item("footerBalance")->isVisible());

  std::vector<std::pair<QString, QVariant>> posted;
  // The notification centre is shared by the whole process. Giving the scene's root as context
  // ends the connection with this view, so posts made by later tests do not reach this lambda.
  QObject::connect(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted, side.root(),
                   [&](const QString& name, const QVariant& object, const QVariantMap&) { posted.emplace_back(name, object); });
  side.click(side.item("footerSignIn"));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, "presentSignIn");

  footer->setProperty("isSignedIn", true);
  // No address has been set yet, so the footer shows a general text in its place. The balance
  // keeps the warning colour until the update to 1500 below.
  EXPECT_EQ(side.item("footerEmail")->property("text").toString(), "Signed in");
  EXPECT_EQ(side.item("footerBalance")->property("color").value<QColor>(), DSColor::warning.toQColor());
  // The changes are made on the entitlement alone; the footer must follow them without being given
  // the object again.
  entitlement->setEmail(QString("a-rather-long-address-for-the-footer@example.com"));
  entitlement->updateBalance(1500);
  EXPECT_EQ(side.item("footerBalance")->property("text").toString(), "1500");
  EXPECT_EQ(side.item("footerBalance")->property("color").value<QColor>(), DSColor::textPrimary.toQColor());
  side.saveScreenshot("footer-signed-in");
  // The long address has to give way: the gear button keeps its full width next to it.
  EXPECT_EQ(side.item("footerGear")->width(), 22);

  posted.clear();
  side.click(side.item("footerEmail"));
  side.click(side.item("footerAdd"));
  side.click(side.item("footerGear"));
  ASSERT_EQ(posted.size(), 3u);
  // The object carries the settings tab as a plain int. The address opens the account tab and the
  // plus button the credits tab, while the gear sends an invalid QVariant, meaning no particular
  // tab.
  EXPECT_EQ(posted[0], std::make_pair(QString("openSettings"), QVariant(static_cast<int>(SettingsTab::account))));
  EXPECT_EQ(posted[1], std::make_pair(QString("openSettings"), QVariant(static_cast<int>(SettingsTab::credits))));
  EXPECT_EQ(posted[2].first, "openSettings");
  EXPECT_FALSE(posted[2].second.isValid());
}

}  // namespace
}  // namespace kelvara::testing
