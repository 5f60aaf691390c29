// The gallery: every design-system component on one page, checked by probing its pixels, on
// both backends (the same probes must hold offscreen and on OpenGL).

#include <gtest/gtest.h>

#include <QUrl>

#include "app/DesignSystem/ButtonStyles.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/PillStatus.h"
#include "app/DesignSystem/tests/views/GalleryModel.h"
#include "app/DesignSystem/tests/views/SceneFiles.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

// Puts the whole gallery page in one window per test and probes it at points chosen inside the
// components, comparing with colours from the design tokens. `SetUp` writes the still image first,
// because its path is passed in when the scene loads, then moves the pointer away and waits, so
// probes start from the resting look. Clicks travel the other way: from the window through the
// toggles into `model`, which the toggle test reads back.
class Gallery : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto still = writeTwoToneStill("still.jpg", QSize(640, 360), QColor(200, 60, 40), QColor(40, 90, 200));
    ASSERT_NE(view.loadFile(scene("Gallery.qml"),
                            {{"model", QVariant::fromValue(static_cast<QObject*>(&model))},
                             {"stillPath", QUrl::fromLocalFile(QString::fromStdString(still.string()))}}),
              nullptr);
    view.hoverAway();
    view.wait(400);
  }

  // Outlives `view`, which is destroyed first, so the scene's pointer to the model stays valid
  // while the window closes.
  GalleryModel model;
  ViewHarness view{{1180, 980}};
};

TEST_F(Gallery, ShowsEveryComponent) {
  view.saveScreenshot();
  view.saveCloseUp(view.item("galleryWordmark"), "wordmark", 4);
  view.saveCloseUp(view.item("galleryMark64"), "mark", 4);
  view.saveCloseUp(view.item("galleryAccent"), "accent", 4, 24);
  view.saveCloseUp(view.item("galleryToggleOn"), "toggle", 8, 10);
  view.saveCloseUp(view.item("galleryPill_processing"), "pill", 8, 4);
  view.saveCloseUp(view.item("galleryPill_degraded"), "pill2", 8, 4);
  view.saveCloseUp(view.item("galleryVerticalTitle"), "vertical", 3, 30);
  for (const char* name : {"galleryWordmark", "galleryMark64", "galleryMark32", "galleryAccent", "gallerySecondary",
                           "galleryToggleOff", "galleryToggleOn", "galleryEyebrow", "galleryEyebrowPill", "galleryCard",
                           "galleryCardShadow", "galleryWell", "galleryMaterial", "galleryThumbWide", "galleryThumbStill",
                           "galleryThumbRow", "galleryThumbCard", "galleryVerticalTitle", "galleryVerticalTranslucent",
                           "galleryVerticalBare"}) {
    QQuickItem* item = view.item(name);
    ASSERT_TRUE(item) << name;
    // Existing is not enough: an item collapsed to zero width or height would pass the null check
    // yet have no area to show.
    EXPECT_TRUE(item->isVisible() && item->width() > 0 && item->height() > 0) << name;
  }
}

TEST_F(Gallery, PillTextIsDrawnInEachStatusForeground) {
  for (PillStatus status : allCases<PillStatus>()) {
    const auto expected = StatusPillStyle::appearance(status);
    const QString name = QStringLiteral("galleryPill_") + QString::fromLatin1(toRaw(status).data());
    SCOPED_TRACE(name.toStdString());
    QQuickItem* pill = view.item(name);
    ASSERT_TRUE(pill);
    QQuickItem* label = view.item(pill, "pillLabel");
    // Glyph edges blend with the fill, so no fixed point is sure to hold pure ink; the nearest
    // match is taken instead. The search keeps to the label's columns, so pixels beside the text
    // cannot stand in for it.
    const QColor ink = view.closestIn(pill, QRectF(label->x(), 0, label->width(), pill->height()),
                                      expected.foreground.toQColor());
    EXPECT_TRUE(colorNear(ink, expected.foreground.toQColor(), 8)) << describe(ink);
    const QColor fill = view.pixelAt(pill, {4, pill->height() / 2});
    // Composited over the page's bg1, since a translucent fill lets it show through.
    EXPECT_TRUE(colorNear(fill, over(expected.fill.toQColor(), DSColor::bg1.toQColor()), 3)) << describe(fill);
  }
}

