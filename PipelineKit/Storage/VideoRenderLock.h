#pragma once
// One render of a video at a time: the Render pass, the single-clip re-render and the caption
// writes hold this lock while they write a video's clip files ("render_<clip>…", "vstill_<clip>…",
// "normalized_audio.m4a", "captions_<clip>.json" and their temporary names), so two renders
// never write over each other's files or share a temporary name.
//
// The lock is an exclusive flock(2) on the video's artifact folder (created when missing; a
// folder that is a symbolic link is refused with std::system_error, ELOOP). It therefore also
// keeps apart renders of the same video in different processes (the application and
// `kelvara-tool`), and it goes away with the process that held it, so a killed render never
// blocks the next one.
//
// Contract
// - The constructor blocks until the calling thread holds the lock. It is re-entrant on one
//   thread: a re-render that holds it runs the caption service and the Render pass, which take
//   it again without waiting, through any store over the same folder (the lock is the folder's
//   device and inode, not its path's spelling). Other threads (and processes) wait.
// - The wait checks the calling task's cancellation every 50 ms and leaves with
//   CancellationError. The first time it has to wait it logs (info) "Render of video %s waits
//   for another render of it to finish". It gives up after `waitLimit` (default 20 minutes: a
//   render that holds it longer is taken as stuck) with platform::DescribedError
//   (waitLimitMessage) and logs (error) "Render of video %s gave up waiting for another render
//   of it".
// - The try_to_lock form never waits: when another thread or process holds the lock, owns() is
//   false and nothing is held (for clean-ups that must not pull files from under a render).
// - The destructor releases it (when the outermost holder on this thread ends). Not movable;
//   release it on the thread that took it.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <utility>

#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

class VideoRenderLock {
 public:
  static constexpr std::chrono::milliseconds defaultWaitLimit = std::chrono::minutes(20);
  static constexpr const char* waitLimitMessage =
      "Another render of this video is still going on, in this or another Kelvara process. Let it finish, then "
      "try again.";

  VideoRenderLock(const ArtifactStore& artifactStore, const VideoID& videoId,
                  std::chrono::milliseconds waitLimit = defaultWaitLimit);
  VideoRenderLock(const ArtifactStore& artifactStore, const VideoID& videoId, std::try_to_lock_t);
  ~VideoRenderLock();

  /// False only for a try_to_lock that found the lock held elsewhere.
  bool owns() const { return owns_; }
  VideoRenderLock(const VideoRenderLock&) = delete;
  VideoRenderLock& operator=(const VideoRenderLock&) = delete;

  /// A locked folder: its device and inode.
  using FolderKey = std::pair<dev_t, ino_t>;

 private:
  void acquire(const ArtifactStore& artifactStore, const VideoID& videoId, bool wait, std::chrono::milliseconds waitLimit);

  FolderKey key_{};
  bool owns_ = false;
};

}  // namespace kelvara
