/*
 * Turns a posted notification into a shown window. The window is built from the component only
 * while window_ is null, then shown, raised and activated. Since window_ is a QPointer, a window
 * destroyed elsewhere is built afresh on the next request.
 */
#include "app/Shell/AboutWindowOpener.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QScreen>

#include "SharedModels/KelvaraLog.h"

namespace kelvara {

AboutWindowOpener::AboutWindowOpener(QObject* parent) : QObject(parent) {
  connect(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted, this,
          [this](const QString& name, const QVariant&, const QVariantMap&) {
            if (name == app_notification::showAbout) open();
          });
}

AboutWindowOpener::~AboutWindowOpener() { delete window_.data(); }

void AboutWindowOpener::setWindow(QQmlComponent* component) {
  if (component == component_) return;
  component_ = component;
  Q_EMIT windowChanged();
}

void AboutWindowOpener::open() {
  if (!window_) {
    if (!component_) return;
    // Bindings inside the component resolve names in the context where it was declared.
    QObject* made = component_->create(component_->creationContext());
    window_ = qobject_cast<QQuickWindow*>(made);
    if (!window_) {
      KelvaraLog::app().error("The About window could not be made: %{public}s", component_->errorString().toStdString());
      // window_ stays null here, so a later request tries again.
      delete made;
      return;
    }
    window_->setObjectName(QString::fromLatin1(identifier));
    const QSize size = window_->size();
    window_->setMinimumSize(size);
    window_->setMaximumSize(size);
    QScreen* screen = QGuiApplication::primaryScreen();
    // A 400x300 window gets its corner 200 left of and 150 above the centre.
    if (screen) window_->setPosition(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    Q_EMIT aboutWindowChanged();
  }
  window_->show();
  window_->raise();
  window_->requestActivate();
}

}  // namespace kelvara
