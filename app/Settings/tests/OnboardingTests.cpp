// The onboarding's steps, texts and finish over a real settings file, the card's size, and its
// illustrations as pixels.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "app/DesignSystem/DSColor.h"
#include "app/Settings/OnboardingArtPainter.h"
#include "app/Settings/OnboardingModel.h"
#include "app/Shell/UserDefaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

TEST(Onboarding, TheFourStepsTheirLabelsAndTheWayBack) {
  struct Step {
    const char* heading;
    const char* forward;
    bool chevron;
    bool back;
    const char* progress;
    QStringList marks;
    int features;
  };
  // Row i is what the model shows after i calls to forward(). The marks follow from the step:
  // those before it are done, its own is current, the rest are ahead.
  const Step steps[] = {
      {"Long videos in. Shorts out.", "Get started", true, false, "Step 1 of 4", {"current", "ahead", "ahead", "ahead"}, 3},
      {"Analysis runs on a frontier LLM.", "Continue", true, true, "Step 2 of 4", {"done", "current", "ahead", "ahead"}, 0},
      {"Credits pay for the analysis.", "Continue", true, true, "Step 3 of 4", {"done", "done", "current", "ahead"}, 0},
      {"That’s it — let’s go.", "Start using Kelvara", false, true, "Step 4 of 4", {"done", "done", "done", "current"}, 3},
  };
  UserDefaults defaults(makeTempDir("onboarding") / "settings.json");
  OnboardingModel model;
  model.setUserDefaults(&defaults);
  model.back();  // nothing before the first step
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(model.currentStep(), i);
    EXPECT_EQ(model.heading().toStdString(), steps[i].heading);
    EXPECT_EQ(model.forwardLabel().toStdString(), steps[i].forward);
    EXPECT_EQ(model.forwardHasChevron(), steps[i].chevron);
    EXPECT_EQ(model.showsBack(), steps[i].back);
    EXPECT_EQ(model.progressText().toStdString(), steps[i].progress);
    EXPECT_EQ(model.marks(), steps[i].marks);
    EXPECT_EQ(model.features().size(), steps[i].features);
    EXPECT_FALSE(model.introduction().isEmpty());
    // Stops short on the last step, where another forward() would finish the onboarding and store
    // the key that must still be absent at the end of this test.
    if (i < 3) model.forward();
  }
  model.back();
  model.back();
  // Two steps back from index 3.
  EXPECT_EQ(model.currentStep(), 1);
  EXPECT_FALSE(defaults.contains(OnboardingModel::completeKey));
}

TEST(Onboarding, TheFreeCreditsNumberAppearsWhereverTheTextsPromiseIt) {
  OnboardingModel model;
  EXPECT_TRUE(model.freeCreditsBadge().contains(QStringLiteral("20 free credits")));
  // Three moves lead to the last step, whose introduction and second feature both mention the
  // credits.
  for (int i = 0; i < 3; ++i) model.forward();
  EXPECT_EQ(model.introduction(),
            QStringLiteral("Import a video to start. When you hit Analyze, you’ll sign in and your 20 free credits kick in."));
  const QVariantMap hitAnalyze = model.features().at(1).toMap();
  EXPECT_EQ(hitAnalyze.value("title").toString(), QStringLiteral("Hit Analyze"));
  EXPECT_TRUE(hitAnalyze.value("description").toString().contains(QStringLiteral("your 20 free credits")));
  // The callout's styled text keeps its two runs apart and escapes nothing it should not.
  const QString styled = model.calloutStyledText(QColor(238, 242, 246), QColor(155, 167, 180));
  // The first colour appears in hex: 238, 242, 246 is ee, f2, f6. The space before the closing tag
  // belongs to the bold run and parts it from the text after it.
  EXPECT_TRUE(styled.startsWith(QStringLiteral("<b><font color=\"#eef2f6\">Quality comes from the model. </font></b>")));
}

TEST(Onboarding, FinishingTellsTheOwnerStoresTheKeyOnceAndCannotBeUndone) {
  const auto file = makeTempDir("onboarding") / "settings.json";
  UserDefaults defaults(file);
  OnboardingModel model;
  model.setUserDefaults(&defaults);
  QSignalSpy completed(&model, &OnboardingModel::completed);
  // Starts as true, the value the test rejects, so it also fails if the handler never runs.
  bool storedWhenTold = true;
  // The handler runs inside forward(), while the signal is being sent, so it sees the settings
  // exactly as they stand when the owner is told.
  QObject::connect(&model, &OnboardingModel::completed, [&] { storedWhenTold = defaults.contains(OnboardingModel::completeKey); });
  for (int i = 0; i < 3; ++i) model.forward();
  EXPECT_EQ(completed.count(), 0);
  model.forward();
  EXPECT_EQ(completed.count(), 1);
  // The owner's flag is set first, the key right after.
  EXPECT_FALSE(storedWhenTold);
  EXPECT_TRUE(model.finished());
  EXPECT_EQ(model.currentStep(), 3);
  // Once finished, neither direction moves the step or sends the signal again.
  model.forward();
  model.back();
  EXPECT_EQ(completed.count(), 1);
  EXPECT_EQ(model.currentStep(), 3);
  // A second object over the same file shows that the key reached the disk and not just the first
  // object's memory.
  UserDefaults relaunched(file);
  EXPECT_EQ(relaunched.object(OnboardingModel::completeKey), QVariant(true));
  // A number 1 would also compare equal to true, so the type is checked separately.
  EXPECT_EQ(relaunched.object(OnboardingModel::completeKey).typeId(), QMetaType::Bool);
}

