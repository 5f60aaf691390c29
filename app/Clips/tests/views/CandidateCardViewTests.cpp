// The clip card as a real scene over rows carrying the view model's roles: what it shows for a
// rendered, an unrendered, a degraded and a reclaimed clip, what each click and the context
// menu ask of the view model, and that a changed role redraws the card in place.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "app/Clips/tests/views/CardScene.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/DesignTokens.h"
#include "tests/support/qt/AccessibilityAudit.h"
#include "tests/support/qt/ViewHarness.h"

// Builds CandidateCard delegates over a CardRows model and a CardCalls recorder, so a test can
// state a clip's roles and read back what the card asked for. A test makes its rows with clipRow,
// overrides the roles it is about and calls load before it looks anything up, because card, in and
// text search the loaded scene. Clicks and hovers go through the view harness, and the requests
// they cause gather in calls as "method:id" strings. The test then plays the view model's answer
// itself, through rows->set and calls.setSelectedCount, and checks what the card shows.
Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ClipsPlugin)

namespace kelvara::testing {
namespace {

// Three cards, the most a test here loads, fit side by side in the 880 width: 24 + 3 × 260 + 2 ×
// 24 = 852. A Repeater makes a delegate for all its rows at once, so cards can be looked up
// without scrolling.
const QByteArray scene = R"(
import QtQuick
import Kelvara.Clips
Item {
    width: 880
    height: 700
    property var rows
    property QtObject calls
    Row {
        x: 24
        y: 24
        spacing: 24
        Repeater {
            model: rows
            delegate: CandidateCard { width: 260; viewModel: calls }
        }
    }
}
)";

// These ids are only labels. A clip's state comes from the roles in its row, so the id named
// rendered also serves for a clip whose file is gone.
const QString rendered = QStringLiteral("0B6C1C2E-5D4A-4C57-9C7E-2F1D3A4B5C6D");
const QString unrendered = QStringLiteral("1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D");
const QString degraded = QStringLiteral("2C3D4E5F-6A7B-4C8D-9E0F-1A2B3C4D5E6F");

// The fixture owns the rows and the recorder, and the scene gets plain pointers to both. Rows
// changed after load therefore reach the cards already on screen.
class CandidateCardScene : public ::testing::Test {
 protected:
  // Returns void because ASSERT_NE needs a void function. The closing grab draws a frame, so the
  // tests start from cards that are laid out.
  void load(std::vector<QVariantMap> rowsData) {
    rows = std::make_unique<CardRows>(std::move(rowsData));
    root = view.loadSource(scene, {{"rows", QVariant::fromValue<QObject*>(rows.get())},
                                   {"calls", QVariant::fromValue<QObject*>(&calls)}});
    ASSERT_NE(root, nullptr);
    view.grab();
  }
  QQuickItem* card(const QString& id) { return view.item("candidateCard:" + id); }
  // Searches inside one card: the cards in a scene share their inner object names, so a search of
  // the whole window could find another card's item.
  QQuickItem* in(const QString& id, const char* name) { return view.item(card(id), QString::fromLatin1(name)); }
  QString text(const QString& id, const char* name) { return in(id, name)->property("text").toString(); }
  // The event goes to the window at the item's position, so hit testing decides which item
  // receives it, just as with a real pointer.
  void rightClick(QQuickItem* item) {
    const QPoint at = view.toWindow(item).toPoint();
    QTest::mouseClick(&view.window(), Qt::RightButton, Qt::NoModifier, at);
  }

