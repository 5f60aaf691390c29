/*
 * Loads two preferences from UserDefaults, holds edits in memory and writes them back in save().
 * Stored values go through booleanReading() and textReading(), which accept several types, so a
 * switch kept as a number or as text still loads. The constructor removes the obsolete keys at
 * once, without waiting for save().
 */
#include "app/Settings/SettingsViewModel.h"

#include <QDir>

#include "app/Shell/UserDefaults.h"

namespace kelvara {

SettingsViewModel::SettingsViewModel(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
  if (const auto text = textReading(defaults_.object(folderKey)); text && !text->isEmpty()) {
    // A plain path; a folder that no longer exists is kept as it is.
    defaultProjectFolder_ = QDir::cleanPath(*text);
  }
  const QVariant stored = defaults_.object(batchNotificationKey);
  // Absence has to be tested first, because booleanReading() gives false for an invalid value and
  // the switch would start off.
  batchNotification_ = stored.isValid() ? booleanReading(stored) : true;
  for (const char* key : {"concurrentRenders", "hardwareAcceleration", "clearCacheAfterExport", "launchAtLogin"}) {
    defaults_.remove(QString::fromLatin1(key));
  }
}

void SettingsViewModel::setDefaultProjectFolder(const QString& path) {
  // Cleaned before the comparison, so "/clips/" after "/clips" counts as the same folder and sends
  // no signal.
  const QString cleaned = path.isEmpty() ? QString() : QDir::cleanPath(path);
  if (cleaned == defaultProjectFolder_) return;
  defaultProjectFolder_ = cleaned;
  Q_EMIT defaultProjectFolderChanged();
}

void SettingsViewModel::setBatchNotification(bool on) {
  if (on == batchNotification_) return;
  batchNotification_ = on;
  Q_EMIT batchNotificationChanged();
}

void SettingsViewModel::save() {
  if (defaultProjectFolder_.isEmpty()) {
    defaults_.remove(folderKey);
  } else {
    defaults_.set(folderKey, defaultProjectFolder_);
  }
  defaults_.set(batchNotificationKey, batchNotification_);
}

// Reads by stored type; a type not listed counts as off.
bool SettingsViewModel::booleanReading(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
      return value.toLongLong() != 0;
    case QMetaType::Double:
      return value.toDouble() != 0;
    case QMetaType::QString: {
      const QString text = value.toString().trimmed();
      if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
      if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0) return true;
      bool isNumber = false;
      const qlonglong n = text.toLongLong(&isNumber);
      // Only whole numbers count: " 2 " is true after trimming, while "0", "1.5" and "on" are
      // false.
      return isNumber && n != 0;
    }
    default:
      return false;
  }
}

std::optional<QString> SettingsViewModel::textReading(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
      return value.toString();
    // A Boolean ends up here too, so a stored true never becomes a folder named "true".
    default:
      return std::nullopt;
  }
}

}  // namespace kelvara
