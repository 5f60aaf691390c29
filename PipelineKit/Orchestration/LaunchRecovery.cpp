#include "PipelineKit/Orchestration/LaunchRecovery.h"

#include "Platform/Errors/Errors.h"

namespace kelvara {

std::vector<PipelineJob> recoverInterruptedJobsAtLaunch(JobStore& jobStore, const platform::Logger& log) noexcept {
  try {
    auto recovered = jobStore.recoverInterruptedJobs();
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
