/*
 * Holds the settings in values_ and mirrors them to one JSON file. The constructor loads the file,
 * the getters read only the map, and set() and remove() change the map first and then have save()
 * write the whole document.
 */
#include "app/Shell/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdlib>

#include "Platform/Log/Log.h"

namespace kelvara {

namespace {

const platform::Logger& log() {
  static const platform::Logger logger("com.kelvaraworks", "UserDefaults");
  return logger;
}

QString qPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
  QFile in(qPath(file_));
  // A first launch has no file yet, so this returns without logging an error.
  if (!in.exists()) return;
  if (!in.open(QIODevice::ReadOnly)) {
    log().error("Settings file unreadable: %{public}s", in.errorString().toStdString().c_str());
    return;
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
  // Valid JSON is not enough: "[1, 2]" parses, but has no keys and is refused as well.
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    log().error("Settings file malformed, starting from defaults: %{public}s",
                error.error != QJsonParseError::NoError ? error.errorString().toStdString().c_str() : "not an object");
    return;
  }
  values_ = document.object().toVariantMap();
}

std::filesystem::path UserDefaults::standardFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // The XDG rules accept only absolute paths, so a value such as "conf" is ignored and ~/.config
  // is used.
  if (config != nullptr && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr && *home != '\0' ? home : "/") / ".config";
  }
  return base / "Kelvara" / "settings.json";
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults(standardFile());
  return defaults;
}

QVariant UserDefaults::object(const QString& key) const { return values_.value(key); }

bool UserDefaults::boolValue(const QString& key) const {
  const QVariant value = values_.value(key);
  // The type is tested first because toBool() converts: a stored number 1 would otherwise read as
  // true.
  return value.typeId() == QMetaType::Bool && value.toBool();
}

QStringList UserDefaults::stringList(const QString& key) const {
  const QVariant value = values_.value(key);
  if (value.typeId() != QMetaType::QVariantList) return {};
  QStringList texts;
  for (const QVariant& element : value.toList()) {
    // One element of another type voids the whole list, so a caller never gets a silently
    // shortened one.
    if (element.typeId() != QMetaType::QString) return {};
    texts.append(element.toString());
  }
  return texts;
}

void UserDefaults::set(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    remove(key);
    return;
  }
  // Stored as JSON would read it back, so this run sees what the next launch will.
  const QVariant normalized = QJsonValue::fromVariant(value).toVariant();
  // An unchanged value costs no disk write. The types are compared too because QVariant can find
  // true and 1 equal; replacing a stored 1 with true must still be saved.
  if (values_.contains(key) && values_.value(key) == normalized && values_.value(key).typeId() == normalized.typeId()) return;
  values_.insert(key, normalized);
  save();
}

void UserDefaults::remove(const QString& key) {
  if (values_.remove(key) > 0) save();
}

void UserDefaults::save() const {
  std::error_code error;
  // With the error code this does not throw; a folder that could not be made shows up as the
  // failed open below.
  std::filesystem::create_directories(file_.parent_path(), error);
  QSaveFile out(qPath(file_));
  if (!out.open(QIODevice::WriteOnly)) {
    log().error("Settings not saved: %{public}s", out.errorString().toStdString().c_str());
    return;
  }
  out.write(QJsonDocument(QJsonObject::fromVariantMap(values_)).toJson(QJsonDocument::Indented));
  // commit() also fails after an earlier write error, so the result of write() needs no check of
  // its own.
  if (!out.commit()) log().error("Settings not saved: %{public}s", out.errorString().toStdString().c_str());
}

}  // namespace kelvara
