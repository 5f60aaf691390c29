// Audio and media files, as the importer, the transcriber and the frame analysis open them.
// Every reader documents one error type for a file it cannot read (MediaError,
// SpeechAudioFileError); the harnesses catch only that.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Media/AudioReader.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Speech/SpeechAudioFile.h"
#include "fuzz/Harness.h"
#include "fuzz/harnesses/HarnessSupport.h"

namespace kelvara::fuzz {
namespace {

using platform::MediaError;
using platform::MediaTime;

// A minute of output: enough for every path of the reader, short enough that the many inputs
// which legitimately describe long holes do not slow the fuzzer down. A reader that buffers
// without bound shows within one read() call, long before this.
constexpr std::int64_t kMaxFramesPerRead = 44100 * 60;

void readAudio(const std::filesystem::path& path, const platform::AudioReader::Options& options) {
  try {
    platform::AudioReader reader(path, options);
    while (reader.framesRead() < kMaxFramesPerRead) {
      const auto chunk = reader.read();
      if (!chunk) break;
      const std::size_t samples = static_cast<std::size_t>(chunk->frameCount) * options.format.channels;
      const std::size_t have = options.format.sampleFormat == platform::SampleFormat::s16 ? chunk->s16().size() : chunk->f32().size();
      if (chunk->frameCount <= 0 || chunk->frameCount > options.chunkFrames || have != samples)
        violated("audio-reader", "chunk of " + std::to_string(chunk->frameCount) + " frames holds " + std::to_string(have) + " samples");
    }
  } catch (const MediaError&) {
  }
}

}  // namespace

int fuzzSpeechAudioFile(const std::uint8_t* data, std::size_t size) {
  const auto path = writeScratchFile("speech-audio", data, size);
  try {
    platform::SpeechAudioFileReader reader(path);
    const int channels = reader.processingFormat().channelCount;
    if (channels < 1 || !(reader.processingFormat().sampleRate > 0) || reader.length() < 0 ||
        !std::isfinite(reader.durationSeconds()))
      violated("speech-audio-file", "implausible format " + reader.processingFormat().description());
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(4096) * channels);
    std::int64_t total = 0;
    while (const std::size_t frames = reader.read(buffer, 4096)) total += static_cast<std::int64_t>(frames);
    if (total != reader.length() || reader.framePosition() != total)
      violated("speech-audio-file", "read " + std::to_string(total) + " frames of " + std::to_string(reader.length()));
  } catch (const platform::SpeechAudioFileError&) {
  }
  return 0;
}

int fuzzProbeAsset(const std::uint8_t* data, std::size_t size) {
  const auto path = writeScratchFile("probe-asset", data, size);
  try {
    const auto info = platform::probeAsset(path);
    for (const auto& track : info.videoTracks) {
      (void)track.displayWidth();
      (void)track.displayHeight();
    }
  } catch (const MediaError&) {
  }
  return 0;
}

int fuzzFrameSampler(const std::uint8_t* data, std::size_t size) {
  const auto path = writeScratchFile("frame-sampler", data, size);
  try {
    platform::FrameSampler sampler(path, {.maxWidth = 64, .maxHeight = 64, .decoderThreads = 1});
    // Forward steps, a jump past the reseek distance, a step back, and a converted decode.
    const std::array<MediaTime, 6> times{MediaTime(0, 600), MediaTime(20, 600), MediaTime(300, 600),
                                         MediaTime(9000, 600), MediaTime(120, 600), MediaTime(1, 1)};
    for (const auto& t : times) {
      if (const auto frame = sampler.frameAt(t, MediaTime(1, 600))) {
        if (frame->width != sampler.outputWidth() || frame->height != sampler.outputHeight() ||
            frame->pixels.size() != static_cast<std::size_t>(frame->width) * frame->height * 4)
          violated("frame-sampler", "frame of " + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                                        " from a sampler of " + std::to_string(sampler.outputWidth()) + "x" +
                                        std::to_string(sampler.outputHeight()));
      }
    }
    if (auto decoded = sampler.decodedFrameAt(MediaTime(2, 1))) (void)decoded->convert();
  } catch (const MediaError&) {
  }
  return 0;
}

int fuzzAudioReader(const std::uint8_t* data, std::size_t size) {
  const auto path = writeScratchFile("audio-reader", data, size);
  // The importer's extraction format over the whole file, then a stereo float range.
  readAudio(path, {.format = {44100, 1, platform::SampleFormat::s16}, .chunkFrames = 4096});
  readAudio(path, {.format = {48000, 2, platform::SampleFormat::f32},
                   .timeRange = platform::MediaTimeRange{MediaTime(300, 600), MediaTime(600, 600)},
                   .chunkFrames = 1024});
  return 0;
}

}  // namespace kelvara::fuzz
