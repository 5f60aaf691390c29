#pragma once
// Tells the user that an analysis finished while they may be looking at another application:
// on every "pipelineCompleted" (whichever video), unless the setting "batchNotification" is the
// Boolean false, it asks for the window's attention (the urgency hint) and then shows a desktop
// notification "Kelvara" / "Your clips are ready." through org.freedesktop.Notifications.
//
// - An absent setting, or one of another type (a text, a number), counts as on.
// - Every completion gets a notification of its own: replaces_id is always 0, so a later one
//   never replaces an earlier one still on screen.
// - The desktop asks no permission. A missing notification server or a failing call is logged
//   at error level under "com.kelvaraworks"/"Notifications"; the attention request has already
//   happened. The call is asynchronous: the GUI thread never waits for the server.
// - Nothing is read from the notification (neither object nor "videoId").
//
// GUI thread only. Made once at launch and kept for the life of the process; it listens for as
// long as it exists. `defaults` must outlive it.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "app/Foundation/AppNotifications.h"
#include "app/Shell/UserDefaults.h"

namespace kelvara {

class BatchCompletionNotifier : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* settingKey = "batchNotification";
  static constexpr const char* desktopEntry = "com.kelvaraworks.app";
  /// The freedesktop sound theme's name for a new message: the desktop's usual notification sound.
  static constexpr const char* soundName = "message-new-instant";

  /// Asks for the user's attention; the default marks every visible top-level window urgent.
  using AttentionRequest = std::function<void()>;
  static void alertWindows();

  BatchCompletionNotifier(UserDefaults& defaults, QDBusConnection bus = QDBusConnection::sessionBus(),
                          AttentionRequest requestAttention = &BatchCompletionNotifier::alertWindows,
                          AppNotificationCenter& center = AppNotificationCenter::defaultCenter(), QObject* parent = nullptr);

  /// The notification's summary and body (the body in the interface language).
  static QString summary();
  static QString body();
  /// The hints sent with every notification.
  static QVariantMap hints();

 Q_SIGNALS:
  /// The server accepted a notification and gave it this id.
  void delivered(uint id);
  /// The server was missing or the call failed (already logged).
  void failed(const QString& error);

 private:
  void announce();

  UserDefaults& defaults_;
  QDBusConnection bus_;
  AttentionRequest requestAttention_;
};

}  // namespace kelvara