TEST(Onboarding, TheCardFitsTheWindowItIsDrawnIn) {
  struct Case {
    QSizeF window;
    QSizeF card;
  };
  // The card is at most 820 by 580. Its width is otherwise the window's, while its height is 92 %
  // of the window's: 800 gives 736, cut to 580; 600 gives 552; 500 gives 460. An empty window
  // gives an empty card, not a negative size.
  const Case cases[] = {
      {{1280, 800}, {820, 580}},
      {{700, 600}, {700, 552}},
      {{900, 500}, {820, 460}},
      {{0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const QSizeF card = OnboardingModel::cardSize(c.window);
    EXPECT_DOUBLE_EQ(card.width(), c.card.width());
    EXPECT_DOUBLE_EQ(card.height(), c.card.height());
  }
}

// Paints one illustration at its own size, one pixel per unit, so a position in the drawing is
// also a pixel position in the image. It starts fully transparent, which makes any pixel left
// undrawn recognisable by its alpha.
QImage draw(OnboardingArtPainter::Art art) {
  const QSizeF size = OnboardingArtPainter::size(art);
  QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  OnboardingArtPainter::paint(painter, art);
  // Ends painting before the image is handed back, as a painter must not still be active on an
  // image that is being returned.
  painter.end();
  return image;
}

TEST(OnboardingArt, EachIllustrationIsDrawnWhereItsGeometrySays) {
  using Art = OnboardingArtPainter::Art;
  const QColor accent = DSColor::accent.toQColor();
  struct Probe {
    Art art;
    QPointF at;
    QColor colour;
    const char* what;
  };
  // Each point is a fraction of the drawing's width and height plus a few pixels to get inside the
  // shape: the first is 0.10 × 200 + 10 = 30 across and 0.14 × 200 + 10 = 38 down. The coin's
  // alpha of 189 is above 70 % of 255, about 179, because the card beneath shows through and adds
  // its own.
  const Probe probes[] = {
      // A wide screen, the tall frame's caption-free screen middle, the info dot.
      {Art::longToShort, {0.10 * 200 + 10, 0.14 * 200 + 10}, QColor(42, 74, 122), "wide frame's screen"},
      {Art::longToShort, {0.10 * 200 + 2, 0.14 * 200 + 2}, QColor(28, 30, 38), "wide frame's border area"},
      {Art::longToShort, {0.08 * 200 + 3, 0.55 * 200 + 3}, DSColor::info.toQColor(), "info dot"},
      {Art::longToShort, {0.85 * 200 + 4, 0.22 * 200 + 4}, accent, "accent dot"},
      {Art::frontierLLM, {100 - 5, 90 - 5}, QColor(21, 21, 26), "chip fill off the cross"},
      {Art::frontierLLM, {100, 90 + 4}, accent, "the cross"},
      {Art::frontierLLM, {0.16 * 200 + 4, 0.2 * 180 + 4}, QColor(255, 214, 10), "yellow dot"},
      {Art::appAndCredits, {0.14 * 200 + 60, 0.16 * 180 + 30}, QColor(21, 21, 26), "window"},
      {Art::appAndCredits, {0.14 * 200 + 22 + 7, 0.56 * 180 + 0.15 * 180}, QColor(20, 184, 166, 189), "first coin (70 % accent over the soft card)"},
      {Art::letsGo, {0.45 * 200 + 10, 0.32 * 200 + 10}, accent, "porthole"},
      {Art::letsGo, {0.5 * 200, 0.45 * 200}, QColor(28, 30, 38), "body"},
      {Art::letsGo, {0.34 * 200, 0.6 * 200}, DSColor::accentDeep.toQColor(), "left fin"},
  };
  for (const Probe& p : probes) {
    const QImage image = draw(p.art);
    // Fractional points go to the nearest pixel: the coin's 127.8 down becomes 128.
    const QColor got = image.pixelColor(p.at.toPoint());
    // A small tolerance absorbs rounding when colours are blended and stored premultiplied.
    EXPECT_TRUE(colorNear(got, p.colour, 4)) << p.what << ": " << describe(got) << " want " << describe(p.colour);
  }
  // Transparent outside the drawings.
  EXPECT_EQ(draw(Art::frontierLLM).pixelColor(2, 2).alpha(), 0);
  // Both points lie near a corner but inside the image, so they read real pixels the drawing must
  // leave clear.
  EXPECT_EQ(draw(Art::letsGo).pixelColor(198, 198).alpha(), 0);
}

}  // namespace
}  // namespace kelvara::testing
