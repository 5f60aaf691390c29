#pragma once
// The two preferences the General tab edits: the default project folder (where exported clips
// go unless the person picks another folder) and whether a finished batch is announced.
//
// Contract
// - GUI thread only. Made by the settings panel each time it comes on screen, saved by it once
//   when it leaves (and when the application quits while it is shown); never shared.
// - Creation reads "defaultProjectFolder" (a plain path; no folder when absent or not text) and
//   "batchNotification" (absent counts as on), and removes the obsolete keys
//   "concurrentRenders", "hardwareAcceleration", "clearCacheAfterExport" and "launchAtLogin".
// - Changes live in the model only; save() writes both keys: the path as text (the key removed
//   when no folder is set) and the switch as a Boolean, always. Nothing fails or is reported;
//   a write UserDefaults cannot make is logged there.
// - Setting a value equal to the current one notifies nobody.

#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class UserDefaults;

class SettingsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings panel")
  /// The folder's file-system path; empty when no folder is set.
  Q_PROPERTY(QString defaultProjectFolder READ defaultProjectFolder WRITE setDefaultProjectFolder NOTIFY
                 defaultProjectFolderChanged)
  Q_PROPERTY(bool batchNotification READ batchNotification WRITE setBatchNotification NOTIFY batchNotificationChanged)

 public:
  inline static const QString folderKey = QStringLiteral("defaultProjectFolder");
  inline static const QString batchNotificationKey = QStringLiteral("batchNotification");

  /// Loads from `defaults` (kept by reference: it must outlive the model).
  explicit SettingsViewModel(UserDefaults& defaults, QObject* parent = nullptr);

  QString defaultProjectFolder() const { return defaultProjectFolder_; }
  void setDefaultProjectFolder(const QString& path);
  bool batchNotification() const { return batchNotification_; }
  void setBatchNotification(bool on);

  Q_INVOKABLE void save();

  /// The Boolean reading of a stored value: a Boolean as it is, a number as non-zero, a text
  /// "true"/"yes" (any case) or a non-zero integer as true; anything else false.
  static bool booleanReading(const QVariant& value);
  /// The text reading: a text as it is, a number as its decimal text; nothing otherwise.
  static std::optional<QString> textReading(const QVariant& value);

 Q_SIGNALS:
  void defaultProjectFolderChanged();
  void batchNotificationChanged();

 private:
  UserDefaults& defaults_;
  QString defaultProjectFolder_;
  bool batchNotification_ = true;
};

}  // namespace kelvara
