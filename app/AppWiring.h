#pragma once
// How the main window gets the application: the engine's services (AppServices), which the
// view models QML declares and the App singleton read in C++, filled from the container once it
// is built behind the window's first frame. Used once in main (and by the window's tests).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QQmlEngine>
#include <memory>

#include "app/Shell/AppContainer.h"

namespace kelvara {

/// Fills `engine`'s AppServices from the container and marks them ready: the ServiceHandles, the
/// AppContainer*, its EntitlementState*, the General tab's SettingsHooks* and the account and
/// credits tabs' AccountTabServices* (also as the AccountTabServicesObject App shows). The hooks
/// and tab services are made here, owned by the container. The one way the registry is filled:
/// the window's start and the tests call it. Once per engine.
void installServices(QQmlEngine& engine, AppContainer& container);

/// The main window's start. The window (Main.qml's root) shows at once in its loading state; the
/// container is built off the GUI thread (AppContainer::Startup) and, once made, installed in
/// the window's engine (installServices), where the screens find it through App. When it cannot
/// be made (the library database cannot be opened or migrated), the engine's AppServices fail
/// with the reason instead (App.startupError), it is written to stderr, and failed() tells main to
/// end with status 1 when the person quits.
///
/// Owns the container: make it before the QML engine, so it outlives every view. GUI thread only.
class WindowStartup : public QObject {
  Q_OBJECT

 public:
  /// Starts building at once.
  explicit WindowStartup(AppContainer::Options options, QObject* parent = nullptr);
  ~WindowStartup() override;

  /// The window that gets the container (or the error); may be set before or after it is made.
  void setWindow(QObject* window);

  /// Null until ready().
  AppContainer* container() const { return container_.get(); }
  /// Empty unless the container could not be made.
  const QString& error() const { return error_; }
  bool hasFailed() const { return !error_.isEmpty(); }

  /// The purchase-return poll of a "purchase-complete" link. Before the container exists the
  /// request waits; it then starts once the account state has been brought up to date, so the
  /// poll compares with the real balance, not the cached one.
  void requestPurchaseReturnPoll();

 Q_SIGNALS:
  void ready();
  void failed();

 private:
  void finished(AppContainer::Creation creation);
  void applyToWindow();

  std::unique_ptr<AppContainer> container_;
  QString error_;
  QPointer<QObject> window_;
  bool pollRequested_ = false;
  // Last: a build still going is dropped before the rest goes.
  std::unique_ptr<AppContainer::Startup> startup_;
};

}  // namespace kelvara
