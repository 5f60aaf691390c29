/*
 * Resolves a failed event's exception to user-facing text when asked.
 */
#include "PipelineKit/PipelineProgress.h"

#include "Platform/Errors/Errors.h"

namespace kelvara {

std::string progress::Failed::description() const { return platform::localizedDescription(error); }

}  // namespace kelvara
