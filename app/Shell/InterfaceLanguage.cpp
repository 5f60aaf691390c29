/*
 * Hands the language rules of app_language to QML as lists, codes and a change signal, keeping no
 * copy of the choice: it is read from the settings on every call. The settings object is held by
 * reference and must outlive this one.
 */
#include "app/Shell/InterfaceLanguage.h"

#include <QVariantMap>

namespace kelvara {

InterfaceLanguage::InterfaceLanguage(UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults ? *defaults : UserDefaults::standard()) {}

QVariantList InterfaceLanguage::languages() const {
  QVariantList list;
  for (AppLanguage language : app_language::allCases()) {
    list.append(QVariantMap{{QStringLiteral("code"), app_language::toRaw(language)},
                            {QStringLiteral("name"), app_language::displayName(language)}});
  }
  return list;
}

QString InterfaceLanguage::currentLanguage() const { return app_language::toRaw(app_language::currentLanguage(defaults_)); }

bool InterfaceLanguage::applyLanguage(const QString& code) {
  const auto language = app_language::fromRaw(code);
  if (!language) return false;
  const QString before = currentLanguage();
  app_language::applyLanguage(*language, defaults_);
  // Comparing the stored choice before and after means that applying the current language again
  // returns true without a signal.
  if (currentLanguage() != before) Q_EMIT currentLanguageChanged();
  return true;
}

bool InterfaceLanguage::relaunchApp() { return app_language::relaunchApp(); }

}  // namespace kelvara
