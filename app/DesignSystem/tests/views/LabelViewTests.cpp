// Status pills, eyebrows and section headings as drawn.

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/PillStatus.h"
#include "app/DesignSystem/tests/views/SceneFiles.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

TEST(LabelViews, EachPillShowsItsCapitalisedLabelInItsColours) {
  ViewHarness view({260, 260});
  ASSERT_NE(view.loadFile(scene("Pills.qml")), nullptr);
  for (PillStatus status : allCases<PillStatus>()) {
    const auto expected = StatusPillStyle::appearance(status);
    const QString name = QStringLiteral("pill_") + QString::fromLatin1(toRaw(status).data());
    SCOPED_TRACE(name.toStdString());
    QQuickItem* pill = view.item(name);
    ASSERT_TRUE(pill);
    QQuickItem* label = view.item(pill, "pillLabel");
    EXPECT_EQ(label->property("text").toString(), expected.label);
    EXPECT_EQ(pill->height(), 18);
    // 7 of padding, a 12-pt icon box, 5 apart, then the label.
    EXPECT_NEAR(pill->width(), 7 + 12 + 5 + label->width() + 7, 0.5);
    // The fill shows between the edge and the icon; the label is drawn in the foreground colour.
    const QColor fill = view.pixelAt(pill, {4, 9});
    EXPECT_TRUE(colorNear(fill, over(expected.fill.toQColor(), DSColor::bg1.toQColor()), 3)) << describe(fill);
    const QRectF labelArea(label->x(), 0, label->width(), 18);
    const QColor ink = view.closestIn(pill, labelArea, expected.foreground.toQColor());
    EXPECT_TRUE(colorNear(ink, expected.foreground.toQColor(), 8)) << describe(ink);
    // The border is a 1-pt line in the border colour inside the capsule's edge, over its fill.
    const QColor edge = view.pixelAt(pill, {pill->width() / 2, 0.5});
    const QColor filled = over(expected.fill.toQColor(), DSColor::bg1.toQColor());
    EXPECT_TRUE(colorNear(edge, over(expected.border.toQColor(), filled), 3)) << describe(edge);
  }
  EXPECT_FALSE(view.item("pill_unknown")->isVisible());
  view.saveCloseUp(view.item("pill_processing"), "processing", 8, 4);
}

TEST(LabelViews, ProcessingAndAnalyzingIconsTurnTheOthersStayStill) {
  ViewHarness view({260, 260});
  ASSERT_NE(view.loadFile(scene("Pills.qml")), nullptr);
  auto rotation = [&](const char* name) { return view.item(view.item(name), "pillIcon")->rotation(); };
  const double processing = rotation("pill_processing");
  const double analyzing = rotation("pill_analyzing");
  view.wait(150);
  EXPECT_NE(rotation("pill_processing"), processing);
  EXPECT_NE(rotation("pill_analyzing"), analyzing);
  for (const char* still : {"pill_ready", "pill_queued", "pill_failed", "pill_degraded"}) EXPECT_EQ(rotation(still), 0) << still;
}

TEST(LabelViews, EyebrowPillHasItsCapsuleThePlainOneHasNone) {
  ViewHarness view({420, 380});
  ASSERT_NE(view.loadFile(scene("Surfaces.qml")), nullptr);
  QQuickItem* pill = view.item("eyebrowPill");
  QQuickItem* plain = view.item("eyebrowPlain");
  QQuickItem* withIcon = view.item("eyebrowIcon");
  EXPECT_EQ(pill->height(), 20);
  EXPECT_NEAR(pill->width(), view.item(pill, "eyebrowText")->width() + 16, 0.5);
  EXPECT_TRUE(view.item(pill, "eyebrowPill")->isVisible());
  const QColor fill = view.pixelAt(pill, {4, 10});
  EXPECT_TRUE(colorNear(fill, over(DSColor::warning.withOpacity(0.14).toQColor(), DSColor::bg1.toQColor()), 3))
      << describe(fill);
  // Plain: no capsule, no padding, the text's own height.
  EXPECT_FALSE(view.item(plain, "eyebrowPill")->isVisible());
  EXPECT_NEAR(plain->width(), view.item(plain, "eyebrowText")->width(), 0.5);
  EXPECT_NEAR(plain->height(), view.item(plain, "eyebrowText")->height(), 0.5);
  EXPECT_EQ(view.pixelAt(plain, {1, 1}), DSColor::bg1.toQColor());
  // With an icon: the 9-pt symbol, 5 apart, before the same text.
  EXPECT_NEAR(withIcon->width(), plain->width() + 9 + 5, 0.5);
}

TEST(LabelViews, SectionHeadingIsDrawnInCapitalsFromTheTextGiven) {
  ViewHarness view({420, 380});
  ASSERT_NE(view.loadFile(scene("Surfaces.qml")), nullptr);
  QQuickItem* section = view.item("section");
  EXPECT_EQ(section->property("text").toString(), "Library");
  QFont font = section->property("font").value<QFont>();
  EXPECT_EQ(font.capitalization(), QFont::AllUppercase);
  EXPECT_NEAR(font.letterSpacing(), 0.7, 1.0 / 64);  // Qt keeps spacing in 1/64 pixels
  EXPECT_EQ(font.weight(), QFont::DemiBold);
  font.setCapitalization(QFont::MixedCase);
  EXPECT_NEAR(section->width(), QFontMetricsF(font).horizontalAdvance("LIBRARY"), 1.0);
}

}  // namespace
}  // namespace kelvara::testing
