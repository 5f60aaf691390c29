#pragma once
// Puts the chosen interface language into effect at start-up: the default QLocale, a translator
// for the application's own texts (built in, ":/i18n/kelvara_<lang>.qm") and one for Qt's own
// (qtbase_<lang>.qm from Qt's translations folder). A language without a catalogue simply stays
// English. Call once in main, after the application object exists and before any text or QML
// is made. GUI thread; the translators live as long as this object.

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "app/Shell/AppLanguage.h"

namespace kelvara {

class InterfaceTranslation {
 public:
  InterfaceTranslation() = default;
  ~InterfaceTranslation();
  InterfaceTranslation(const InterfaceTranslation&) = delete;
  InterfaceTranslation& operator=(const InterfaceTranslation&) = delete;

  /// Installs the language; returns the locale now in effect.
  QLocale install(AppLanguage language);
  /// Whether a catalogue of the application's own texts was found for the language.
  bool hasOwnTexts() const { return ownLoaded_; }

 private:
  QTranslator own_;
  QTranslator qt_;
  bool ownLoaded_ = false;
  bool qtLoaded_ = false;
};

}  // namespace kelvara
