/*
 * Holds an exclusive flock on a video's artifact folder for the life of the object, with a
 * per-thread table that counts nested holders. Acquiring opens the folder and identifies it by
 * device and inode, then either raises the depth of an entry this thread already has or tries the
 * flock, polling until it is taken or the wait ends. Destruction takes one level off and closes
 * the descriptor when none is left. Since the table belongs to the thread, an object destroyed on
 * another thread would not find its entry.
 */
#include "PipelineKit/Storage/VideoRenderLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include "PipelineKit/internal/FileLock.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Files/Files.h"

namespace kelvara {
namespace {

// The locked descriptor and the number of live lock objects on this thread that share it.
struct Held {
  int fd = -1;
  int depth = 0;
};

// The locks this thread holds, by the folder's device and inode (any spelling of its path names
// the same lock). flock conflicts between two descriptors of one folder even inside one
// process, so a thread must reuse the descriptor it already locked.
std::map<VideoRenderLock::FolderKey, Held>& heldByThisThread() {
  thread_local std::map<VideoRenderLock::FolderKey, Held> held;
  return held;
}

constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

VideoRenderLock::VideoRenderLock(const ArtifactStore& artifactStore, const VideoID& videoId,
                                 std::chrono::milliseconds waitLimit) {
  acquire(artifactStore, videoId, true, waitLimit);
}

VideoRenderLock::VideoRenderLock(const ArtifactStore& artifactStore, const VideoID& videoId, std::try_to_lock_t) {
  acquire(artifactStore, videoId, false, std::chrono::milliseconds(0));
}

void VideoRenderLock::acquire(const ArtifactStore& artifactStore, const VideoID& videoId, bool wait,
                              std::chrono::milliseconds waitLimit) {
  // A steady clock keeps the limit right when the wall clock is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + waitLimit;
  const std::filesystem::path folder = artifactStore.directory(videoId);
  platform::files::createPrivateDirectories(folder);
  // Without O_CLOEXEC a program started during a render would inherit the descriptor and could
  // keep the folder locked after this holder has closed its own.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open the artifact folder " + folder.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "cannot inspect the artifact folder " + folder.string());
  }
  key_ = {st.st_dev, st.st_ino};
  auto& held = heldByThisThread();
  // Closing the new descriptor leaves the lock alone, since that belongs to the one opened
  // earlier. A second holder takes the depth from 1 to 2, and the first destructor only brings it
  // back to 1.
  if (auto it = held.find(key_); it != held.end()) {
    ::close(fd);
    ++it->second.depth;
    owns_ = true;
    return;
  }
  bool logged = false;
  for (;;) {
    bool taken = false;
    try {
      taken = detail::tryLockExclusive(fd, "the artifact folder " + folder.string());
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (taken) break;
    if (!wait) {
      ::close(fd);
      return;
    }
    if (!logged) {
      pipelineLog().info("Render of video %s waits for another render of it to finish", videoId.uuidString());
      logged = true;
    }
    // Tested only after a failed attempt, so even a limit of zero gets one try.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      pipelineLog().error("Render of video %s gave up waiting for another render of it", videoId.uuidString());
      throw platform::DescribedError(waitLimitMessage);
    }
    try {
      // The sleep throws when the task is cancelled. The descriptor is not in the table yet, so no
      // destructor would close it.
      platform::sleepFor(kPollInterval);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  held.emplace(key_, Held{fd, 1});
  owns_ = true;
}

VideoRenderLock::~VideoRenderLock() {
  if (!owns_) return;
  auto& held = heldByThisThread();
  const auto it = held.find(key_);
  if (it == held.end()) return;
  if (--it->second.depth > 0) return;
  ::close(it->second.fd);  // closing the last descriptor releases the flock
  held.erase(it);
}

}  // namespace kelvara
