#include "PipelineKit/Orchestration/LaunchRecovery.h"

#include <algorithm>
#include <map>
#include <memory>

#include "PipelineKit/Storage/JobRunLock.h"
#include "Platform/Errors/Errors.h"

namespace kelvara {

std::vector<PipelineJob> recoverInterruptedJobsAtLaunch(JobStore& jobStore, const ArtifactStore& artifactStore,
                                                        const platform::Logger& log) noexcept {
  try {
    // The free locks stay taken until the rows are written, so no run of another process can
    // start on a job between the test and its change.
    // (A video with several such jobs is tested once: a second descriptor would conflict with
    // the lock taken here.)
    std::map<VideoID, std::unique_ptr<JobRunLock>> taken;
    std::vector<VideoID> live;
    auto recovered = jobStore.recoverInterruptedJobs([&](const VideoID& videoId) {
      if (taken.contains(videoId)) return false;
      if (std::find(live.begin(), live.end(), videoId) != live.end()) return true;
      try {
        auto lock = std::make_unique<JobRunLock>(artifactStore, videoId);
        if (lock->owns()) {
          taken.emplace(videoId, std::move(lock));
          return false;
        }
      } catch (const std::exception&) {
        return false;  // a lock that cannot be tested is no live run
      }
      live.push_back(videoId);
      return true;
    });
    taken.clear();
    for (const auto& videoId : live) {
      log.info("Job of video %s is being run by another process; left as it is", videoId.uuidString());
    }
    if (!recovered.empty()) {
      log.info("Recovered %ld interrupted jobs \u2192 paused", static_cast<std::int64_t>(recovered.size()));
    }
    return recovered;
  } catch (...) {
    log.error("Startup recovery failed: %s", platform::localizedDescription(std::current_exception()));
    return {};
  }
}

}  // namespace kelvara
