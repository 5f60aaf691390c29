#include "VideoEngine/VideoImporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "Platform/Errors/Errors.h"
#include "Platform/Files/Files.h"
#include "SharedModels/KelvaraLog.h"
#include "SharedModels/Library/FileBookmark.h"
#include "VideoEngine/CodecValidator.h"
#include "VideoEngine/MetadataExtractor.h"
#include "VideoEngine/VideoImportError.h"

namespace kelvara {
namespace {

Date dateOf(const struct statx_timestamp& ts) {
  using namespace std::chrono;
  const auto since = duration_cast<Date::Clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec));
  return Date(Date::Clock::time_point(since));
}

struct ResourceValues {
  std::int64_t fileSize = 0;
  std::optional<Date> creationDate;
  std::optional<Date> modificationDate;
};

// File size, birth time and content modification time in one request; a file system that
// keeps no birth time gives none. None when the file cannot be looked at.
std::optional<ResourceValues> resourceValues(const std::filesystem::path& path) {
  struct statx stx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &stx) != 0) return std::nullopt;
  ResourceValues values;
  if (stx.stx_mask & STATX_SIZE) values.fileSize = static_cast<std::int64_t>(stx.stx_size);
  if (stx.stx_mask & STATX_BTIME) values.creationDate = dateOf(stx.stx_btime);
  if (stx.stx_mask & STATX_MTIME) values.modificationDate = dateOf(stx.stx_mtime);
  return values;
}

}  // namespace

std::string lastPathComponent(const std::filesystem::path& path) {
  const auto name = path.filename();
  return platform::files::displayPath(!name.empty() ? name : path.parent_path().filename());
}

ImportedVideo VideoImporter::importVideo(const std::filesystem::path& url) const {
  const auto& log = KelvaraLog::videoEngine();
  // The identity is read with the existence check, so a file that disappears while it is being
  // validated cannot end the import with anything but the documented errors.
  const std::optional<ResourceValues> values = resourceValues(url);
  if (!values) throw VideoImportError::fileNotFound(url.string());
  if (::access(url.c_str(), R_OK) != 0) throw VideoImportError::fileNotAccessible(url.string());

  log.info("Starting import for: %{public}s", lastPathComponent(url));
  CodecValidator().validate(url);
  VideoMetadata metadata = MetadataExtractor().extract(url);

  std::vector<std::uint8_t> bookmark;
  try {
    bookmark = makeFileBookmark(url);
  } catch (const std::exception& e) {
    log.error("Bookmark creation failed: %{public}s", platform::localizedDescription(e));
    throw VideoImportError::bookmarkCreationFailed();
  }

  SourceMediaIdentity identity;
  identity.originalPathDisplayName = lastPathComponent(url);
  identity.fileSize = values->fileSize;
  identity.creationDate = values->creationDate;
  identity.modificationDate = values->modificationDate;
  identity.durationSeconds = metadata.duration;
  identity.videoTrackFormat = metadata.codecName;

  ImportedVideo video{VideoID::random(), std::move(metadata), std::move(bookmark), std::move(identity), url};
  log.info("Import complete: id=%{public}s duration=%.*fs resolution=%ldx%ld", video.id.uuidString(), 1,
           video.metadata.duration, video.metadata.resolution.width, video.metadata.resolution.height);
  return video;
}

}  // namespace kelvara
