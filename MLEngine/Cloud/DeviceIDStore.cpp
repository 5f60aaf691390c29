/*
 * Keeps the installation's identifier in a small versioned JSON file. load() and save() apply the
 * same UUID check, so an identifier that save() accepts also passes the check on reading.
 * Exceptions from file and JSON work stop inside these two functions and become an absent value or
 * false.
 */
#include "MLEngine/Cloud/DeviceIDStore.h"

#include <cstdlib>
#include <exception>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Platform/Errors/Errors.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

std::filesystem::path defaultFile() {
  // Without any data folder there is nowhere private to keep the file; the store then keeps
  // nothing rather than writing into a shared folder such as /tmp.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME does not count as a folder. With XDG_DATA_HOME=data and no HOME, the
  // result is an empty path.
  const bool hasFolder = (xdg != nullptr && *xdg == '/') || (home != nullptr && *home != '\0');
  if (!hasFolder) return {};
  return platform::files::applicationSupportDirectory() / "Kelvara" / "device.json";
}

}  // namespace

// defaultStore() itself passes in a path, which may be empty but is still a present optional, so
// this constructor does not call back into defaultStore() while that static is being built.
DeviceIDStore::DeviceIDStore(std::optional<std::filesystem::path> file)
    : fileURL(file ? std::move(*file) : defaultStore().fileURL) {}

const DeviceIDStore& DeviceIDStore::defaultStore() {
  // The environment is read when this static is first initialised; later changes to HOME or
  // XDG_DATA_HOME do not move the file.
  static const DeviceIDStore store(defaultFile());
  return store;
}

std::optional<std::string> DeviceIDStore::load() const {
  if (fileURL.empty()) return std::nullopt;
  try {
    const auto document = platform::json::parse(platform::files::readFile(fileURL));
    if (platform::json::require<std::int64_t>(document, "schemaVersion") != 1) return std::nullopt;
    auto deviceId = platform::json::require<std::string>(document, "deviceId");
    if (!Uuid::parse(deviceId)) return std::nullopt;
    return deviceId;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool DeviceIDStore::save(const std::string& deviceId) const {
  if (!Uuid::parse(deviceId)) return false;
  try {
    // Thrown inside the try so that a missing folder takes the same logging path as a failed
    // write.
    if (fileURL.empty()) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                                 "no Application Support folder for this user");
    platform::files::createPrivateDirectories(fileURL.parent_path());
    // Compact, in the document's own key order (this file is not a pretty-printed artifact).
    const nlohmann::ordered_json document{{"schemaVersion", 1}, {"deviceId", deviceId}};
    platform::files::AtomicWriteOptions options;
    // Asks the writer to leave its temporary file in place when the write fails.
    options.removeTemporaryOnFailure = false;
    platform::files::writeFileAtomically(fileURL, document.dump(), options);
    return true;
  } catch (const std::exception& e) {
    KelvaraLog::mlEngine().error("DeviceIDStore: save failed with %s", platform::localizedDescription(e));
    return false;
  }
}

}  // namespace kelvara
