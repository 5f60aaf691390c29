#pragma once
// Per-clip face sampling over the video engine. Copyable value without state of its own; may
// be used from any number of threads at once (the caller decides how many clips run together).

#include <filesystem>
#include <memory>

#include "MLEngine/Vision/CandidateVisionAnalysis.h"
#include "VideoEngine/VideoEngineProviding.h"

namespace kelvara {

struct VisionAnalyzerService {
  std::shared_ptr<const VideoEngineProviding> videoEngine;

  /// Face samples every `interval` seconds over [start, end) seconds of the video, asked of the
  /// video engine as a time range and interval at a timescale of 600. Blocking. Errors: the
  /// video engine's (FaceDetectionError, CancellationError) unchanged; std::invalid_argument for
  /// a time that is not a finite number.
  CandidateVisionAnalysis analyze(const std::filesystem::path& videoURL, double start, double end,
                                  double interval) const;
};

}  // namespace kelvara
