#include "PipelineKit/Orchestration/LaunchRecovery.h"

#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Errors/Errors.h"

namespace kelvara {

std::vector<PipelineJob> recoverInterruptedJobsAtLaunch(JobStore& jobStore) noexcept {
  try {
    return jobStore.recoverInterruptedJobs();
  } catch (...) {
    pipelineLog().error("Startup recovery failed: %s", platform::localizedDescription(std::current_exception()));
    return {};
  }
}

}  // namespace kelvara
