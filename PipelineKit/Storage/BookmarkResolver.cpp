/*
 * Picks the path from which a library video can be read right now, testing each possible location
 * against the file system and handing out none that fails. Nothing is remembered between calls, so
 * a file that moves or comes back is noticed on the next one.
 */
#include "PipelineKit/Storage/BookmarkResolver.h"

#include <sys/stat.h>
#include <unistd.h>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "SharedModels/Library/FileBookmark.h"

namespace kelvara::BookmarkResolver {
namespace {

// Follows symbolic links, so a link to a regular file passes while a folder or a dangling link
// does not.
bool isReadableFile(const std::filesystem::path& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> resolveBookmark(std::span<const std::uint8_t> bookmarkData) {
  const auto resolved = resolveFileBookmark(bookmarkData);
  if (!resolved) return std::nullopt;
  if (resolved->isStale) {
    pipelineLog().error("BookmarkResolver: bookmark is stale path=%{public}s", resolved->path.string());
  }
  return resolved->path;
}

std::filesystem::path resolve(const LibraryVideo& video) {
  // A bookmark can still resolve to a path whose file is gone, so its location has to pass the
  // same test as the stored path.
  if (auto location = resolveBookmark(video.bookmarkData); location && isReadableFile(*location)) {
    return *location;
  }
  const std::filesystem::path stored(video.filePath);
  if (isReadableFile(stored)) {
    pipelineLog().info("BookmarkResolver: video=%s used filePath fallback path=%{public}s", video.id.uuidString(),
                       stored.string());
    return stored;
  }
  pipelineLog().error("BookmarkResolver: video=%s unresolvable — bookmark and filePath both unreadable (filePath=%{public}s)",
                      video.id.uuidString(), video.filePath);
  throw PipelineError::videoFileInaccessible(video.id);
}

}  // namespace kelvara::BookmarkResolver
