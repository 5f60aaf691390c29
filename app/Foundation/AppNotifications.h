#pragma once
// The application's in-process notifications: screens that do not own each other ask for actions
// by name ("openSettings", "export", …) and whoever listens reacts. They never leave the process
// (some of them delete data or spend credits), so nothing here is on D-Bus.
//
// Contract
// - post() runs on the GUI thread and delivers synchronously: every receiver connected to
//   `posted` has run its handler before post() returns. A notification nobody listens for is
//   lost; nothing is queued or replayed.
// - The object is absent (invalid QVariant) unless the name's table says otherwise; for
//   "openSettings" it may hold a SettingsTab. User info keys: "videoId" holds a VideoID value
//   (QVariant::fromValue), "clipIds" a QStringList of upper-case UUID texts.
// - Receivers must treat a user-info value of another type as absent (helpers below).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "SharedModels/Identifiers.h"

Q_DECLARE_METATYPE(kelvara::VideoID)

namespace kelvara {

/// The settings panel's tabs, the object of "openSettings".
namespace settings_tab {
Q_NAMESPACE
enum class SettingsTab { general, storage, account, credits };
Q_ENUM_NS(SettingsTab)
}  // namespace settings_tab
using settings_tab::SettingsTab;

namespace app_notification {
inline const QString showAbout = QStringLiteral("showAbout");
inline const QString openSettings = QStringLiteral("openSettings");
inline const QString importVideo = QStringLiteral("importVideo");
inline const QString presentSignIn = QStringLiteral("presentSignIn");
inline const QString exportClips = QStringLiteral("export");
inline const QString reanalyzeVideo = QStringLiteral("reanalyzeVideo");
inline const QString restyleVideo = QStringLiteral("restyleVideo");
inline const QString pipelineCompleted = QStringLiteral("pipelineCompleted");

inline const QString videoIdKey = QStringLiteral("videoId");
inline const QString clipIdsKey = QStringLiteral("clipIds");

/// The "videoId" value when it holds a VideoID; anything else is absent.
std::optional<VideoID> videoId(const QVariantMap& userInfo);
/// The "clipIds" value when it is a list of texts; absent or another type is the empty list.
QStringList clipIds(const QVariantMap& userInfo);
/// The object as a SettingsTab; `general` when absent or of another type.
SettingsTab settingsTab(const QVariant& object);
/// {"videoId": id}.
QVariantMap videoIdUserInfo(const VideoID& id);
}  // namespace app_notification

class AppNotificationCenter : public QObject {
  Q_OBJECT

 public:
  /// The process's one centre (made on first use, GUI thread).
  static AppNotificationCenter& defaultCenter();

  explicit AppNotificationCenter(QObject* parent = nullptr) : QObject(parent) {}

  /// Posts from C++. QML posts through the same call (invokable): names without a VideoID only,
  /// and "openSettings" with a SettingsTab number as its object.
  Q_INVOKABLE void post(const QString& name, const QVariant& object = QVariant(),
                        const QVariantMap& userInfo = QVariantMap());

 Q_SIGNALS:
  void posted(const QString& name, const QVariant& object, const QVariantMap& userInfo);
};

}  // namespace kelvara
