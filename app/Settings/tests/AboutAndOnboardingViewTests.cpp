// The About view and the onboarding flow as real scenes: their texts and sizes, the link, each
// onboarding step, a backdrop that lets nothing through, and the finish.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

#include "app/DesignSystem/DSColor.h"
#include "app/Settings/OnboardingModel.h"
#include "app/Settings/tests/UrlCatcher.h"
#include "app/Shell/UserDefaults.h"
#include "tests/support/qt/AccessibilityAudit.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

// Loads the About view, its window and the onboarding flow from QML, drives them with simulated
// clicks and keys, and reads back the text, geometry and pixels of items found by object name. The
// About tests build their scene inline, while the onboarding tests share a fixture whose load()
// must run first, since it creates the view that text() and forward() use. Completion is observed
// in two places: a property set by the flow's signal and a flag in the user defaults. That flag
// outlives a scene, so load() removes it before the flow is created.
TEST(AboutViewScene, ShowsTheWordmarkDescriptionVersionAndOpensTheSite) {
  ViewHarness view({380, 300});
  QQuickItem* root = view.loadSource("import QtQuick\nimport Kelvara.Settings\nAboutView {}\n");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->width(), 380);
  EXPECT_EQ(root->height(), 300);
  EXPECT_EQ(view.item("aboutDescription")->property("text").toString(),
            QStringLiteral("AI-powered short-form cuts from your long videos."));
  EXPECT_TRUE(view.item("aboutVersion")->property("text").toString().startsWith(QStringLiteral("Version 0.")));
  // Everything sits inside the fixed frame, the lines in order top to bottom.
  double previousBottom = 0;
  for (const char* name : {"aboutWordmark", "aboutDescription", "aboutVersion", "aboutLink"}) {
    QQuickItem* item = view.item(QString::fromLatin1(name));
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    EXPECT_GE(box.top(), previousBottom) << name;
    // The frame is 380 wide with a margin of 40 on both sides, so a line may span 40 to 380 - 40 =
    // 340. The 1e-6 absorbs floating point error from mapping to scene coordinates.
    EXPECT_GE(box.left(), 40 - 1e-6) << name;
    EXPECT_LE(box.right(), 340 + 1e-6) << name;
    previousBottom = box.bottom();
  }
  EXPECT_LE(previousBottom, 300 - 40);
  EXPECT_TRUE(colorNear(view.pixel({6, 6}), DSColor::bg2.toQColor(), 1));

  UrlCatcher catcher;
  // While this handler is set, Qt passes https links to the catcher's open slot instead of a
  // browser. Qt keeps a pointer to the catcher, so the handler is unset before the catcher leaves
  // scope, and before the ASSERT that could return early.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  view.click(view.item("aboutLink"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral("https://kelvaraworks.com")));
  view.saveScreenshot();
}

TEST(AboutViewScene, TheLinkIsNamedAndReachedByTab) {
  ViewHarness view({380, 300});
  ASSERT_NE(view.loadSource("import QtQuick\nimport Kelvara.Settings\nAboutView {}\n"), nullptr);
  QQuickItem* link = view.item("aboutLink");
  EXPECT_EQ(accessibilityProblems(view, {link}), "");
  EXPECT_EQ(accessibleName(link), QStringLiteral("kelvaraworks.com"));
}

TEST(AboutWindowScene, IsTitledAndFixedAtTheViewsSize) {
  QQmlEngine engine;
  // The QML modules are compiled into the resources. Without this path the engine can't resolve
  // the import of a module by its name.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Kelvara/Settings/AboutWindow.qml")));
  // Declared after the engine and the component, so the window is destroyed before them. create()
  // returns null when the QML fails to load, and the next check then prints the component's own
  // errors.
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title(), QStringLiteral("About Kelvara"));
  EXPECT_EQ(window->size(), QSize(380, 300));
  // Equal minimum and maximum sizes are what keep the user from resizing the window; the size
  // alone would be just its starting value.
  EXPECT_EQ(window->minimumSize(), QSize(380, 300));
  EXPECT_EQ(window->maximumSize(), QSize(380, 300));
  EXPECT_TRUE(window->flags() & Qt::Dialog);
}

