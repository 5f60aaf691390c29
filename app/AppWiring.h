#pragma once
// What main hands the main window: the engine's services (AppServices) that the view models QML
// declares obtain in C++, the objects besides the container that the settings page and its
// account and credits tabs need of it, and the start of the window itself over a container that
// is built behind its first frame. Made once in main (and by the window's tests).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QQmlEngine>
#include <memory>

#include "app/Settings/Account/AccountTabServices.h"
#include "app/Settings/SettingsHooks.h"
#include "app/Shell/AppContainer.h"

namespace kelvara {

/// The General tab's language and update hooks over the shell's language rules and the
/// container's updater.
SettingsHooks* makeSettingsHooks(AppContainer& container);

/// The account and credits tabs' view of the container, kept in step with its signed-in flag.
AccountTabServices* makeAccountTabServices(AppContainer& container);

/// Fills `engine`'s AppServices from the container and marks them ready: the ServiceHandles, the
/// AppContainer*, its EntitlementState*, and the settings hooks and account tab services.
void installServices(QQmlEngine& engine, AppContainer& container, SettingsHooks* settingsHooks,
                     AccountTabServices* accountTabServices);

/// The main window's start. The window (Main.qml's root) shows at once in its loading state; the
/// container is built off the GUI thread (AppContainer::Startup) and, once made, installed in
/// the window's engine (installServices) and handed to the window as appContainer and
/// accountTabServices. When it cannot be made (the library database cannot be opened or
/// migrated), the window's startupError and the engine's AppServices get the reason instead, it is logged and written to stderr as "Kelvara cannot start: …", and failed() tells
/// main to end with status 1 when the person quits.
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
  QPointer<SettingsHooks> settingsHooks_;
  QPointer<AccountTabServices> accountTabServices_;
  bool pollRequested_ = false;
  // Last: a build still going is dropped before the rest goes.
  std::unique_ptr<AppContainer::Startup> startup_;
};

}  // namespace kelvara
