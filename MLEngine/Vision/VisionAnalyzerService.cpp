#include "MLEngine/Vision/VisionAnalyzerService.h"

#include "SharedModels/KelvaraLog.h"

namespace kelvara {

namespace {
constexpr std::int32_t kTimescale = 600;
}

CandidateVisionAnalysis VisionAnalyzerService::analyze(const std::filesystem::path& videoURL, double start, double end,
                                                       double interval) const {
  const platform::MediaTimeRange range{platform::MediaTime::fromSeconds(start, kTimescale),
                                       platform::MediaTime::fromSeconds(end - start, kTimescale)};
  const platform::MediaTime step = platform::MediaTime::fromSeconds(interval, kTimescale);
  const auto& log = KelvaraLog::mlEngine();
  log.info("Analyzing candidate: %.*fs\u2013%.*fs", 1, start, 1, end);
  CandidateVisionAnalysis analysis{videoEngine->detectFaces(videoURL, range, step)};
  log.info("Vision analysis complete: %ld face samples", static_cast<long>(analysis.faceTrackSamples.size()));
  return analysis;
}

}  // namespace kelvara