// The MouseArea is declared before the flow and fills the same area, so it lies beneath it. A
// click the flow lets through raises underneathClicks, and the completed signal is recorded in
// onboardingComplete, which makes both readable from C++ as properties of the root.
const QByteArray onboardingScene = R"(
import QtQuick
import Kelvara.Settings
Item {
    id: owner
    property int underneathClicks: 0
    property bool onboardingComplete: false
    MouseArea {
        objectName: "underneath"
        anchors.fill: parent
        onClicked: owner.underneathClicks += 1
    }
    OnboardingFlow {
        objectName: "flow"
        anchors.fill: parent
        onCompleted: owner.onboardingComplete = true
    }
}
)";

// Holds one onboarding scene per test. The window size is a parameter of load() rather than part
// of SetUp, because the card's layout depends on it.
class OnboardingScene : public ::testing::Test {
 protected:
  void load(QSize size) {
    view = std::make_unique<ViewHarness>(size);
    // Must come before the scene is loaded: a flag left by a test that finished the flow would
    // break the check that going back stores nothing.
    UserDefaults::standard().remove(OnboardingModel::completeKey);
    root = view->loadSource(onboardingScene);
    ASSERT_NE(root, nullptr);
  }
  QString text(const char* name) { return view->item(QString::fromLatin1(name))->property("text").toString(); }
  // Advances one step and returns once the new content is fully opaque, plus 30 ms. Pixel checks
  // and screenshots taken in the middle of the fade would see blended colours. Not for the last
  // step, where the same button finishes the flow.
  void forward() {
    view->click(view->item("onboardingForward"));
    // The step's fade runs to its end before anything is probed.
    QQuickItem* content = view->item("onboardingContent");
    ASSERT_TRUE(view->waitFor([&] { return content->opacity() == 1.0; }));
    view->wait(30);
  }

  std::unique_ptr<ViewHarness> view;
  QQuickItem* root = nullptr;
};

// A screen reader names every button of every step, and Tab reaches them.
TEST_F(OnboardingScene, EveryStepsButtonsAreNamedAndReachedByTab) {
  load({1280, 800});
  const char* forwardLabels[] = {"Get started", "Continue", "Continue", "Start using Kelvara"};
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    QQuickItem* forwardButton = view->item("onboardingForward");
    std::vector<QQuickItem*> controls{forwardButton};
    // Back is hidden on the first step, so it joins the audited controls from the second step on.
    if (step > 0) controls.push_back(view->item("onboardingBack"));
    EXPECT_EQ(accessibilityProblems(*view, controls), "");
    EXPECT_EQ(accessibleName(forwardButton).toStdString(), forwardLabels[step]);
    EXPECT_EQ(accessibleRole(forwardButton), QAccessible::Button);
    if (step > 0) {
      EXPECT_EQ(accessibleName(view->item("onboardingBack")), QStringLiteral("Back"));
    }
    // Three moves lead through four steps. A fourth would press the finishing button.
    if (step < 3) forward();
  }
}

