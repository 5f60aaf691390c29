/*
 * Keeps one registry per QML engine and hands its services to view models once it is filled.
 * whenReady() finds the model's registry and either runs the callback at once or ties it to
 * ready(), which markReady() emits. The outcome is settled once: after markReady() or fail(),
 * whichever comes first, both do nothing.
 */
#include "app/Foundation/AppServices.h"

#include <QPointer>
#include <QQmlEngine>

namespace kelvara {

AppServices& AppServices::of(QQmlEngine& engine) {
  if (auto* existing = engine.findChild<AppServices*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
  return *new AppServices(&engine);
}

AppServices* AppServices::of(const QObject* object) {
  QQmlEngine* engine = object ? qmlEngine(object) : nullptr;
  return engine ? &of(*engine) : nullptr;
}

void AppServices::whenReady(QObject* model, std::function<void(const AppServices&)> use) {
  AppServices* services = of(model);
  if (!services || !services->error_.isEmpty()) return;
  if (services->ready_) {
    use(*services);
    return;
  }
  // Single-shot: the connection goes with the first call.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(services, &AppServices::ready, model, [services, connection, use = std::move(use)] {
    QObject::disconnect(*connection);
    use(*services);
  });
}

void AppServices::markReady() {
  if (ready_ || !error_.isEmpty()) return;
  // Set before the signal, so a whenReady() call made from a handler runs at once instead of
  // waiting for a second ready() that never comes.
  ready_ = true;
  Q_EMIT ready();
}

void AppServices::fail(const QString& reason) {
  if (ready_ || !error_.isEmpty()) return;
  error_ = reason;
  Q_EMIT failed();
}

}  // namespace kelvara
