/*
 * Sends the in-process notifications and reads typed values back out of their loosely typed
 * payloads. Sender and receiver share only key names and QVariant types, so the readers check the
 * stored type first and fall back to an absent, empty or default value. A single signal carries
 * every name, and receivers tell them apart by its first argument.
 */
#include "app/Foundation/AppNotifications.h"

namespace kelvara {

namespace app_notification {

std::optional<VideoID> videoId(const QVariantMap& userInfo) {
  const QVariant value = userInfo.value(videoIdKey);
  if (!value.isValid() || value.metaType() != QMetaType::fromType<VideoID>()) return std::nullopt;
  return value.value<VideoID>();
}

QStringList clipIds(const QVariantMap& userInfo) {
  const QVariant value = userInfo.value(clipIdsKey);
  if (value.typeId() == QMetaType::QStringList) return value.toStringList();
  if (value.typeId() != QMetaType::QVariantList) return {};
  QStringList ids;
  for (const QVariant& element : value.toList()) {
    // One element that is not text rejects the whole list: ["a", 3] gives an empty list, not
    // ["a"].
    if (element.typeId() != QMetaType::QString) return {};
    ids.append(element.toString());
  }
  return ids;
}

SettingsTab settingsTab(const QVariant& object) {
  if (object.metaType() == QMetaType::fromType<SettingsTab>()) return object.value<SettingsTab>();
  // QML hands an enumeration over as its number.
  if (object.typeId() == QMetaType::Int) {
    const int raw = object.toInt();
    // The bounds rely on `general` staying first and `credits` last in the enumeration; a number
    // outside them, such as 4, falls through to `general`.
    if (raw >= static_cast<int>(SettingsTab::general) && raw <= static_cast<int>(SettingsTab::credits)) {
      return static_cast<SettingsTab>(raw);
    }
  }
  return SettingsTab::general;
}

QVariantMap videoIdUserInfo(const VideoID& id) { return {{videoIdKey, QVariant::fromValue(id)}}; }

}  // namespace app_notification

AppNotificationCenter& AppNotificationCenter::defaultCenter() {
  static AppNotificationCenter center;
  return center;
}

void AppNotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
  Q_EMIT posted(name, object, userInfo);
}

}  // namespace kelvara
