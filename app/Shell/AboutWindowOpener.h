#pragma once
// Opens the About window on "showAbout": one window, made from `window` (a Component whose root
// is a Window) the first time and raised on every later request, so there is never more than
// one. The window opens centred on the screen of the main window.
//
// GUI thread only. The window is owned by this object.

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include "app/Foundation/AppNotifications.h"

namespace kelvara {

class AboutWindowOpener : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQmlComponent* window READ window WRITE setWindow NOTIFY windowChanged)
  /// The open About window, or null.
  Q_PROPERTY(QQuickWindow* aboutWindow READ aboutWindow NOTIFY aboutWindowChanged)

 public:
  static constexpr const char* identifier = "about";

  explicit AboutWindowOpener(QObject* parent = nullptr);
  ~AboutWindowOpener() override;

  QQmlComponent* window() const { return component_; }
  void setWindow(QQmlComponent* component);
  QQuickWindow* aboutWindow() const { return window_; }

  Q_INVOKABLE void open();

 Q_SIGNALS:
  void windowChanged();
  void aboutWindowChanged();

 private:
  QPointer<QQmlComponent> component_;
  QPointer<QQuickWindow> window_;
};

}  // namespace kelvara