  ViewHarness view{{880, 700}};
  std::unique_ptr<CardRows> rows;
  CardCalls calls;
  QQuickItem* root = nullptr;
};

TEST_F(CandidateCardScene, ARenderedClipPreviewsFromItsStillAndOpensTheEditorFromItsText) {
  QVariantMap row = clipRow(rendered, 1);
  // 75.3 seconds is 60 + 15.3, which the hook label below writes as 1:15.3.
  row["hasColdOpen"] = true;
  row["coldOpenSeconds"] = 75.3;
  load({row});

  EXPECT_TRUE(in(rendered, "cardPlayButton")->isVisible());
  EXPECT_EQ(in(rendered, "cardStill")->property("helpText").toString(), QStringLiteral("Play preview"));
  // The two ends read 18 seconds apart while the duration reads 17s, so the duration is not worked
  // out from the two shown labels.
  EXPECT_EQ(text(rendered, "cardTimeRange"), QStringLiteral("01:15–01:33"));
  EXPECT_EQ(text(rendered, "cardDuration"), QStringLiteral("17s"));
  EXPECT_EQ(text(rendered, "cardHook"), QStringLiteral("· Hook 1:15.3"));
  EXPECT_FALSE(in(rendered, "cardEditedMark")->isVisible());
  EXPECT_FALSE(in(rendered, "cardBadge")->isVisible()) << "a rendered clip with its file and clean framing has no badge";

  view.click(in(rendered, "cardStillArea"));
  view.click(in(rendered, "cardBodyArea"));
  // Comparing the whole list checks the order too, and that neither click asked for anything more.
  EXPECT_EQ(calls.calls, (QStringList{"openPreview:" + rendered, "openEditor:" + rendered}));

  // The play mark takes no input: a click on it is the still's.
  calls.calls.clear();
  view.click(in(rendered, "cardPlayButton"));
  EXPECT_EQ(calls.calls, QStringList{"openPreview:" + rendered});

  // Right click: both items; each asks the view model.
  rightClick(in(rendered, "cardBody"));
  // The menu is reached through the card's QObject children and held as a plain QObject. Its
  // entries are looked up from the window's content item, since the open menu is shown over the
  // scene and not inside the card.
  QObject* menu = card(rendered)->findChild<QObject*>(QStringLiteral("cardContextMenu"));
  ASSERT_TRUE(view.waitFor([&] { return menu->property("opened").toBool(); }));
  QQuickItem* preview = findItem(view.window().contentItem(), "cardMenuPreview");
  QQuickItem* edit = findItem(view.window().contentItem(), "cardMenuEdit");
  ASSERT_TRUE(preview && edit);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(edit->property("text").toString(), QStringLiteral("Edit clip"));
  view.saveScreenshot("context-menu");
  calls.calls.clear();
  view.click(preview);
  EXPECT_EQ(calls.calls, QStringList{"openPreview:" + rendered});
}

// Both clips lack their file but differ in stage. The enhanced one has not been rendered and gets
// no badge, while the other keeps clipRow's stage and counts as reclaimed.
TEST_F(CandidateCardScene, AClipWithoutItsFileOpensTheEditorFromItsStillAndOffersNoPreview) {
  QVariantMap noFile = clipRow(unrendered, 1);
  noFile["renderAvailable"] = false;
  noFile["stage"] = "enhanced";
  QVariantMap reclaimed = clipRow(rendered, 2);
  reclaimed["renderAvailable"] = false;
  reclaimed["framingIssue"] = "letterboxed";
  load({noFile, reclaimed});

  EXPECT_FALSE(in(unrendered, "cardPlayButton")->isVisible());
  EXPECT_EQ(in(unrendered, "cardStill")->property("helpText").toString(), QStringLiteral("Open editor"));
  EXPECT_FALSE(in(unrendered, "cardBadge")->isVisible());
  view.click(in(unrendered, "cardStillArea"));
  EXPECT_EQ(calls.calls, QStringList{"openEditor:" + unrendered});

  rightClick(in(unrendered, "cardBody"));
  QObject* menu = card(unrendered)->findChild<QObject*>(QStringLiteral("cardContextMenu"));
  ASSERT_TRUE(view.waitFor([&] { return menu->property("opened").toBool(); }));
  QQuickItem* preview = nullptr;
  for (QQuickItem* candidate : view.window().contentItem()->findChildren<QQuickItem*>(QStringLiteral("cardMenuPreview"))) {
    // The result stays null unless an entry is both placed in the visual tree and visible, so a
    // hidden or unplaced Preview entry counts as not offered.
    if (candidate->parentItem() && candidate->isVisible()) preview = candidate;
  }
  EXPECT_EQ(preview, nullptr) << "Preview is offered only for a clip with its file";
  view.key(Qt::Key_Escape);

  // Rendered, file gone: the reclaimed badge wins over the framing issue.
  EXPECT_TRUE(in(rendered, "cardBadge")->isVisible());
  EXPECT_EQ(text(rendered, "cardBadgeText"), QStringLiteral("Reclaimed · Restyle to re-render"));
  EXPECT_EQ(accessibleName(in(rendered, "cardBadge")), QStringLiteral("Render reclaimed. Restyle to re-render."));
}

// A card is made only near the screen, so a card without its still asks for it when made.
TEST_F(CandidateCardScene, ACardWithoutItsStillAsksForItWhenMadeAndOneWithItDoesNot) {
  QVariantMap withStill = clipRow(rendered, 2);
  // The url alone marks this card as having its still; the test makes no such file.
  withStill["thumbnailUrl"] = QUrl::fromLocalFile("/tmp/still.jpg");
  load({clipRow(unrendered, 1), withStill});
  // Still requests are recorded apart from the other calls, so the next check can say that making
  // a card asks for nothing else.
  EXPECT_EQ(calls.stillsWanted, QStringList{unrendered});
  EXPECT_TRUE(calls.calls.isEmpty());
}

// The lower score is the better one: 5 reads Strong and lights three bars, 6 reads Fair and leaves
// the second bar unlit.
TEST_F(CandidateCardScene, TheMeterShowsTheTierAndIsOneElementForScreenReaders) {
  QVariantMap strong = clipRow(rendered, 1);
  strong["qualityScore"] = 5;
  strong["defectTexts"] = QStringList{"Ends before the payoff lands"};
  QVariantMap six = clipRow(degraded, 2);
  six["qualityScore"] = 6;
  QVariantMap none = clipRow(unrendered, 3);
  // An invalid QVariant means no score at all, which is not the same as a score of zero.
  none["qualityScore"] = QVariant();
  load({strong, six, none});
  enableAccessibility();

  QQuickItem* meter = in(rendered, "cardMeter");
  EXPECT_EQ(view.item(meter, "meterLabel")->property("text").toString(), QStringLiteral("Strong"));
  for (int bar = 0; bar < 3; ++bar) {
    QQuickItem* b = view.item(meter, QStringLiteral("meterBar%1").arg(bar));
    EXPECT_TRUE(colorNear(view.pixelAt(b, {1.5, 4.5}), DSColor::meterGreen.toQColor(), 12)) << "bar " << bar;
  }
  EXPECT_EQ(accessibleName(meter), QStringLiteral("Recommendation: Strong, 3 of 3"));
  EXPECT_EQ(meter->property("helpText").toString(),
            QStringLiteral("Recommendation: Strong · #2 of 9 · watch-outs: Ends before the payoff lands"));

  QQuickItem* fair = in(degraded, "cardMeter");
  EXPECT_EQ(view.item(fair, "meterLabel")->property("text").toString(), QStringLiteral("Fair"));
  EXPECT_TRUE(colorNear(view.pixelAt(view.item(fair, "meterBar0"), {1.5, 4.5}), DSColor::meterGreen.toQColor(), 12));
  const QColor unlit = view.pixelAt(view.item(fair, "meterBar1"), {1.5, 4.5});
  // The wide tolerance of 40 makes this strict: an unlit bar has to be clearly another colour, not
  // a slightly weaker green.
  EXPECT_FALSE(colorNear(unlit, DSColor::meterGreen.toQColor(), 40)) << describe(unlit);
  // The chip pads the content 7 and 2.5 around it.
  QQuickItem* content = view.item(fair, "meterLabel")->parentItem();
  // The padding counts on both sides: 2 × 7 = 14 across and 2 × 2.5 = 5 down.
  EXPECT_DOUBLE_EQ(fair->width(), content->width() + 14);
  EXPECT_DOUBLE_EQ(fair->height(), content->height() + 5);

  EXPECT_FALSE(in(unrendered, "cardMeter")->isVisible()) << "no score, no meter";
  view.saveScreenshot();
}

TEST_F(CandidateCardScene, SelectionControlShowsUnderThePointerOnASelectedClipAndOnEveryCardOnceAnyIsSelected) {
  load({clipRow(rendered, 1), clipRow(unrendered, 2)});
  // Moves the pointer off the cards first, since a pointer resting on one would already show its
  // control.
  view.hoverAway();
  view.grab();
  QQuickItem* control = in(rendered, "cardSelectionControl");
  EXPECT_EQ(control->opacity(), 0);
  // Opacity alone is not enough: Qt Quick still delivers clicks to an item at opacity 0, so the
  // hidden control has to be disabled as well.
  EXPECT_FALSE(control->isEnabled()) << "invisible and click-through";

  view.hover(in(rendered, "cardStillArea"));
  ASSERT_TRUE(view.waitFor([&] { return control->opacity() == 1; }));
  EXPECT_EQ(control->property("helpText").toString(), QStringLiteral("Select clip"));
  view.click(control);
  EXPECT_EQ(calls.calls, QStringList{"toggleSelection:" + rendered});

  // The view model reports the selection: every card shows its control, the selected one checked.
  rows->set(0, "selected", true);
  // The row's role and the count do different work. The second card's row is unchanged, so its
  // control can appear only because of the count.
  calls.setSelectedCount(1);
  // With the pointer gone, hovering can no longer be what shows the controls.
  view.hoverAway();
  view.grab();
  EXPECT_EQ(in(unrendered, "cardSelectionControl")->opacity(), 1);
  EXPECT_EQ(view.item(control, "cardSelectionSymbol")->property("name").toString(), QStringLiteral("checkmark.circle.fill"));
  EXPECT_EQ(control->property("helpText").toString(), QStringLiteral("Deselect clip"));
  enableAccessibility();
  EXPECT_EQ(accessibleName(control), QStringLiteral("Selected"));
  EXPECT_EQ(in(rendered, "cardBorder")->property("borderColor").value<QColor>(), DSColor::accent.toQColor());
  view.saveScreenshot("selected");
}

TEST_F(CandidateCardScene, ADegradedClipShowsOnlyItsBadgeAndAnAmberBorderUntilFocusedOrSelected) {
  QVariantMap row = clipRow(degraded, 1);
  row["stage"] = "degraded";
  // The framing issue is set as well, to show that the degraded badge wins over it.
  row["framingIssue"] = "multiPerson";
  load({row});
  EXPECT_EQ(text(degraded, "cardBadgeText"), QStringLiteral("Quality degraded"));
  const QColor amber = in(degraded, "cardBorder")->property("borderColor").value<QColor>();
  // Alpha 89 is about 35 % of 255 (0.35 × 255 = 89.25), and the tolerance of 2 absorbs such
  // rounding.
  EXPECT_TRUE(colorNear(amber, QColor(255, 214, 10, 89), 2)) << describe(amber);
  rows->set(0, "focused", true);
  EXPECT_EQ(in(degraded, "cardBorder")->property("borderColor").value<QColor>(), DSColor::accent.toQColor());
  // The colour has to change at once, while the width is given time to reach 1.5.
  EXPECT_TRUE(view.waitFor([&] { return in(degraded, "cardBorder")->property("borderWidth").toDouble() == 1.5; }));
}

TEST_F(CandidateCardScene, AChangedRoleRedrawsTheCardInPlace) {
  load({clipRow(rendered, 1)});
  QQuickItem* before = card(rendered);
  EXPECT_EQ(text(rendered, "cardTagline"), QStringLiteral("The one habit that changed everything"));
  rows->set(0, "shownTagline", QStringLiteral("A sharper hook"));
  rows->set(0, "edited", true);
  rows->set(0, "renderAvailable", false);
  // Comparing pointers proves that the delegate was updated. A rebuilt card would lose its hover
  // and animation state.
  EXPECT_EQ(card(rendered), before) << "the same card, not a new one";
  EXPECT_EQ(text(rendered, "cardTagline"), QStringLiteral("A sharper hook"));
  EXPECT_TRUE(in(rendered, "cardEditedMark")->isVisible());
  EXPECT_FALSE(in(rendered, "cardPlayButton")->isVisible());
  EXPECT_EQ(text(rendered, "cardBadgeText"), QStringLiteral("Reclaimed · Restyle to re-render"));

  // An empty tagline still keeps the two-line block's minimum height.
  rows->set(0, "shownTagline", QString());
  // Measured on the tagline's parent, because the minimum belongs to the block around the text.
  EXPECT_GE(in(rendered, "cardTagline")->parentItem()->height(), 34);
}

TEST_F(CandidateCardScene, HoverLiftsTheCardUnlessMotionIsReduced) {
  load({clipRow(rendered, 1)});
  QQuickItem* c = card(rendered);
  view.hover(in(rendered, "cardBodyArea"));
  // Waits for a threshold and not a final value, because the scale grows over several frames.
  ASSERT_TRUE(view.waitFor([&] { return c->scale() > 1.009; }));
  EXPECT_EQ(view.item(c, "cardPlayButton")->opacity(), 1);
  view.hoverAway();
  ASSERT_TRUE(view.waitFor([&] { return c->scale() == 1; }));
  EXPECT_DOUBLE_EQ(view.item(c, "cardPlayButton")->opacity(), 0.4);

  // The setting belongs to a shared instance, so it is put back at the end of the test. Only
  // EXPECT checks stand in between, and a failing one does not return early.
  DesignTokens::instance()->setReduceMotion(true);
  view.hover(in(rendered, "cardBodyArea"));
  // Gives an unwanted lift time to show itself. Checked at once, a scale of 1 would prove nothing.
  view.wait(250);
  EXPECT_EQ(c->scale(), 1);
  EXPECT_EQ(view.item(c, "cardPlayButton")->opacity(), 1) << "the play mark still brightens at once";
  DesignTokens::instance()->setReduceMotion(false);
}

}  // namespace
}  // namespace kelvara::testing
