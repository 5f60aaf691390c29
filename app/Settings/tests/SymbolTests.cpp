// Every symbol the settings panel, the General tab, About and onboarding name is in the design
// system's icon table and draws inside its square.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/DesignSystem/SymbolPainter.h"
#include "app/Settings/OnboardingModel.h"
#include "app/Settings/SettingsPanelModel.h"
#include "tests/support/qt/SymbolInk.h"

namespace kelvara::testing {
namespace {

TEST(SettingsSymbols, EveryNameTheScreensUseDrawsSomething) {
  QStringList names = {"xmark", "chevron.up.chevron.down", "chevron.left", "chevron.right", "sparkles", "creditcard",
                       "checkmark"};
  SettingsPanelModel panel;
  for (const QVariant& tab : panel.tabs()) names << tab.toMap().value("symbol").toString();
  OnboardingModel onboarding;
  for (const QVariant& row : onboarding.modelRows()) names << row.toMap().value("icon").toString();
  for (int step = 0; step < OnboardingModel::stepCount; ++step) {
    for (const QVariant& feature : onboarding.features()) names << feature.toMap().value("icon").toString();
    onboarding.forward();
  }
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(SymbolPainter::has(name.toStdString()));
    // Drawn in the middle of a larger canvas: nothing may land outside its square.
    const SymbolInk ink = symbolInk(name.toStdString(), SymbolWeight::semibold);
    EXPECT_GT(ink.inside, 12);
    EXPECT_EQ(ink.outside, 0);
  }
}

}  // namespace
}  // namespace kelvara::testing
