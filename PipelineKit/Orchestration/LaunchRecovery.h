#pragma once
// What the application does with runs a previous process left behind, before anything else uses
// the database: the app has no termination hook, so a run that was killed (or a computer that
// lost power) leaves its job "running" or "pausing", and a crash between creating a job and
// starting it leaves it "pending" (which would make the orchestrator refuse the video). Launch
// recovery turns every such job into "paused", so the processing screen can resume it from its
// checkpoints.
//
// A job whose run another live process still holds (JobRunLock) is not one left behind: it keeps
// its status. Call it at launch, before this process's orchestrator admits a run (this process
// holds no run lock then, so every lock held is another process's). Blocking (one database
// write).

#include <vector>

#include "PipelineKit/Storage/ArtifactStore.h"
#include "PipelineKit/Storage/JobStore.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Library/PipelineJob.h"

namespace kelvara {

/// The jobs turned paused, as stored afterwards (none: nothing to recover). Never throws: a
/// failure is logged on `log` ("Startup recovery failed: %s") and gives an empty list. Logs
/// "Recovered %ld interrupted jobs → paused" on `log` when it changed any, and "Job of video %s is
/// being run by another process; left as it is" for each live one it left. The run locks are those of
/// `artifactStore`.
std::vector<PipelineJob> recoverInterruptedJobsAtLaunch(JobStore& jobStore, const ArtifactStore& artifactStore,
                                                        const platform::Logger& log) noexcept;

}  // namespace kelvara
