#pragma once
// The application's type faces, installed from Debian and loaded explicitly at start-up:
//
//   UI family          "Inter" (fonts-inter: real Regular … Black weights)
//   monospaced digits  "JetBrains Mono" (fonts-jetbrains-mono; Qt 6.4 has no tabular-figure switch)
//   CJK coverage       "Noto Sans CJK SC/TC/JP/KR" (fonts-noto-cjk), ordered for the interface language
//
// `load()` registers the font files with the application's font database and must run on the
// GUI thread after the QGuiApplication exists and before any QML loads. It never fails: a face
// that is missing is logged and the desktop default is used in its place (text still shows).
// Sizes in this design system are logical pixels (the design's points), see Typography.h.

#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kelvara {

class FontCatalog {
 public:
  static inline const QString uiFamily = QStringLiteral("Inter");
  static inline const QString monospacedFamily = QStringLiteral("JetBrains Mono");

  struct LoadReport {
    QStringList loadedFiles;
    QStringList missingFiles;
  };

  /// Registers the faces (idempotent) and sets the application's default font to the UI family
  /// with the CJK fallbacks for `interfaceLocale`.
  static LoadReport load(const QLocale& interfaceLocale = QLocale());

  /// The UI family followed by the CJK faces, the one matching the interface language first
  /// (Japanese, Korean, traditional or simplified Chinese), so mixed text picks the right glyph forms.
  static QStringList uiFamilies(const QLocale& interfaceLocale = QLocale());
  static QStringList monospacedFamilies(const QLocale& interfaceLocale = QLocale());
};

}  // namespace kelvara
