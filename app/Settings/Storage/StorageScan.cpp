/*
 * Combines the store's folder sizes with the library's titles, and deletes a video's rendered
 * files. The two treat failure differently: a scan still returns its entries when the titles
 * cannot be read, while a removal throws to its caller.
 */
#include "app/Settings/Storage/StorageScan.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "PipelineKit/Storage/LibraryStore.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Files/Files.h"
#include "SharedModels/KelvaraLog.h"

namespace fs = std::filesystem;

namespace kelvara::storage {
namespace {

// lstat looks at the entry itself, so a link to a folder is refused. The optional error is 0 for a
// real folder, ELOOP for a link, ENOTDIR for anything else, or the errno of a failed lstat.
bool isRealFolder(const fs::path& path, int* error = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (error) *error = errno;
    return false;
  }
  if (error) *error = S_ISLNK(st.st_mode) ? ELOOP : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
  return S_ISDIR(st.st_mode);
}

bool isRenderOutput(const std::string& name) {
  if (name == ArtifactStore::FileName::renderSettings) return false;
  // rfind from position 0 matches only at the start: "render_a" passes, "my_render_a" does not.
  return name.rfind("render_", 0) == 0 || name.rfind("thumb_", 0) == 0;
}

}  // namespace

StorageScan scanStorage(const ArtifactStore& store, const std::shared_ptr<platform::DatabaseQueue>& database) {
  StorageScan scan;
  scan.entries = store.storageUsage();
  std::vector<std::string> ids;
  ids.reserve(scan.entries.size());
  for (const auto& entry : scan.entries) ids.push_back(entry.videoId.uuidString());
  try {
    // Thrown inside the try so that a missing database takes the same path as a failed read.
    if (!database) throw std::runtime_error("the library database is not available");
    scan.titles = LibraryStore(database).titles(ids);
  } catch (...) {
    scan.titles.clear();
    scan.titleReadFailed = true;
    KelvaraLog::app().error("Storage: failed to read library titles: %s",
                            platform::localizedDescription(std::current_exception()));
  }
  return scan;
}

void removeRenderOutputs(const ArtifactStore& store, const VideoID& videoId) {
  const fs::path folder = store.directory(videoId);
  int error = 0;
  if (!isRealFolder(folder, &error)) {
    if (error == ENOENT) return;
    throw std::system_error(error, std::generic_category(), "not a video folder: " + folder.string());
  }
  // Taken before the names are listed and held until return, so the list includes what a render
  // left behind while this call waited.
  const VideoRenderLock lock(store, videoId);
  for (const auto& name : platform::files::directoryEntryNames(folder)) {
    if (isRenderOutput(name)) store.remove(name, videoId);
  }
  KelvaraLog::pipelineKit().info("Deleted render outputs for video %s", videoId.uuidString());
}

}  // namespace kelvara::storage
