#pragma once
// The application's own settings: one JSON document, "$XDG_CONFIG_HOME/Kelvara/settings.json"
// (default ~/.config/Kelvara/settings.json), whose top-level keys are the setting names.
//
// Values keep their types across a relaunch: a Boolean reads back as a Boolean, a list as a list,
// a whole number as a whole number, a text as a text (an INI file would turn all of them into
// text). Reading a key that was never written gives an invalid QVariant, so "absent" and "false"
// stay apart.
//
// Contract
// - GUI thread only (the settings screens, the shell). Not shared between threads.
// - The file is read once, when the object is made; every change is written at once through a
//   temporary file renamed over the old one, so a crash never leaves half a document.
// - A missing file is an empty set of settings. An unreadable or malformed file is logged under
//   "com.kelvaraworks"/"UserDefaults" and read as empty; the next change replaces it.
// - A write that fails (read-only folder, full disk) is logged; the value stays set for this run.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <filesystem>

namespace kelvara {

class UserDefaults {
 public:
  /// Settings kept in `file` (its folder is made on the first write).
  explicit UserDefaults(std::filesystem::path file);

  /// The application's settings file under the XDG config folder of this process's environment.
  static std::filesystem::path standardFile();
  /// The one instance over standardFile(), made on first use.
  static UserDefaults& standard();

  /// The stored value: bool, qlonglong, double, QString, QVariantList or QVariantMap; invalid
  /// when the key is absent.
  QVariant object(const QString& key) const;
  bool contains(const QString& key) const { return values_.contains(key); }
  /// The stored Boolean; false when absent or not a Boolean.
  bool boolValue(const QString& key) const;
  /// The stored list when every element is a text; empty otherwise.
  QStringList stringList(const QString& key) const;

  /// Stores `value` (bool, integers, double, QString, QStringList/QVariantList, QVariantMap).
  /// An invalid QVariant removes the key.
  void set(const QString& key, const QVariant& value);
  void remove(const QString& key);

  const std::filesystem::path& file() const { return file_; }

 private:
  void save() const;

  std::filesystem::path file_;
  QVariantMap values_;
};

}  // namespace kelvara
