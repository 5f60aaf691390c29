// What each control and label shows for each state.

#include <gtest/gtest.h>

#include "app/DesignSystem/ButtonBodies.h"
#include "app/DesignSystem/ButtonStyles.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/KelvaraWordmarkName.h"
#include "app/DesignSystem/LabelStyles.h"
#include "app/DesignSystem/PillStatus.h"

namespace kelvara {
namespace {

// Checks the plain values that decide how buttons, the toggle, status pills, labels and the
// wordmark look, without painting anything. Most tests call a static function that turns a state
// into an appearance and compare the result with a table. The accent button's body is the
// exception: it is an object with state, so its test calls setters in sequence and also watches
// what is readable while the change signal is being delivered.
TEST(AccentCTAButtonStyle, PressWinsOverHoverAndReduceMotionStopsTheLift) {
  struct Case {
    bool pressed, hovering, reduceMotion;
    double scale, shadowRadius;
    bool lifted;
  };
  // The rows cover all eight combinations of the three flags. The four pressed rows are identical,
  // so neither hovering nor reduced motion alters a press. Reduced motion only cancels the hover
  // effect: the hovering row then equals the resting one, with scale 1.0 and radius 10.
  const Case cases[] = {
      {false, false, false, 1.0, 10, false}, {false, true, false, 1.005, 13, true},
      {true, false, false, 0.97, 4, false},  {true, true, false, 0.97, 4, false},
      {false, false, true, 1.0, 10, false},  {false, true, true, 1.0, 10, false},
      {true, false, true, 0.97, 4, false},   {true, true, true, 0.97, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pressed " << c.pressed << " hovering " << c.hovering << " reduce " << c.reduceMotion);
    const auto a = AccentCTAButtonStyle::appearance(c.pressed, c.hovering, c.reduceMotion);
    EXPECT_EQ(a.scale, c.scale);
    EXPECT_EQ(a.shadowRadius, c.shadowRadius);
    EXPECT_EQ(a.lifted, c.lifted);
  }
}

TEST(AccentCTABody, AnimatesPressChangesWithThePressSpringAndHoverWithTheEase) {
  AccentCTABody body;
  // Starts from a body that is neither pressed nor reducing motion, which is why hovering alone
  // gives the lifted scale.
  body.setHovering(true);
  EXPECT_EQ(body.duration(), DSMotion::hover().durationMs());
  EXPECT_EQ(body.scale(), 1.005);
  // The motion is already the press spring when the new scale is announced.
  int durationSeenBySubscriber = 0;
  // Reads the duration inside the signal handler, because whoever animates the new scale picks up
  // the motion at that moment. If the signal came before the motion was switched, the press would
  // run with the hover timing.
  QObject::connect(&body, &AccentCTABody::appearanceChanged, [&] { durationSeenBySubscriber = body.duration(); });
  body.setPressed(true);
  EXPECT_EQ(durationSeenBySubscriber, DSMotion::press().durationMs());
  EXPECT_EQ(body.easing().type(), QEasingCurve::Custom);
  // The body is still pressed and hovered, so by the table above its scale stays 0.97. The signal
  // must be emitted all the same, and the motion must be back to the hover one by then.
  body.setReduceMotion(true);
  EXPECT_EQ(durationSeenBySubscriber, DSMotion::hover().durationMs());
}

TEST(SecondaryButtonStyle, BrightensUnderThePointerAndKeepsItsBorder) {
  struct Case {
    bool pressed, hovering;
    ColorToken fill;
    double scale;
  };
  // The two flags act independently: hovering alone picks the fill and pressing alone picks the
  // scale, so a pressed button under the pointer shows both.
  const Case cases[] = {{false, false, DSColor::bg3, 1.0},
                        {false, true, DSColor::bg4, 1.0},
                        {true, false, DSColor::bg3, 0.97},
                        {true, true, DSColor::bg4, 0.97}};
  for (const auto& c : cases) {
    const auto a = SecondaryButtonStyle::appearance(c.pressed, c.hovering);
    EXPECT_EQ(a.fill, c.fill);
    EXPECT_EQ(a.border, DSColor::white10);
    EXPECT_EQ(a.scale, c.scale);
  }
}

// The knob moves from 2 to 16, and the width check ties the right-hand margin to the knob's
// diameter, so changing the diameter or the width alone breaks it. When off, the glow is judged by
// its opacity only, since its hue cannot be seen.
TEST(DSToggleStyle, KnobKeepsTwoPointsOfMarginAtEitherEnd) {
  const auto off = DSToggleStyle::appearance(false);
  const auto on = DSToggleStyle::appearance(true);
  EXPECT_EQ(off.knobX, 2);
  EXPECT_EQ(on.knobX, 16);
  EXPECT_EQ(off.knobY, 2);
  EXPECT_EQ(on.knobX + DSToggleStyle::knobDiameter + 2, DSToggleStyle::width);
  EXPECT_EQ(on.track, DSColor::accent);
  EXPECT_EQ(off.track, DSColor::bg4);
  EXPECT_EQ(on.glow, DSColor::accentGlow);
  EXPECT_EQ(off.glow.opacity, 0);
}

TEST(PillStatus, RawValuesAreExactlyTheCaseNames) {
  const char* const names[] = {"ready", "processing", "analyzing", "queued", "failed", "degraded"};
  const auto cases = allCases<PillStatus>();
  // The loop below indexes six entries, so a different count has to stop the test first.
  ASSERT_EQ(cases.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(toRaw(cases[i]), names[i]);
    EXPECT_EQ(fromRaw<PillStatus>(names[i]), cases[i]);
  }
  // Matching is exact: other capitals, surrounding spaces and the empty string are all refused,
  // not corrected.
  for (const char* text : {"Ready", "", "done", "READY", " ready", "ready "}) {
    EXPECT_FALSE(fromRaw<PillStatus>(text)) << '"' << text << '"';
  }
}

TEST(StatusPillStyle, EachStatusHasItsLabelIconAndColours) {
  struct Case {
    PillStatus status;
    const char* label;
    const char* symbol;
    SymbolWeight weight;
    bool spins;
    ColorToken foreground, fill, border;
  };
  // Processing and analyzing share the one turning symbol, and failed and degraded share the
  // triangle, so colour and label tell them apart. Most borders are the foreground at 28 %;
  // processing uses the accent border and queued a neutral white.
  const Case cases[] = {
      {PillStatus::ready, "READY", "checkmark", SymbolWeight::bold, false, DSColor::success, DSColor::successSoft,
       DSColor::success.withOpacity(0.28)},
      {PillStatus::processing, "PROCESSING", "arrow.trianglehead.2.counterclockwise", SymbolWeight::semibold, true,
       DSColor::accent, DSColor::accentSoft, DSColor::accentBorder},
      {PillStatus::analyzing, "ANALYZING", "arrow.trianglehead.2.counterclockwise", SymbolWeight::semibold, true,
       DSColor::info, DSColor::infoSoft, DSColor::info.withOpacity(0.28)},
      {PillStatus::queued, "QUEUED", "clock", SymbolWeight::semibold, false, DSColor::textSecondary, DSColor::bg3,
       DSColor::white06},
      {PillStatus::failed, "FAILED", "exclamationmark.triangle", SymbolWeight::semibold, false, DSColor::danger,
       DSColor::dangerSoft, DSColor::danger.withOpacity(0.28)},
      {PillStatus::degraded, "DEGRADED", "exclamationmark.triangle", SymbolWeight::semibold, false, DSColor::warning,
       DSColor::warningSoft, DSColor::warning.withOpacity(0.28)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto a = StatusPillStyle::appearance(c.status);
    EXPECT_EQ(a.label, QString::fromLatin1(c.label));
    EXPECT_EQ(a.symbol, c.symbol);
    EXPECT_EQ(a.symbolWeight, c.weight);
    EXPECT_EQ(a.spins, c.spins);
    EXPECT_EQ(a.foreground, c.foreground);
    EXPECT_EQ(a.fill, c.fill);
    EXPECT_EQ(a.border, c.border);
  }
}

TEST(LabelStyles, EyebrowPillAndWellMeasures) {
  const auto pill = DSEyebrowStyle::appearance(true, DSColor::warning);
  EXPECT_EQ(pill.fontSize, 10);
  EXPECT_EQ(pill.fontWeight, QFont::Bold);
  EXPECT_EQ(pill.tracking, 0.8);
  EXPECT_EQ(pill.horizontalPadding, 8);
  EXPECT_EQ(pill.height, 20);
  EXPECT_EQ(pill.fill, DSColor::warning.withOpacity(0.14));
  // The border is half as strong again as the fill: 0.14 · 1.5 = 0.21.
  EXPECT_EQ(pill.border, DSColor::warning.withOpacity(0.21));
  const auto plain = DSEyebrowStyle::appearance(false, DSColor::warning);
  EXPECT_EQ(plain.fontSize, 11);
  EXPECT_EQ(plain.fontWeight, QFont::DemiBold);
  EXPECT_EQ(plain.tracking, 0.3);
  // Without the pill there is no padding, height or visible fill, and the text is larger but
  // lighter in weight.
  EXPECT_EQ(plain.horizontalPadding, 0);
  EXPECT_EQ(plain.height, 0);
  EXPECT_EQ(plain.fill.opacity, 0);

  struct WellCase {
    double radius, contentRadius;
  };
  // The content radius is the well's radius less 6, but at least 2: 20 gives 14 and 8.5 gives 2.5,
  // while 7 would give 1 and is raised to 2.
  for (const auto& c : {WellCase{0, 2}, WellCase{6, 2}, WellCase{7, 2}, WellCase{8.5, 2.5}, WellCase{20, 14}}) {
    EXPECT_EQ(InsetWellStyle::contentRadius(c.radius), c.contentRadius) << c.radius;
  }
}

// Each measure is a fixed share of the type size: 1.16 for the mark, 0.28 for the spacing and
// -0.02 for the tracking. The second size shows that they scale, with no constant part. Such
// factors have no exact binary form, hence the small tolerance.
TEST(KelvaraWordmarkGeometry, DerivesEveryMeasureFromTheTypeSize) {
  const auto g20 = KelvaraWordmarkGeometry::forFontSize(20);
  EXPECT_NEAR(g20.markSize, 23.2, 1e-12);
  EXPECT_NEAR(g20.spacing, 5.6, 1e-12);
  EXPECT_NEAR(g20.tracking, -0.4, 1e-12);
  const auto g10 = KelvaraWordmarkGeometry::forFontSize(10);
  EXPECT_NEAR(g10.markSize, 11.6, 1e-12);
  EXPECT_NEAR(g10.spacing, 2.8, 1e-12);
}

}  // namespace
}  // namespace kelvara
