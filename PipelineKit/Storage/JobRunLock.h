#pragma once
// Marks a video's run as live for as long as the process that runs it holds this lock, so that
// another process (the command-line tool beside the application, a second tool) can tell a job
// left "running" by a process that ended from one a live process is still running: launch
// recovery leaves the second alone, and a resume of it is refused instead of running beside it.
//
// The lock is an exclusive flock(2) on "run-locks/<video id>.lock" beside the artifact store's
// base folder (folder and file created when missing, private to the user). The kernel drops it with the process, so a
// killed run never keeps its job from being recovered. Never waits.
//
// flock conflicts between two descriptors of one file even inside one process: a process takes
// the lock once per run (the orchestrator) and tests it only where it holds none itself.
// Not movable; released by the destructor.

#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

class JobRunLock {
 public:
  /// Tries to take the lock: owns() is false when another holder has it. Throws
  /// std::system_error when the lock file cannot be made or opened.
  JobRunLock(const ArtifactStore& artifactStore, const VideoID& videoId);
  ~JobRunLock();
  JobRunLock(const JobRunLock&) = delete;
  JobRunLock& operator=(const JobRunLock&) = delete;

  bool owns() const { return fd_ >= 0; }

  /// Whether a live run of the video holds the lock (takes it for a moment when it is free).
  /// False when the lock cannot be tested at all.
  static bool isHeld(const ArtifactStore& artifactStore, const VideoID& videoId) noexcept;

 private:
  int fd_ = -1;
};

}  // namespace kelvara
