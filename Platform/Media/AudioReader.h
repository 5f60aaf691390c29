#pragma once
// Decoding of a file's sound: every audio track, mixed, resampled to one requested PCM format.
//
// Contract
// - All audio tracks of the file (in file order) are decoded and summed sample by sample (no
//   scaling by the track count: two tracks at full scale can clip, as a mixer would), then
//   converted to the requested rate, channel count and sample format. With
//   Options::tracks = Tracks::first only the first audio track is read (the renderer's choice). Down-mixing uses
//   FFmpeg's standard matrices. Integer output saturates instead of wrapping.
// - Output sample positions are timeline positions: a track that starts late, or has a hole
//   in its timestamps, is padded with silence there, so frame n of the output is the sound at
//   time n / rate (from the range's start). Never beyond the file's own duration, and never
//   for a hole longer than ten minutes: that is taken for a damaged timestamp, and the sound
//   after it follows on directly. Silence is made as the output is read, a chunk at a time.
// - With a time range, only the sound in [start, start + duration) of the file's timeline is
//   delivered (sample-exact, after one seek); the output still starts at frame 0. Without one,
//   the whole file is delivered.
// - Output comes in chunks of Options::chunkFrames frames (the last one may be shorter);
//   samples are interleaved. Chunk::firstFrame counts frames from the start of the output.
// - One AudioReader is used by one thread at a time; separate readers are independent.
// - Errors: the constructor throws MediaError (openFailed; noAudioTrack when the file has no
//   audio track; unsupported when a track cannot be decoded or states a sample rate outside
//   [minSampleRate, maxSampleRate]; invalidArgument for an output format outside it). read()
//   throws MediaError for I/O failures and kelvara::CancellationError once the stop token is
//   triggered (checked before every chunk and while blocking on I/O). Damaged packets are
//   skipped.
//
// Example (PocketSphinx input):
//   AudioReader reader(path, {.format = {16000, 1, SampleFormat::s16}, .chunkFrames = 4096});
//   while (auto chunk = reader.read()) process(chunk->s16());

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "Platform/Media/MediaTime.h"

namespace kelvara::platform {

enum class SampleFormat {
  s16,  ///< signed 16-bit, native (little) endian
  f32,  ///< 32-bit float in [-1, 1]
};

struct AudioFormat {
  int sampleRate = 44100;  ///< frames per second
  int channels = 1;        ///< 1 = mono, 2 = stereo, … (FFmpeg's default layout for the count)
  SampleFormat sampleFormat = SampleFormat::s16;
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

struct AudioChunk {
  std::int64_t firstFrame = 0;  ///< index of the chunk's first frame in the output
  int frameCount = 0;
  AudioFormat format;
  std::vector<std::uint8_t> data;  ///< frameCount * channels samples, interleaved

  /// The samples as s16 / f32 (empty when the chunk is of the other format).
  std::span<const std::int16_t> s16() const;
  std::span<const float> f32() const;
  /// Time of the first frame in the output (frames / rate).
  MediaTime startTime() const { return {firstFrame, format.sampleRate}; }
};

class AudioReader {
 public:
  /// The sample rates read or produced (Hz): every rate real recordings use. Resampling from
  /// or to a rate outside them costs memory out of all proportion to the file (a rate of 6 Hz
  /// turns each sample into 7,350 at 44.1 kHz; 845 MHz needs gigabytes of filter tables).
  static constexpr int minSampleRate = 1000;
  static constexpr int maxSampleRate = 768000;

  /// Which audio tracks make the sound.
  enum class Tracks {
    all,    ///< every audio track, mixed
    first,  ///< the first audio track in file order alone
  };

  struct Options {
    AudioFormat format{};
    std::optional<MediaTimeRange> timeRange{};
    int chunkFrames = 4096;
    Tracks tracks = Tracks::all;
  };

  AudioReader(const std::filesystem::path& path, const Options& options, std::stop_token stop = {});
  ~AudioReader();
  AudioReader(AudioReader&&) noexcept;
  AudioReader& operator=(AudioReader&&) noexcept;

  /// Number of audio tracks being read and mixed (>= 1; 1 with Tracks::first).
  int trackCount() const;
  const AudioFormat& format() const;

  /// The next chunk, or std::nullopt once everything has been delivered.
  std::optional<AudioChunk> read();

  /// Frames delivered so far.
  std::int64_t framesRead() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Reads the whole file (or range) and hands each chunk to `sink` on the calling thread.
/// Returns the number of frames delivered. Errors as AudioReader.
std::int64_t decodeAudio(const std::filesystem::path& path, const AudioReader::Options& options,
                         const std::function<void(const AudioChunk&)>& sink, std::stop_token stop = {});

}  // namespace kelvara::platform
