#pragma once
// The interface-language choice as the settings page uses it from QML: the cases with their
// display names, the stored choice, storing a new one, and the relaunch that puts it into
// effect. The rules are AppLanguage's; this only carries them to QML, over the standard
// settings. GUI thread only.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/Shell/AppLanguage.h"

namespace kelvara {

class InterfaceLanguage : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  /// [{code, name}] in the picker's order; code "system" is Follow System.
  Q_PROPERTY(QVariantList languages READ languages CONSTANT)
  /// The stored choice's code.
  Q_PROPERTY(QString currentLanguage READ currentLanguage NOTIFY currentLanguageChanged)

 public:
  explicit InterfaceLanguage(UserDefaults* defaults = nullptr, QObject* parent = nullptr);

  QVariantList languages() const;
  QString currentLanguage() const;

  /// Stores the choice for the next launch; an unknown code is ignored (false).
  Q_INVOKABLE bool applyLanguage(const QString& code);
  /// Starts the relaunch and quits; false when the relaunch shell could not start.
  Q_INVOKABLE bool relaunchApp();

 Q_SIGNALS:
  void currentLanguageChanged();

 private:
  UserDefaults& defaults_;
};

}  // namespace kelvara