TEST_F(OnboardingScene, WalksTheFourStepsAndFinishesOnlyThroughTheLastButton) {
  load({1280, 800});
  QQuickItem* card = view->item("onboardingCard");
  EXPECT_EQ(card->width(), 820);
  EXPECT_LE(card->height(), 580);

  const char* headings[] = {"Long videos in. Shorts out.", "Analysis runs on a frontier LLM.",
                            "Credits pay for the analysis.", "That’s it — let’s go."};
  const char* labels[] = {"Get started", "Continue", "Continue", "Start using Kelvara"};
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(text("onboardingStepText"), QStringLiteral("Step %1 of 4").arg(step + 1));
    // The headings contain typographic apostrophes and a dash. toStdString() yields UTF-8, so the
    // comparison is made on UTF-8 bytes.
    EXPECT_EQ(text("onboardingHeading").toStdString(), headings[step]);
    EXPECT_EQ(text("onboardingForwardLabel").toStdString(), labels[step]);
    EXPECT_EQ(view->item("onboardingForwardChevron")->isVisible(), step < 3);
    EXPECT_EQ(view->item("onboardingBack")->isVisible(), step > 0);
    // The card never grows past its limit, and its buttons stay inside it.
    EXPECT_LE(card->height(), 580);
    QQuickItem* button = view->item("onboardingForward");
    // Mapped into the card's own coordinates, so the button's edges compare directly with the
    // card's width and height wherever the card sits in the window.
    const QRectF box = button->mapRectToItem(card, QRectF(0, 0, button->width(), button->height()));
    EXPECT_LE(box.bottom(), card->height());
    EXPECT_LE(box.right(), card->width());
    view->saveScreenshot(QStringLiteral("step%1").arg(step + 1));
    if (step == 2) {
      // Two done dots, the current capsule, one dot ahead.
      EXPECT_EQ(view->item("mark:0")->width(), 6);
      EXPECT_EQ(view->item("mark:2")->width(), 22);
      EXPECT_TRUE(colorNear(view->pixelAt(view->item("mark:1"), {3, 3}), DSColor::accent.toQColor(), 3));
      // The point {3, 3} is the middle of a dot 6 wide. The tolerance is 3 for the match above but
      // 30 for this mismatch, so a dot ahead that is merely close to the accent colour fails too.
      EXPECT_FALSE(colorNear(view->pixelAt(view->item("mark:3"), {3, 3}), DSColor::accent.toQColor(), 30));
      EXPECT_TRUE(text("freeCreditsText").contains(QStringLiteral("20 free credits")));
    }
    if (step < 3) forward();
  }

  // Nothing but the button leaves: the backdrop, the card's empty parts and Escape do nothing,
  // and no click reaches the window beneath.
  view->click(view->item("onboardingBackdrop"));
  // Hover, press and release are also sent separately, since an item can block whole clicks and
  // still pass on single mouse events.
  view->hoverAt({5, 5});
  view->press(view->item("onboardingBackdrop"));
  view->release(view->item("onboardingBackdrop"));
  view->key(Qt::Key_Escape);
  EXPECT_EQ(root->property("underneathClicks").toInt(), 0);
  EXPECT_FALSE(root->property("onboardingComplete").toBool());

  // The loop stopped on the fourth step, so this click finishes the flow: the signal reaches the
  // scene and the flag is stored as a boolean true.
  view->click(view->item("onboardingForward"));
  EXPECT_TRUE(root->property("onboardingComplete").toBool());
  EXPECT_EQ(UserDefaults::standard().object(OnboardingModel::completeKey), QVariant(true));
}

TEST_F(OnboardingScene, BackReturnsAStepAndDisappearsOnTheFirst) {
  load({1280, 800});
  forward();
  EXPECT_TRUE(view->item("onboardingBack")->isVisible());
  view->click(view->item("onboardingBack"));
  EXPECT_EQ(text("onboardingStepText"), QStringLiteral("Step 1 of 4"));
  EXPECT_FALSE(view->item("onboardingBack")->isVisible());
  EXPECT_FALSE(UserDefaults::standard().contains(OnboardingModel::completeKey));
}

TEST_F(OnboardingScene, InASmallWindowTheCardFitsAndItsWayOutStaysReachable) {
  load({700, 600});
  QQuickItem* card = view->item("onboardingCard");
  // A window of 700 is narrower than the card's usual 820, so the card takes the full width. Its
  // height limit of 552 leaves 48 of the window's 600.
  EXPECT_EQ(card->width(), 700);
  EXPECT_LE(card->height(), 552);
  for (int step = 0; step < 4; ++step) {
    QQuickItem* button = view->item("onboardingForward");
    const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    EXPECT_LE(box.right(), 700) << step;
    EXPECT_LE(box.bottom(), 600) << step;
    // Steps count from 0 here, so index 1 is the step shown as 2.
    if (step == 1) view->saveScreenshot("step2");
    if (step < 3) forward();
  }
  view->click(view->item("onboardingForward"));
  EXPECT_TRUE(root->property("onboardingComplete").toBool());
}

}  // namespace
}  // namespace kelvara::testing
