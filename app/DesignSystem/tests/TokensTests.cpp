// The colour, gradient, shadow and font tokens against their published values.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>

#include <cmath>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/DesignTokens.h"
#include "app/DesignSystem/ShadowToken.h"
#include "app/DesignSystem/Typography.h"

namespace kelvara {
namespace {

// Pins the design tokens to literal numbers, so that a change to a colour, gradient, shadow or
// font has to be made here as well. One colour table serves two tests: the first compares the C++
// tokens and their QColor form, the second looks up the same names on the DesignTokens singleton
// that QML reads. The remaining tests check relations between tokens, points on the accent
// gradient, and the font that Qt really picks for a type token.
struct ColorCase {
  // Serves as the trace label and also as the property name on the singleton, so it must match
  // that property's spelling exactly.
  const char* name;
  ColorToken token;
  int r, g, b;
  double alpha;
};

// Colour components run from 0 to 255 and opacity from 0 to 1. A new token needs a row here to be
// covered by both the C++ and the QML check.
const ColorCase colorCases[] = {
    {"bg0", DSColor::bg0, 10, 14, 19, 1},
    {"bg1", DSColor::bg1, 18, 24, 33, 1},
    {"bg2", DSColor::bg2, 26, 35, 48, 1},
    {"bg3", DSColor::bg3, 35, 44, 56, 1},
    {"bg4", DSColor::bg4, 44, 54, 69, 1},
    {"white04", DSColor::white04, 255, 255, 255, 0.04},
    {"white06", DSColor::white06, 255, 255, 255, 0.06},
    {"white10", DSColor::white10, 255, 255, 255, 0.10},
    {"white16", DSColor::white16, 255, 255, 255, 0.16},
    {"white22", DSColor::white22, 255, 255, 255, 0.22},
    {"white28", DSColor::white28, 255, 255, 255, 0.28},
    {"textPrimary", DSColor::textPrimary, 238, 242, 246, 1},
    {"textSecondary", DSColor::textSecondary, 155, 167, 180, 1},
    {"textTertiary", DSColor::textTertiary, 102, 112, 124, 1},
    {"accent", DSColor::accent, 20, 184, 166, 1},
    {"accentSoft", DSColor::accentSoft, 20, 184, 166, 0.14},
    {"accentLine", DSColor::accentLine, 20, 184, 166, 0.35},
    {"accentGlow", DSColor::accentGlow, 20, 184, 166, 0.35},
    {"accentBorder", DSColor::accentBorder, 20, 184, 166, 0.42},
    {"accentDeep", DSColor::accentDeep, 13, 148, 136, 1},
    {"onAccent", DSColor::onAccent, 4, 52, 44, 1},
    {"success", DSColor::success, 52, 211, 153, 1},
    {"successSoft", DSColor::successSoft, 52, 211, 153, 0.14},
    {"warning", DSColor::warning, 245, 158, 11, 1},
    {"warningSoft", DSColor::warningSoft, 245, 158, 11, 0.14},
    {"danger", DSColor::danger, 248, 113, 113, 1},
    {"dangerSoft", DSColor::dangerSoft, 248, 113, 113, 0.14},
    {"info", DSColor::info, 100, 210, 255, 1},
    {"infoSoft", DSColor::infoSoft, 100, 210, 255, 0.14},
    {"meterGreen", DSColor::meterGreen, 34, 197, 94, 1},
};

TEST(DSColorTokens, EveryTokenHasItsComponentsAndOpacity) {
  for (const auto& c : colorCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.token.red, c.r);
    EXPECT_EQ(c.token.green, c.g);
    EXPECT_EQ(c.token.blue, c.b);
    EXPECT_DOUBLE_EQ(c.token.opacity, c.alpha);
    // Painted and handed to QML, each stored component × 255 is the listed integer again.
    const QColor q = c.token.toQColor();
    EXPECT_EQ(std::lround(q.redF() * 255), c.r);
    EXPECT_EQ(std::lround(q.greenF() * 255), c.g);
    EXPECT_EQ(std::lround(q.blueF() * 255), c.b);
    // QColor keeps alpha in 16 bits, so a decimal opacity comes back slightly off: 0.14 · 65535 =
    // 9174.9 is stored as 9175. The tolerance is one such step.
    EXPECT_NEAR(q.alphaF(), c.alpha, 1.0 / 65535);
  }
}

TEST(DSColorTokens, QmlSingletonPublishesTheSameColours) {
  DesignTokens* ds = DesignTokens::instance();
  for (const auto& c : colorCases) {
    SCOPED_TRACE(c.name);
    // A name the singleton does not have gives an invalid variant and so an invalid colour, which
    // equals no token; a missing property therefore fails here too.
    const QColor viaQml = ds->property(c.name).value<QColor>();
    EXPECT_EQ(viaQml, c.token.toQColor());
  }
}

TEST(DSColorTokens, SoftTintsKeepTheHueOfTheirBase) {
  const std::pair<ColorToken, ColorToken> pairs[] = {{DSColor::accent, DSColor::accentSoft},
                                                     {DSColor::success, DSColor::successSoft},
                                                     {DSColor::warning, DSColor::warningSoft},
                                                     {DSColor::danger, DSColor::dangerSoft},
                                                     {DSColor::info, DSColor::infoSoft}};
  for (const auto& [base, soft] : pairs) {
    // Opacity plays no part in the hue, so a soft tint made from other components than its base
    // shows up here.
    EXPECT_EQ(soft.toQColor().hsvHue(), base.toQColor().hsvHue());
    EXPECT_DOUBLE_EQ(soft.opacity, 0.14);
  }
  // These are two names for one value, so changing either of them alone fails this line.
  EXPECT_EQ(DSColor::accentLine, DSColor::accentGlow);
}

TEST(DSColorTokens, AccentGradientRunsFromAccentToDeepCorner) {
  const QRectF shape(10, 20, 200, 40);
  const auto& g = DSColor::accentGradient();
  // Compared as 8-bit colours, so tiny rounding differences in the interpolation do not matter at
  // the ends.
  EXPECT_EQ(g.colorAt(shape, shape.topLeft()).rgba(), DSColor::accent.toQColor().rgba());
  EXPECT_EQ(g.colorAt(shape, shape.bottomRight()).rgba(), DSColor::accentDeep.toQColor().rgba());
  // Halfway along the diagonal: the mean of the two ends.
  const QColor mid = g.colorAt(shape, shape.center());
  // The mean of 20 and 13 is 16.5, which an 8-bit colour could only hold as 16 or 17; 0.6 allows
  // for that half step.
  EXPECT_NEAR(mid.redF() * 255, (20 + 13) / 2.0, 0.6);
  EXPECT_NEAR(mid.greenF() * 255, (184 + 148) / 2.0, 0.6);
  // The top-right corner projects onto the diagonal's middle in a square, not in a wide shape.
  const QRectF square(0, 0, 100, 100);
  // Projected onto the square's diagonal, the corner lies at 100² / (100² + 100²) = 0.5. In the
  // 200 by 40 shape above it would lie at 200² / (200² + 40²), about 0.96, close to the deep end.
  EXPECT_EQ(g.colorAt(square, square.topRight()).rgba(), g.colorAt(square, square.center()).rgba());
}

TEST(ShadowTokens, HaveTheirColourRadiusAndOffset) {
  struct Case {
    const char* name;
    // A reference, so the checks read the shared token itself and not a copy of it.
    const ShadowToken& token;
    double alpha, radius, x, y;
  };
  const Case cases[] = {{"small", ShadowToken::small, 0.25, 3, 0, 1},
                        {"medium", ShadowToken::medium, 0.35, 10, 0, 4},
                        {"large", ShadowToken::large, 0.45, 22, 0, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.token.color(), ColorToken::black(c.alpha));
    EXPECT_EQ(c.token.radius(), c.radius);
    EXPECT_EQ(c.token.x, c.x);
    EXPECT_EQ(c.token.y, c.y);
  }
  // Works on a copy: moving it must leave its own radius at 10 and the shared medium token's
  // offset at 4, which the last line confirms.
  ShadowToken moved = ShadowToken::medium;
  moved.y = 9;  // the offset may change; the rest is fixed
  EXPECT_EQ(moved.radius(), 10);
  EXPECT_EQ(ShadowToken::medium.y, 4);
}

TEST(TypographyTokens, HaveTheirSizeAndWeightInTheUiFamily) {
  struct Case {
    const char* name;
    FontToken token;
    double size;
    QFont::Weight weight;
  };
  // The card title's 13.5 is the one fractional size, and so the one that exercises the rounding
  // checked below: the token keeps 13.5 while the loaded font measures 14 pixels.
  const Case cases[] = {{"display", Typography::display, 28, QFont::Bold},
                        {"title", Typography::title, 24, QFont::Bold},
                        {"cardTitle", Typography::cardTitle, 13.5, QFont::DemiBold}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.token.size, c.size);
    EXPECT_EQ(c.token.weight, c.weight);
    const QFont f = c.token.font();
    // QFontInfo reports the font actually in use, not the one asked for, so this fails when Inter
    // is not available and Qt substitutes another family.
    EXPECT_EQ(QFontInfo(f).family(), "Inter");
    // Qt sizes fonts in whole pixels: a fractional size rounds half away from zero.
    EXPECT_EQ(QRawFont::fromFont(f).pixelSize(), std::lround(c.size));
    EXPECT_EQ(f.weight(), c.weight);
  }
}

}  // namespace
}  // namespace kelvara
