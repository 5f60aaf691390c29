// The main window in Japanese, as the program shows it when that interface language is chosen:
// the Japanese catalogue and the Japanese font order, over the real container. The menu bar keeps
// its height, the sidebar's own texts are Japanese, About's description wraps without a lone word
// and the onboarding's feature rows stay clear of the footer's divider.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/DesignSystem/FontCatalog.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Shell/InterfaceTranslation.h"
#include "app/tests/InstalledContainer.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

// Creates the backend's folder first, since saving an image does not make missing directories. The
// backend has a folder of its own, so runs on different backends keep separate shots: "About"
// becomes "Japanese.About.png" in it.
std::filesystem::path shotPath(const char* name) {
  const auto dir = viewShotsDir() / viewBackendName();
  std::filesystem::create_directories(dir);
  return dir / (std::string("Japanese.") + name + ".png");
}

// Language and fonts are set before a window is made, and each test then calls open() itself,
// because the onboarding setting must be stored before the container reads it.
class JapaneseWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locale the translation returns also chooses the font order, so texts and fonts agree.
    // Both must be in place before open() loads the QML.
    locale_ = translation_.install(AppLanguage::japanese);
    ASSERT_TRUE(translation_.hasOwnTexts()) << "the Japanese catalogue is built into the program";
    FontCatalog::load(locale_);
  }
  void TearDown() override {
    // The engine goes before the container whose services its QML objects use. The font catalogue
    // is reached through a static call and outlives the fixture, so the English order is put back
    // for the tests that follow.
    engine_.reset();
    app_.reset();
    FontCatalog::load(QLocale(QLocale::English, QLocale::UnitedStates));
  }

  // The window over a container of this test's own, the onboarding finished or not.
  QQuickWindow* open(bool onboardingComplete) {
    app_ = std::make_unique<InstalledContainer>(onboardingComplete);
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (!app_->installIn(*engine_)) return nullptr;
    engine_->load(QUrl::fromLocalFile(QStringLiteral(KELVARA_APP_MAIN_QML)));
    // A QML file that fails to load leaves no root object; that, like a missing container or a
    // window not exposed in time, gives null, which the tests assert on.
    if (engine_->rootObjects().size() != 1) return nullptr;
    auto* window = qobject_cast<QQuickWindow*>(engine_->rootObjects().front());
    if (!window || !QTest::qWaitForWindowExposed(window)) return nullptr;
    return window;
  }
  // Searches the visual tree first, then the QObject tree of the window; null when the name is in
  // neither.
  static QQuickItem* find(QQuickWindow* window, const char* name) {
    if (QQuickItem* item = findItem(window->contentItem(), QString::fromLatin1(name))) return item;
    return window->findChild<QQuickItem*>(QString::fromLatin1(name));  // the menu bar sits beside the content
  }
  // Clicks the item's centre: an item of 100 × 28 at scene position (40, 10) is clicked at (90,
  // 24). The place is worked out once, so the layout must have settled before the call.
  static void click(QQuickWindow* window, QQuickItem* item) {
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
  }

  InterfaceTranslation translation_;
  QLocale locale_;
  std::unique_ptr<InstalledContainer> app_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
};

TEST_F(JapaneseWindow, TheMenuBarKeepsItsHeightAndTheSidebarSpeaksJapanese) {
  QQuickWindow* window = open(true);
  ASSERT_TRUE(window);
  QQuickItem* menuBar = find(window, "menuBar");
  ASSERT_TRUE(menuBar);
  EXPECT_EQ(menuBar->height(), 28);
  QQuickItem* signIn = nullptr;
  // The lambda stores what it finds, so signIn is set once the wait succeeds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (signIn = find(window, "footerSignIn")) != nullptr; }));
  const QString label = signIn->property("text").toString();
  // An empty label would also differ from the English text, hence the second check.
  EXPECT_NE(label, QStringLiteral("Sign in"));
  EXPECT_FALSE(label.isEmpty());
  QQuickItem* import = find(window, "sidebarImportLabel");
  ASSERT_TRUE(import);
  EXPECT_EQ(import->property("text").toString(), QStringLiteral("新規インポート"));
  EXPECT_EQ(find(window, "searchPlaceholder")->property("text").toString(), QStringLiteral("ライブラリを絞り込む"));
  QTest::qWait(200);
  window->grabWindow().save(QString::fromStdString(shotPath("MainWindow").string()));
}

