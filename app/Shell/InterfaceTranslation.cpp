/*
 * Loads the two catalogues for the chosen locale and installs those that were found. The two flags
 * record which translators went in, so the destructor takes out just those.
 */
#include "app/Shell/InterfaceTranslation.h"

#include <QLibraryInfo>

namespace kelvara {

InterfaceTranslation::~InterfaceTranslation() {
  if (ownLoaded_) QCoreApplication::removeTranslator(&own_);
  if (qtLoaded_) QCoreApplication::removeTranslator(&qt_);
}

QLocale InterfaceTranslation::install(AppLanguage language) {
  const QLocale locale = app_language::locale(language);
  // Set before the English return below, so that default number and date formatting follows the
  // choice even when no catalogue is needed.
  QLocale::setDefault(locale);
  // English is the texts' own language: a system locale of English needs no catalogue.
  if (locale.language() == QLocale::English || locale.language() == QLocale::C) return locale;
  ownLoaded_ = own_.load(locale, QStringLiteral("kelvara"), QStringLiteral("_"), QStringLiteral(":/i18n"));
  if (ownLoaded_) QCoreApplication::installTranslator(&own_);
  qtLoaded_ = qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (qtLoaded_) QCoreApplication::installTranslator(&qt_);
  return locale;
}

}  // namespace kelvara
