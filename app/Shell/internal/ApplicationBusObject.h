#pragma once
// The primary copy's org.freedesktop.Application object on the session bus. Its slots are the
// interface's methods; each checks that the caller runs as this user before acting. Main thread.

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace kelvara::detail {

class ApplicationBusObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  using QObject::QObject;

 public Q_SLOTS:
  void Activate(const QVariantMap& platformData);
  void Open(const QStringList& uris, const QVariantMap& platformData);
  void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

 Q_SIGNALS:
  void activated(const QVariantMap& platformData);
  void opened(const QStringList& uris);

 private:
  bool callerIsThisUser();
};

}  // namespace kelvara::detail
