#pragma once
// The sound of one composition audio track as a stream of samples from composition time zero:
// each segment read from its file (first audio track, sample-exact range), silence where a
// segment's file ends early and outside segments, the mix's volume applied and samples kept in
// [−1, 1]. One thread; blocking reads.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Platform/Media/AudioReader.h"
#include "Platform/Media/Mp4Writer.h"
#include "RenderEngine/Assembly/AudioMix.h"
#include "RenderEngine/Assembly/MediaComposition.h"

namespace kelvara::render_engine {

class AudioComposer {
 public:
  /// `totalFrames` samples per channel in all, at `sampleRate`, `channels` interleaved.
  AudioComposer(const CompositionTrack& track, const AudioMixInputParameters* mix, int sampleRate, int channels,
                std::int64_t totalFrames, std::stop_token stop);

  /// Appends to the writer every sample before frame index `end` (clamped to the total) not yet
  /// appended.
  void appendUpTo(platform::Mp4Writer& writer, std::int64_t end);
  std::int64_t framesAppended() const { return position_; }

 private:
  // Fills `out` with frames [position_, position_ + count).
  void render(std::int64_t count, std::vector<float>& out);

  const CompositionTrack& track_;
  const AudioMixInputParameters* mix_;
  int sampleRate_;
  int channels_;
  std::int64_t total_;
  std::stop_token stop_;
  std::int64_t position_ = 0;

  // The segment being read.
  std::size_t segmentIndex_ = 0;
  std::optional<platform::AudioReader> reader_;
  bool readerDone_ = false;
  std::vector<float> buffered_;  // decoded, not yet used
  std::size_t bufferedOffset_ = 0;
  std::vector<float> scratch_;
};

}  // namespace kelvara::render_engine
