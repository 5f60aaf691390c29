#include "PipelineKit/PipelineConfig.h"

namespace kelvara {

PipelineConfig::PipelineConfig(double maxClipDuration, std::int64_t targetClipCount)
    : maxClipDuration(maxClipDuration), targetClipCount(targetClipCount) {
  // Written so that NaN fails the range test.
  if (!(maxClipDuration >= minClipDuration && maxClipDuration <= maxClipDurationLimit)) {
    throw std::invalid_argument("maxClipDuration must lie in 30…600 seconds");
  }
  if (targetClipCount < 1) throw std::invalid_argument("targetClipCount must be at least 1");
}

}  // namespace kelvara
