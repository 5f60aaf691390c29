// Every symbol the settings panel, the General tab, About and onboarding name is in the design
// system's icon table and draws inside its square.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/DesignSystem/SymbolPainter.h"
#include "app/Settings/OnboardingModel.h"
#include "app/Settings/SettingsPanelModel.h"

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
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Drawn in the middle of a larger canvas: nothing may land outside its square.
    SymbolPainter::paint(painter, name.toStdString(), QRectF(10, 10, 20, 20), Qt::white, SymbolWeight::semibold);
    painter.end();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (qAlpha(image.pixel(x, y)) < 40) continue;
        (x >= 8 && x < 32 && y >= 8 && y < 32 ? inside : outside) += 1;
      }
    }
    EXPECT_GT(inside, 12);
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace
}  // namespace kelvara::testing
