#pragma once
// The device identity file: "<Application Support>/Kelvara/device.json", a compact JSON object
// {"schemaVersion":1,"deviceId":"<UUID>"} naming this installation to the cloud services.
//
// A plain value; load() and save() are blocking file operations, safe from any thread (the
// file itself is not locked: DeviceRegistration is its only writer in the application).
// Nothing here throws: a defective file reads as absent, a failed save is logged.

#include <filesystem>
#include <optional>
#include <string>

namespace kelvara {

struct DeviceIDStore {
  /// The device identity file. Empty when the user has no data folder at all (neither
  /// XDG_DATA_HOME nor HOME is set): then load() finds nothing and save() fails.
  std::filesystem::path fileURL;

  /// fileURL absent: the default file.
  explicit DeviceIDStore(std::optional<std::filesystem::path> fileURL = std::nullopt);

  /// The application's store, made once per process on first use.
  static const DeviceIDStore& defaultStore();

  /// The stored identifier exactly as written (letter case kept), or absent when the file is
  /// missing, unreadable, not the document above, of another schema version, or its
  /// "deviceId" is not a UUID. Never logs.
  std::optional<std::string> load() const;

  /// Writes the file for an identifier that parses as a UUID (anything else is ignored
  /// silently): creates the folder, writes "device.json.tmp" and renames it over the file.
  /// A failure is logged at error level; returns whether the file now holds the identifier.
  bool save(const std::string& deviceId) const;
};

}  // namespace kelvara
