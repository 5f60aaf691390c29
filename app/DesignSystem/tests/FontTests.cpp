// The application's faces are Debian's, loaded explicitly: pinned here.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include "app/DesignSystem/FontCatalog.h"
#include "app/DesignSystem/Typography.h"

namespace kelvara {
namespace {

// The family of the face that actually draws `text` in `font`.
QString drawingFamily(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
  return families.join(u'|');
}

TEST(FontCatalog, LoadsTheDebianFaces) {
  const auto report = FontCatalog::load(QLocale(QLocale::English));
  EXPECT_TRUE(report.missingFiles.isEmpty()) << report.missingFiles.join(", ").toStdString();
  EXPECT_TRUE(QFontDatabase::hasFamily("Inter"));
  EXPECT_TRUE(QFontDatabase::hasFamily("JetBrains Mono"));
}

TEST(FontCatalog, UiWeightsAreRealFacesNotSynthesised) {
  struct Case {
    QFont::Weight weight;
    const char* style;
  };
  const Case cases[] = {{QFont::Normal, "Regular"},
                        {QFont::Medium, "Medium"},
                        {QFont::DemiBold, "Semi Bold"},
                        {QFont::Bold, "Bold"},
                        {QFont::ExtraBold, "Extra Bold"}};
  for (const auto& c : cases) {
    const QFontInfo info(Typography::uiFont(13, c.weight));
    EXPECT_EQ(info.family(), "Inter") << c.style;
    EXPECT_EQ(info.styleName(), c.style);
  }
  const QFontInfo mono(Typography::monospacedFont(10.5, QFont::DemiBold));
  EXPECT_EQ(mono.family(), "JetBrains Mono");
  EXPECT_EQ(mono.styleName(), "SemiBold");
}

TEST(FontCatalog, DigitsOfTheMonospacedFaceKeepTheirWidth) {
  const QFontMetricsF m(Typography::monospacedFont(10, QFont::Normal));
  EXPECT_DOUBLE_EQ(m.horizontalAdvance("1111"), m.horizontalAdvance("8888"));
  const QFontMetricsF ui(Typography::uiFont(10, QFont::Normal));
  EXPECT_NE(ui.horizontalAdvance("1111"), ui.horizontalAdvance("WWWW"));
}

TEST(FontCatalog, CjkFacesFollowTheInterfaceLanguage) {
  // Han characters take the glyph forms of the interface language's face, so that face comes
  // first among the fallbacks. (Qt keeps one fallback order per primary family for the whole
  // process; the interface language changes only with a relaunch, so one order is all it needs.)
  struct Case {
    QLocale locale;
    const char* family;
  };
  const Case cases[] = {{QLocale(QLocale::English), "Noto Sans CJK SC"},
                        {QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China), "Noto Sans CJK SC"},
                        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), "Noto Sans CJK TC"},
                        {QLocale(QLocale::Japanese), "Noto Sans CJK JP"},
                        {QLocale(QLocale::Korean), "Noto Sans CJK KR"}};
  for (const auto& c : cases) {
    const QStringList families = FontCatalog::uiFamilies(c.locale);
    ASSERT_EQ(families.size(), 5);
    EXPECT_EQ(families[0], "Inter");
    EXPECT_EQ(families[1], c.family) << c.locale.name().toStdString();
    EXPECT_EQ(FontCatalog::monospacedFamilies(c.locale).mid(1), families.mid(1));
    for (const QString& f : families) EXPECT_TRUE(QFontDatabase::hasFamily(f)) << f.toStdString();
  }
  // This process runs in English: Latin in Inter, Han and Hangul in the simplified Chinese face
  // (every Noto CJK face covers all four scripts).
  EXPECT_EQ(drawingFamily(Typography::uiFont(13, QFont::Normal), "Kelvara"), "Inter");
  EXPECT_EQ(drawingFamily(Typography::uiFont(13, QFont::Normal), QString::fromUtf8("字幕")), "Noto Sans CJK SC");
  EXPECT_EQ(drawingFamily(Typography::uiFont(13, QFont::Normal), QString::fromUtf8("한국어")), "Noto Sans CJK SC");
}

}  // namespace
}  // namespace kelvara