TEST_F(Gallery, CardGradientEndsAreBg2AtTheTopAndBg1AtTheBottom) {
  for (const char* name : {"galleryCard", "galleryCardShadow"}) {
    SCOPED_TRACE(name);
    QQuickItem* card = view.item(name);
    // Away from the texts, just inside the lit top edge and above the bottom edge.
    const QColor top = view.pixelAt(card, {card->width() - 20, 1.5});
    const QColor bottom = view.pixelAt(card, {card->width() - 20, card->height() - 1.5});
    EXPECT_TRUE(colorNear(top, DSColor::bg2.toQColor(), 2)) << describe(top);
    EXPECT_TRUE(colorNear(bottom, DSColor::bg1.toQColor(), 2)) << describe(bottom);
  }
}

TEST_F(Gallery, ToggleKnobsSitAtTheirEndsAndMoveWhenClicked) {
  QQuickItem* off = view.item("galleryToggleOff");
  QQuickItem* on = view.item("galleryToggleOn");
  // Looks the knob up and reads its position at each call, so the waits below see it move.
  const auto knobX = [&](QQuickItem* toggle) { return view.item(toggle, "toggleKnob")->x(); };
  EXPECT_EQ(knobX(off), DSToggleStyle::appearance(false).knobX);
  EXPECT_EQ(knobX(on), DSToggleStyle::appearance(true).knobX);
  // The white knob where the Boolean puts it, the track's colour at the other end.
  EXPECT_TRUE(colorNear(view.pixelAt(off, {2 + 7, 9}), Qt::white, 2));
  EXPECT_TRUE(colorNear(view.pixelAt(off, {26, 9}), DSColor::bg4.toQColor(), 2));
  EXPECT_TRUE(colorNear(view.pixelAt(on, {16 + 7, 9}), Qt::white, 2));
  EXPECT_TRUE(colorNear(view.pixelAt(on, {5, 9}), DSColor::accent.toQColor(), 2));

  view.click(off);
  // The model is checked straight after the click, while the knob and the track colour get time to
  // arrive.
  EXPECT_TRUE(model.captions());
  EXPECT_TRUE(view.waitFor([&] { return knobX(off) == DSToggleStyle::appearance(true).knobX; }));
  EXPECT_TRUE(view.waitFor([&] { return colorNear(view.pixelAt(off, {5, 9}), DSColor::accent.toQColor(), 2); }));
  view.click(on);
  EXPECT_FALSE(model.hookTeaser());
  EXPECT_TRUE(view.waitFor([&] { return knobX(on) == DSToggleStyle::appearance(false).knobX; }));
  // One write per click. The setters ignore unchanged values, so a higher count would mean a
  // toggle flipped its value more than once.
  EXPECT_EQ(model.writes, 2);
  view.saveScreenshot("clicked");
}

TEST_F(Gallery, AccentGlowIsVisibleAroundTheButtonAndTheOnToggle) {
  const QColor bg1 = DSColor::bg1.toQColor();
  // Accent glow: teal light below the button that fades out within its reach.
  QQuickItem* accent = view.item("galleryAccent");
  const QColor below = view.pixelAt(accent, {accent->width() / 2, accent->height() + 3});
  EXPECT_GT(below.green(), bg1.green() + 8) << describe(below);
  // Green minus red tells teal from plain brightening: neutral light raises both channels alike
  // and leaves the difference near bg1's own.
  EXPECT_GT(below.green() - below.red(), bg1.green() - bg1.red() + 8) << describe(below);
  EXPECT_TRUE(colorNear(view.pixelAt(accent, {accent->width() / 2, accent->height() + 40}), bg1, 1));
  // The on toggle glows above its track; the off one casts nothing there.
  QQuickItem* on = view.item("galleryToggleOn");
  QQuickItem* off = view.item("galleryToggleOff");
  // y = -2 lies above the item's top edge, so only light cast outside the track can change this
  // pixel.
  const QColor haloOn = view.pixelAt(on, {16, -2});
  EXPECT_GT(haloOn.green(), bg1.green() + 4) << describe(haloOn);
  EXPECT_TRUE(colorNear(view.pixelAt(off, {16, -2}), bg1, 1)) << describe(view.pixelAt(off, {16, -2}));
  view.saveCloseUp(accent, "glow", 4, 24);
}

}  // namespace
}  // namespace kelvara::testing