TEST_F(JapaneseWindow, AboutsDescriptionLeavesNoWordAloneOnALine) {
  QQuickWindow* window = open(true);
  ASSERT_TRUE(window);
  // About is a top-level window of its own, so it is looked for among the application's windows
  // and not below the main one.
  AppNotificationCenter::defaultCenter().post(app_notification::showAbout);
  QQuickWindow* about = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if ((w->objectName() == "about" || w->objectName() == "aboutWindow") && w->isVisible()) about = qobject_cast<QQuickWindow*>(w);
    }
    return about != nullptr;
  }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
  QQuickItem* description = find(about, "aboutDescription");
  ASSERT_TRUE(description);
  QTest::qWait(200);
  about->grabWindow().save(QString::fromStdString(shotPath("About").string()));
  const int lines = description->property("lineCount").toInt();
  // A single line has no last line to judge. With more, the text is laid out again in the same
  // font and width, to learn where the last line starts.
  if (lines > 1) {
    // The last line holds more than a single word.
    QTextLayout layout(description->property("text").toString(), description->property("font").value<QFont>());
    layout.beginLayout();
    QTextLine last;
    // createLine() gives an invalid line once the text is used up, so `last` keeps the final valid
    // one.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(description->width());
      last = line;
    }
    layout.endLayout();
    const QString tail = layout.text().mid(last.textStart(), last.textLength()).trimmed();
    // Japanese puts no spaces between words, so length stands in for a word count: 8 characters
    // fail, 9 pass.
    EXPECT_GT(tail.size(), 8) << "the last line reads \"" << tail.toStdString() << "\"";
  }
}

TEST_F(JapaneseWindow, TheOnboardingsFeatureRowsStayClearOfTheFooter) {
  QQuickWindow* window = open(false);
  ASSERT_TRUE(window);
  QQuickItem* flow = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (flow = find(window, "onboardingFlow")) != nullptr; }));
  // Four pages but three clicks: the button is left alone on the last page, where it would end the
  // onboarding.
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    QTest::qWait(300);
    QQuickItem* divider = find(window, "onboardingFooterDivider");
    QQuickItem* content = find(window, "onboardingStepContent");
    ASSERT_TRUE(divider && content);
    // Scrolled as far as it goes: the last feature row ends at least 12 above the divider.
    const double end = content->property("contentHeight").toDouble() + content->property("bottomMargin").toDouble() -
                       content->height();
    // With a content height of 700, a margin of 20 and a view of 500, the end is 220. A page
    // shorter than its view gives a negative number, which becomes 0.
    content->setProperty("contentY", std::max(0.0, end));
    QTest::qWait(50);
    window->grabWindow().save(QString::fromStdString(shotPath(("Onboarding" + std::to_string(step + 1)).c_str()).string()));
    QQuickItem* last = nullptr;
    // Visits children in order, depth first, so `last` ends as the final visible row in that
    // order. It is a std::function because the lambda calls itself.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == "featureItem" && item->isVisible()) last = item;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(content);
    // A page without feature rows has nothing to measure. Otherwise both heights are compared in
    // scene coordinates: a divider at 600 allows a row to end at 588 at the lowest.
    if (last) {
      const double rowBottom = last->mapToScene(QPointF(0, last->height())).y();
      EXPECT_LE(rowBottom, divider->mapToScene(QPointF(0, 0)).y() - 12);
    }
    QQuickItem* forward = find(window, "onboardingForward");
    ASSERT_TRUE(forward);
    if (step < 3) click(window, forward);
  }
}

}  // namespace
}  // namespace kelvara::testing
