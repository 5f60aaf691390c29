#pragma once
// What the application does with runs a previous process left behind, before anything else uses
// the database: the app has no termination hook, so a run that was killed (or a computer that
// lost power) leaves its job "running" or "pausing", and a crash between creating a job and
// starting it leaves it "pending" (which would make the orchestrator refuse the video). Launch
// recovery turns every such job into "paused", so the processing screen can resume it from its
// checkpoints.
//
// Call it once at launch, from the one running instance, before the orchestrator admits a run:
// it cannot tell a job of this process from one left behind. Blocking (one database write).

#include <vector>

#include "PipelineKit/Storage/JobStore.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Library/PipelineJob.h"

namespace kelvara {

/// The jobs turned paused, as stored afterwards (none: nothing to recover). Never throws: a
/// failure is logged on `log` ("Startup recovery failed: %s") and gives an empty list. Logs
/// "Recovered %ld interrupted jobs → paused" on `log` when it changed any, nothing otherwise.
std::vector<PipelineJob> recoverInterruptedJobsAtLaunch(JobStore& jobStore, const platform::Logger& log) noexcept;

}  // namespace kelvara
