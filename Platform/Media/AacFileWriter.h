#pragma once
// AAC-LC audio written to an M4A file (MPEG-4 audio container, FFmpeg's "ipod" muxer).
//
// Contract
// - The constructor creates a temporary file exclusively (never following or reusing an
//   existing entry) beside the destination, named ".<destination name>.<random>.partial", and
//   writes the container header. finish() completes the file, flushes it to disk and renames it
//   over the destination; until then the destination is not touched. An unfinished writer
//   (destroyed, cancelled or failed) removes its temporary file, so no partial output is ever
//   left behind.
// - Input: interleaved PCM at the writer's sample rate and channel count, s16 or f32; any
//   number of frames per append. Encoding is FFmpeg's native AAC-LC encoder at the given
//   bit rate. One such encoder runs at a few dozen times real time, so the sound is cut into
//   segments encoded side by side on worker threads, each with eight frames of the
//   neighbouring sound before and after it; only the packets decoding to the segment itself
//   are kept, so the joins decode like one continuous encoding (the encoders see the same
//   sound around each join). Memory stays bounded: at most encoderThreads segments are in
//   flight, and append() waits for the oldest when that many are.
// - One thread at a time. Errors: MediaError (ioFailed for the file steps, encodeFailed or
//   unsupported for the encoder and muxer). After an error the writer is unusable; its
//   temporary file is already gone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace kelvara::platform {

struct AacWriterSettings {
  int sampleRate = 44100;  ///< Hz
  int channels = 1;
  int bitRate = 128000;    ///< bits per second
  /// Encoding runs on up to this many threads at once (0: the machine's cores, at most 4).
  int encoderThreads = 0;
  /// Length of the independently encoded segments in AAC frames of 1024 samples (0: 256,
  /// about 6 s at 44.1 kHz).
  int segmentFrames = 0;
};

class AacFileWriter {
 public:
  AacFileWriter(const std::filesystem::path& destination, const AacWriterSettings& settings);
  ~AacFileWriter();
  AacFileWriter(const AacFileWriter&) = delete;
  AacFileWriter& operator=(const AacFileWriter&) = delete;

  void append(std::span<const std::int16_t> interleaved);
  void append(std::span<const float> interleaved);
  /// Completes the file and moves it into place. Calling it twice is an error.
  void finish();
  /// Discards everything written so far (idempotent; no-op after finish()).
  void cancel() noexcept;

  const std::filesystem::path& temporaryPath() const;
  /// Frames accepted so far.
  std::int64_t framesWritten() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvara::platform
