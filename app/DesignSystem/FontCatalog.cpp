/*
 * Registers the font files once per process and builds the ordered family lists that decide which
 * face draws a character. load() applies the UI list as the application font on every call, so a
 * later call with another locale reorders the fallbacks without reading the files again.
 */
#include "app/DesignSystem/FontCatalog.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

#include <mutex>

#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

// Debian's install locations; the packages are listed in scripts/debian-packages.txt.
const char* const fontFiles[] = {
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
    "/usr/share/fonts/opentype/inter/Inter-Medium.otf",
    "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
    "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    "/usr/share/fonts/opentype/inter/Inter-ExtraBold.otf",
    "/usr/share/fonts/opentype/inter/Inter-Black.otf",
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf",
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-SemiBold.ttf",
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Black.ttc",
};

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("DesignSystem");
  return logger;
}

// Han characters share code points across these languages, so the first family listed decides the
// glyph shape. The other three still follow, to cover characters the first lacks. Chinese is split
// by script, not country; languages outside the three start with simplified Chinese.
QStringList cjkFamilies(const QLocale& locale) {
  const QString sc = QStringLiteral("Noto Sans CJK SC");
  const QString tc = QStringLiteral("Noto Sans CJK TC");
  const QString jp = QStringLiteral("Noto Sans CJK JP");
  const QString kr = QStringLiteral("Noto Sans CJK KR");
  switch (locale.language()) {
    case QLocale::Japanese:
      return {jp, sc, tc, kr};
    case QLocale::Korean:
      return {kr, sc, tc, jp};
    case QLocale::Chinese:
      if (locale.script() == QLocale::TraditionalChineseScript) return {tc, sc, jp, kr};
      return {sc, tc, jp, kr};
    default:
      return {sc, tc, jp, kr};
  }
}

}  // namespace

QStringList FontCatalog::uiFamilies(const QLocale& interfaceLocale) {
  return QStringList{uiFamily} + cjkFamilies(interfaceLocale);
}

QStringList FontCatalog::monospacedFamilies(const QLocale& interfaceLocale) {
  return QStringList{monospacedFamily} + cjkFamilies(interfaceLocale);
}

FontCatalog::LoadReport FontCatalog::load(const QLocale& interfaceLocale) {
  static std::once_flag once;
  static LoadReport report;
  // The report is filled only here, so later calls return the first call's result, even if files
  // have been installed since.
  std::call_once(once, [] {
    for (const char* file : fontFiles) {
      const QString path = QString::fromUtf8(file);
      // addApplicationFont() returns -1 on failure, so an absent file and an unusable one both end
      // up in missingFiles, and the loop goes on.
      if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
        report.loadedFiles << path;
      } else {
        report.missingFiles << path;
        log().error("Font file missing or unreadable: %{public}s", path.toStdString());
      }
    }
  });
  QFont base(uiFamily);
  // Replaces the single family given to the constructor with the whole fallback list.
  base.setFamilies(uiFamilies(interfaceLocale));
  base.setPixelSize(13);
  QGuiApplication::setFont(base);
  return report;
}

}  // namespace kelvara
