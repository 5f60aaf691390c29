#pragma once
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
/// The PipelineKit category of the application log.
inline const platform::Logger& pipelineLog() { return KelvaraLog::pipelineKit(); }
}  // namespace kelvara
