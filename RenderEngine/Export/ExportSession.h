#pragma once
// Writes a composition to an MP4 file: the last step of every clip render.
//
// Contract
// - exportAsset() draws every output frame of the composition (frame n at n × frameDuration,
//   for every such time before the composition's duration) through the video composition's
//   compositor and encodes the frames and the composition's audio: H.264 High, yuv420p, BT.709,
//   CRF 18, constant frame rate, AAC-LC 48 kHz (mono 128 kbit/s, stereo 192 kbit/s), MP4 with
//   its index in front (faststart). The only preset is presetHighestQuality, the only file type
//   mpeg4; anything else, a composition without video or a video composition without
//   instructions or compositor throws ExportError::sessionCreationFailed before anything is
//   written.
// - The frame pipeline: source frames are decoded on the calling thread, composed on up to
//   Options::workers pool threads (Platform/Concurrency orderedParallelMap) and encoded in order
//   on the calling thread, with a bounded number of frames in flight: memory does not grow with
//   the clip's length. The file is the same, bit for bit, whatever the number of workers.
//   Frames are composed straight into the encoder's Y'CbCr picture (ShortVideoCompositor's
//   Yuv420View form): only the bands overlays draw on pass through BGRA.
// - The encoder runs Options::encoderThreads threads (encoderThreadCount). x264's output depends
//   on its thread count, so that count is a function of the options and the processors this
//   process may use only: never of how many exports run beside this one. Equal options on an
//   equal processor count give the same file, bit for bit.
// - Audio: the composition's first audio track, its segments read from their files' first
//   audio tracks (sample-exact), silence where a segment's file ends early; the audio mix's
//   volume for that track multiplies the samples, which are kept within [−1, 1].
// - Video: a segment asks its file for the frame displayed at the segment's source time. Past
//   the end of the source track (within a quarter second before its end, or after it) the last
//   frame is held; a source that gives no frame elsewhere makes the compositor fail (−2).
// - The output is replaced only when the new file is complete: it is written under a temporary
//   name beside it and renamed at the end. A failure or cancellation removes the temporary file
//   and leaves an existing output untouched. A finished file that is missing or empty throws
//   ExportError::outputFileNotCreated.
// - Errors pass through unchanged: the sources' MediaError, the compositor's CompositorError,
//   the encoder's MediaError; std::system_error when the finished file's size cannot be read
//   (the file stays). Cancellation (cancel() from another thread, or the calling task's) ends
//   the export with kelvara::CancellationError.
// - An actor: exportAsset() blocks its caller; cancel() and progress() may be called from any
//   thread meanwhile. One export at a time per session.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "RenderEngine/Assembly/AudioMix.h"
#include "RenderEngine/Assembly/MediaComposition.h"
#include "RenderEngine/Assembly/VideoComposition.h"

namespace kelvara {

class ExportSession {
 public:
  /// The "highest quality" preset: the encoder settings above.
  static constexpr const char* presetHighestQuality = "HighestQuality";
  enum class FileType { mpeg4 };

  struct Options {
    /// Compositor workers; 0 chooses from the processor count.
    std::size_t workers = 0;
    /// x264 preset; empty takes the writer's default (KELVARA_X264_PRESET or "medium").
    std::string x264Preset;
    /// Encoder threads; 0 chooses from the processor count (encoderThreadCount).
    int encoderThreads = 0;
  };

  ExportSession();
  explicit ExportSession(Options options);
  ~ExportSession();
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  void exportAsset(const MediaComposition& asset, const VideoComposition& videoComposition,
                   const std::optional<AudioMix>& audioMix, const std::filesystem::path& outputURL,
                   const std::string& presetName, FileType fileType);

  /// Stops the export in progress, if any (it ends with CancellationError), and logs.
  void cancel();
  /// Frames written / frames to write of the export in progress (0 … 1), 0 when none.
  float progress() const;

  /// The compositor workers an export uses with these options.
  static std::size_t workerCount(const Options& options);
  /// How many exports the configuration lets a caller run at once (the Render pass's clips):
  /// 1 or 2, from the usable processors and the memory a clip in flight holds (see the .cpp).
  static std::size_t concurrentExports();
  /// The encoder threads an export uses with these options: encoderThreads when set, else the
  /// usable processors divided by concurrentExports(), between 2 and 8.
  static int encoderThreadCount(const Options& options);

 private:
  struct Run;
  Options options_;
  mutable std::mutex mutex_;
  std::shared_ptr<Run> currentExport_;
};

}  // namespace kelvara
