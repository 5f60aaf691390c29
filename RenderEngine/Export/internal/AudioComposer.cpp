/*
 * Produces a track's sound block by block: appendUpTo() asks render() for up to 8192 frames at the
 * current position, hands them to the writer and moves the position on. render() starts from
 * silence, copies in what the segments' files supply, then applies volume and limits. The open
 * reader, its unused samples and the segment index survive between calls, so the position only
 * moves forward and segments must be in composition order.
 */
#include "RenderEngine/Export/internal/AudioComposer.h"
#include "RenderEngine/internal/WideInt.h"

#include <algorithm>
#include <cmath>

namespace kelvara::render_engine {

using platform::MediaTime;

namespace {

// The sample index of a composition time (nearest).
std::int64_t sampleAt(const MediaTime& t, int rate) {
  const Int128 num = static_cast<Int128>(t.value) * rate;
  const Int128 den = t.timescale;
  // Half the divisor is added away from zero, so halves round outwards: 1/32000 s at 48000 Hz is
  // 1.5 samples and becomes 2.
  const Int128 q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
  return static_cast<std::int64_t>(q);
}

}  // namespace

AudioComposer::AudioComposer(const CompositionTrack& track, const AudioMixInputParameters* mix, int sampleRate,
                             int channels, std::int64_t totalFrames, std::stop_token stop)
    : track_(track), mix_(mix), sampleRate_(sampleRate), channels_(channels), total_(totalFrames), stop_(std::move(stop)) {}

void AudioComposer::appendUpTo(platform::Mp4Writer& writer, std::int64_t end) {
  end = std::min(end, total_);
  while (position_ < end) {
    const std::int64_t count = std::min<std::int64_t>(end - position_, 8192);
    render(count, scratch_);
    writer.appendAudio(scratch_);
    // Moved only after rendering, since render() takes position_ as the time of its first frame.
    position_ += count;
  }
}

void AudioComposer::render(std::int64_t count, std::vector<float>& out) {
  out.assign(static_cast<std::size_t>(count) * channels_, 0.0f);
  std::int64_t filled = 0;
  while (filled < count) {
    const std::int64_t at = position_ + filled;
    // Advance to the segment that covers `at` (segments are in composition order).
    while (segmentIndex_ < track_.segments.size() &&
           sampleAt(track_.segments[segmentIndex_].compositionRange().end(), sampleRate_) <= at) {
      // A new segment needs its own reader, so leftovers of the old one are dropped; clearing
      // readerDone_ lets the next reader open.
      ++segmentIndex_;
      reader_.reset();
      readerDone_ = false;
      buffered_.clear();
      bufferedOffset_ = 0;
    }
    if (segmentIndex_ >= track_.segments.size()) break;  // silence after the last segment
    const CompositionSegment& segment = track_.segments[segmentIndex_];
    const std::int64_t segStart = sampleAt(segment.compositionStart, sampleRate_);
    const std::int64_t segEnd = sampleAt(segment.compositionRange().end(), sampleRate_);
    if (at < segStart) {  // silence before this segment
      filled += std::min(count - filled, segStart - at);
      continue;
    }
    const std::int64_t want = std::min(count - filled, segEnd - at);
    // Without readerDone_, a file that ended early would be reopened here and its range played
    // again from the start.
    if (!reader_ && !readerDone_) {
      platform::AudioReader::Options options;
      options.format = platform::AudioFormat{sampleRate_, channels_, platform::SampleFormat::f32};
      options.timeRange = segment.sourceRange;
      options.tracks = platform::AudioReader::Tracks::first;
      reader_.emplace(track_.sourcePath, options, stop_);
    }
    std::int64_t got = 0;
    while (got < want) {
      const std::size_t available = (buffered_.size() - bufferedOffset_) / channels_;
      if (available == 0) {
        if (readerDone_) break;
        auto chunk = reader_->read();
        if (!chunk) {
          readerDone_ = true;
          reader_.reset();
          break;
        }
        const auto samples = chunk->f32();
        buffered_.assign(samples.begin(), samples.end());
        bufferedOffset_ = 0;
        continue;
      }
      // Surplus frames wait for the next pass or call: with 1024-frame chunks and 2000 wanted, the
      // second chunk gives 976 and keeps 48.
      const std::size_t take = std::min<std::size_t>(available, static_cast<std::size_t>(want - got));
      std::copy_n(buffered_.begin() + static_cast<std::ptrdiff_t>(bufferedOffset_), take * channels_,
                  out.begin() + static_cast<std::ptrdiff_t>((filled + got) * channels_));
      bufferedOffset_ += take * channels_;
      got += static_cast<std::int64_t>(take);
    }
    filled += want;  // what the file did not supply stays silent
  }

  // Volume and range.
  std::size_t change = 0;
  // Replayed from the first change in each block, so block boundaries don't affect the result.
  // Changes must be in time order, and one at exactly a sample's time already applies to it.
  float volume = 1;
  const auto* changes = mix_ ? &mix_->volumeChanges : nullptr;
  for (std::int64_t i = 0; i < count; ++i) {
    if (changes) {
      const MediaTime t(position_ + i, sampleRate_);
      while (change < changes->size() && !(t < (*changes)[change].time)) volume = (*changes)[change++].volume;
    }
    float* frame = out.data() + static_cast<std::size_t>(i) * channels_;
    for (int c = 0; c < channels_; ++c) frame[c] = std::clamp(frame[c] * volume, -1.0f, 1.0f);
  }
}

}  // namespace kelvara::render_engine
