#pragma once
// Rendered clips written as H.264 video (and optionally AAC audio) in an MP4 file.
//
// Contract
// - Video: H.264 High profile through libx264, 4:2:0 8-bit, constant frame rate (frame n has
//   presentation time n / framesPerSecond exactly), constant quality (CRF), a keyframe at least
//   every keyframeInterval frames, tagged BT.709 (primaries, transfer, matrix) and limited range.
//   The x264 preset is the settings' one; by default "medium", or KELVARA_X264_PRESET when set
//   (CI uses "veryfast").
// - Frames are BGRA (B, G, R, A bytes per pixel, premultiplied; alpha is ignored: rendered
//   frames are opaque) of exactly the settings' size, converted to Y'CbCr with the BT.709 matrix
//   in limited range — or pictures already in that format, written by the caller into
//   blankFrame().
// - Audio, when the settings have it: AAC-LC at the given rate, channel count and bit rate, from
//   interleaved PCM whose sample 0 plays with frame 0 (the encoder's priming is hidden by an
//   edit list). Without audio settings the file has no audio track.
// - The file is MP4 with its index in front of the media data (faststart). It is written under a
//   temporary name in the destination's folder (".<name>.<random>.partial", created exclusively)
//   and renamed over the destination only by a successful finish(). A failure, cancel(), a
//   cancellation or destruction before finish() removes the temporary file; an existing
//   destination stays untouched until the new file is complete. finish() without a single video
//   frame is an error, never an empty file.
// - Threads: construction, append(), appendAudio(), finish() and cancel() from one thread at a
//   time. prepare() is thread-safe: any number of threads may convert frames at once, also while
//   another thread appends, so a pipelined renderer converts on its workers and the encoding
//   thread only encodes. The frame counters may be read from any thread (for progress). libx264
//   and the AAC encoder run threads of their own inside.
// - Cancellation: the stop token given at construction and the calling task's cancellation
//   (checkCancellation) are checked before every frame, every audio append and between the
//   packets finish() drains; either ends the write with kelvara::CancellationError, with the
//   temporary file already removed. Another thread stops a write through the stop token.
// - Errors: MediaError (invalidArgument for bad settings or a frame of the wrong size;
//   unsupported when libx264 is not available; encodeFailed, ioFailed). After an error the
//   writer is unusable and its temporary file is gone.
//
// Example:
//   Mp4Writer writer(out, {.audio = AacWriterSettings{.sampleRate = 48000, .channels = 1}});
//   for (...) { writer.append(frame); writer.appendAudio(samplesOfThatFrame); }
//   writer.finish();

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "Platform/Media/AacFileWriter.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/Media/Yuv420Picture.h"

namespace kelvara::platform {

/// The x264 preset of rendered clips unless the environment says otherwise.
inline constexpr const char* kDefaultX264Preset = "medium";

/// KELVARA_X264_PRESET when it names an x264 preset, else kDefaultX264Preset (an unknown name
/// is logged once and ignored).
std::string defaultX264Preset();

/// True for the names x264 knows: ultrafast, superfast, veryfast, faster, fast, medium, slow,
/// slower, veryslow, placebo.
bool isX264Preset(const std::string& name);

struct Mp4WriterSettings {
  int width = 1080;  ///< pixels, even
  int height = 1920; ///< pixels, even
  int framesPerSecond = 30;
  int crf = 18;  ///< x264 constant-rate factor (lower is better; 18 is visually lossless)
  std::string x264Preset = defaultX264Preset();
  int keyframeInterval = 60;  ///< frames
  int videoThreads = 0;       ///< x264 threads; 0 lets x264 choose (the encoded bits depend on it)
  std::optional<AacWriterSettings> audio{};  ///< none: the file has no audio track
};

class Mp4Writer {
 public:
  /// A frame in the encoder's picture format (Yuv420Picture.h), ready for append(): converted
  /// by prepare(), or filled in by its owner through picture() after blankFrame().
  class PreparedFrame {
   public:
    PreparedFrame(PreparedFrame&&) noexcept;
    PreparedFrame& operator=(PreparedFrame&&) noexcept;
    ~PreparedFrame();

    /// The picture's planes, writable by the frame's owner until it is appended.
    Yuv420View picture() const;

   private:
    friend class Mp4Writer;
    struct Data;
    explicit PreparedFrame(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
  };

  Mp4Writer(const std::filesystem::path& destination, const Mp4WriterSettings& settings, std::stop_token stop = {});
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  const Mp4WriterSettings& settings() const;

  /// Converts a BGRA frame of the settings' size (rows top to bottom, bytesPerRow >= width * 4).
  /// Thread-safe; the pixels are only read during the call. Its errors (MediaError) leave the
  /// writer as it was.
  PreparedFrame prepare(const std::uint8_t* bgra, int bytesPerRow) const;
  PreparedFrame prepare(const VideoFrame& frame) const;
  /// A picture of the settings' size for the caller to fill in (its pixel values are
  /// unspecified), so a renderer can write the encoder's format directly. Thread-safe.
  PreparedFrame blankFrame() const;

  /// Appends the next frame (frame n is shown from n / framesPerSecond).
  void append(PreparedFrame&& frame);
  /// Converts on the calling thread and appends; the pixels are only read during the call.
  void append(const VideoFrame& frame);
  void append(const std::uint8_t* bgra, int bytesPerRow);

  /// Appends interleaved PCM (the audio settings' channel count). MediaError(invalidArgument)
  /// when the writer has no audio track.
  void appendAudio(std::span<const float> interleaved);
  void appendAudio(std::span<const std::int16_t> interleaved);

  /// Encodes what is still buffered, completes the file and moves it into place. Calling it
  /// twice is an error.
  void finish();
  /// Discards everything written so far (idempotent; no-op after finish()).
  void cancel() noexcept;

  /// Frames appended so far / frames encoded and written into the file so far.
  std::int64_t framesAppended() const;
  std::int64_t framesWritten() const;
  /// Audio frames (samples per channel) appended so far.
  std::int64_t audioFramesAppended() const;
  /// The temporary file while writing; empty once finished or discarded.
  const std::filesystem::path& temporaryPath() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvara::platform
