/*
 * Takes and tests a per-video lock file whose open descriptor is the lock: fd_ stays at -1 unless
 * the lock was won, and ownership is read from that alone.
 */
#include "PipelineKit/Storage/JobRunLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "PipelineKit/internal/FileLock.h"
#include "Platform/Files/Files.h"

namespace kelvara {

JobRunLock::JobRunLock(const ArtifactStore& artifactStore, const VideoID& videoId) {
  // Beside the artifact folders, not among them: everything in there is a video's folder.
  std::filesystem::path base = artifactStore.baseDirectory();
  // A base of "/a/artifacts/" has an empty last component, and its parent is "/a/artifacts";
  // without this step the locks would land inside the artifact folder.
  if (base.filename().empty()) base = base.parent_path();
  const std::filesystem::path folder = base.parent_path() / "run-locks";
  platform::files::createPrivateDirectories(folder);
  const std::filesystem::path file = folder / (videoId.uuidString() + ".lock");
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open the run lock " + file.string());
  bool taken = false;
  try {
    // A throwing constructor runs no destructor, so the descriptor is closed by hand before the
    // error passes on.
    taken = detail::tryLockExclusive(fd, "the run lock " + file.string());
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (taken) {
    fd_ = fd;
  } else {
    ::close(fd);
  }
}

JobRunLock::~JobRunLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the flock
}

bool JobRunLock::isHeld(const ArtifactStore& artifactStore, const VideoID& videoId) noexcept {
  try {
    // The temporary dies at the end of this statement, which frees a lock just taken.
    return !JobRunLock(artifactStore, videoId).owns();
  } catch (...) {
    return false;
  }
}

}  // namespace kelvara
