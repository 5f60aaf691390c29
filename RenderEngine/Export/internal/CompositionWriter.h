#pragma once
// The frame pipeline of an export: decode (calling thread) → compose and convert (pool
// workers) → encode in order (calling thread), bounded in flight. See ExportSession.h for the
// guarantees; this is its machinery.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "RenderEngine/Assembly/AudioMix.h"
#include "RenderEngine/Assembly/MediaComposition.h"
#include "RenderEngine/Assembly/VideoComposition.h"

namespace kelvara::render_engine {

struct CompositionWriteJob {
  const MediaComposition* composition = nullptr;
  const VideoComposition* videoComposition = nullptr;
  const AudioMix* audioMix = nullptr;  ///< may be null
  std::filesystem::path output;
  std::size_t workers = 1;
  std::string x264Preset;  ///< empty: the writer's default
  int encoderThreads = 0;  ///< x264 threads; 0 lets x264 choose
  std::stop_token stop;
  /// Updated as frames are written (any thread may read them).
  std::atomic<std::int64_t>* framesWritten = nullptr;
  std::atomic<std::int64_t>* framesTotal = nullptr;
};

/// Output frames of a composition: every n with n × frameDuration < duration.
std::int64_t outputFrameCount(platform::MediaTime duration, platform::MediaTime frameDuration);

/// Runs the pipeline and finishes the file (see ExportSession.h). Throws as described there.
void writeComposition(const CompositionWriteJob& job);

}  // namespace kelvara::render_engine
