/*
 * Finds the instruction covering a time by scanning in list order and passing over null entries;
 * the caller gets no ownership.
 */
#include "RenderEngine/Assembly/VideoComposition.h"

namespace kelvara {

const VideoCompositionInstruction* VideoComposition::instructionAt(platform::MediaTime t) const {
  for (const auto& instruction : instructions)
    if (instruction && instruction->timeRange().containsTime(t)) return instruction.get();
  return nullptr;
}

}  // namespace kelvara
