#pragma once
// Exact-time frame sampling: the picture a player shows at each requested time, upright, as BGRA.
//
// Contract
// - Opens its own input and decoder for the first video track of the file (a video stream that
//   is not attached cover art). One FrameSampler is used by one thread at a time; separate
//   samplers (also on the same file) are independent and may run in parallel.
// - Times are presentation times of the file's timeline in seconds, as rational MediaTimes
//   (any timescale; callers use 600). They are not shifted by the container's start time.
// - frameAt(t, tolerance) gives the frame displayed at t: the last frame whose presentation
//   time is <= t + tolerance. A time before the first frame gets the first frame (nothing else
//   is shown then). A time at or after the end of the last frame's display interval
//   (+ tolerance) gets std::nullopt, as does any time when the track has no decodable frame.
// - Cost: the first request seeks once to the keyframe at or before it; later requests with
//   non-decreasing times decode forward from where the previous one stopped, never seeking
//   per sample. A request earlier than the previous one seeks again (correct, but slow); so
//   does a jump forward of more than Options::reseekDistance past the last decoded frame.
// - Frames come upright: the track's display matrix (rotation and mirroring in 90° steps) is
//   applied after decoding, so a portrait phone video with a 90° matrix and a 1920x1080 coded
//   size yields 1080x1920 frames. Non-square pixel aspect ratios are not corrected by frameAt;
//   the crop conversion below corrects them.
// - Errors: the constructor throws MediaError (openFailed, noVideoTrack, unsupported) for a file
//   it cannot sample. frameAt throws MediaError for I/O failures and kelvara::CancellationError
//   when the stop token given at construction is triggered; a corrupt packet is skipped, so a
//   damaged region yields the nearest earlier good frame, or std::nullopt. After an exception
//   the sampler may be used again (the next request seeks).
// - decodedFrameAt(t, tolerance) takes the same frame as frameAt but leaves the colour
//   conversion, scaling and re-orientation (about half the cost of a sample) to
//   DecodedFrame::convert(), which may run on another thread. The pictures are identical.
// - DecodedFrame::convert(crop, width, height) is the renderer's conversion: a rectangle of the
//   upright picture in display pixels (displaySize(): sample aspect ratio applied, then the
//   display matrix), scaled to the given size as BGRA, in one swscale pass that reads only the
//   rectangle. A rotated phone video is cropped upright; an anamorphic one keeps circles round.
//   Colours: the frame's own matrix and range (untagged: BT.709 from 720 lines up, else BT.601).
//   Sources of more than 8 bits (10-bit, HDR) are converted to 8 bits without tone mapping.
//   The crop origin is rounded to the chroma grid of the coded picture (even coordinates for
//   4:2:0) and the size to whole coded pixels: at most one coded pixel off the exact rectangle
//   on each edge. One conversion context per thread is reused while the crop size stays the same.
//
// Example (face sampling every 0.1 s over [start, end)):
//   FrameSampler sampler(path);
//   for (MediaTime t = start; t < end; t += MediaTime(60, 600))
//     if (auto frame = sampler.frameAt(t, MediaTime(1, 600))) detect(*frame);

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Platform/Media/CropRect.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/Media/Yuv420Picture.h"

namespace kelvara::platform {

class FrameSampler {
 public:
  struct Options {
    /// When set, frames are scaled down (never up) so the upright frame fits in this box,
    /// keeping the aspect ratio. Scaling happens during colour conversion, so it is cheaper
    /// than converting at full size and resizing afterwards.
    std::optional<int> maxWidth{};
    std::optional<int> maxHeight{};
    /// Decoder threads; 0 lets FFmpeg choose. Parallel samplers may want 1 or 2 each.
    int decoderThreads = 0;
    /// A forward jump larger than this (seconds past the last decoded frame) seeks instead of
    /// decoding everything in between.
    double reseekDistance = 10.0;
  };

  explicit FrameSampler(const std::filesystem::path& path);
  FrameSampler(const std::filesystem::path& path, const Options& options, std::stop_token stop = {});
  ~FrameSampler();
  FrameSampler(FrameSampler&&) noexcept;
  FrameSampler& operator=(FrameSampler&&) noexcept;

  /// Size of the frames this sampler delivers (upright, after any scaling).
  int outputWidth() const;
  int outputHeight() const;
  /// Nominal frame rate of the track (frames per second; 0 when unknown).
  double nominalFrameRate() const;

  /// A picture size in square display pixels (may be fractional for anamorphic sources).
  struct DisplaySize {
    double width = 0;
    double height = 0;
  };
  /// The upright display size of the track's pictures (coded size, sample aspect ratio applied
  /// to the width, turned by the display matrix): the space of crop rectangles.
  DisplaySize displaySize() const;

  /// A decoded picture not yet converted to BGRA. It holds a reference to the decoder's buffer
  /// (about 3 MB for 1080p), independent of the sampler: it may outlive the sampler and be
  /// converted on any thread, concurrently with the sampler and with other DecodedFrames.
  class DecodedFrame {
   public:
    DecodedFrame(DecodedFrame&&) noexcept;
    DecodedFrame& operator=(DecodedFrame&&) noexcept;
    ~DecodedFrame();
    /// Presentation time of the frame in the stream's timeline.
    MediaTime presentationTime() const;
    /// The upright BGRA frame, exactly as frameAt gives it. Throws MediaError when the picture
    /// cannot be converted. Not for concurrent calls on one DecodedFrame.
    VideoFrame convert() const;
    /// This picture's upright display size (see FrameSampler::displaySize()).
    DisplaySize displaySize() const;
    /// The rectangle `crop` of the upright picture (display pixels, see the contract above)
    /// scaled to outWidth x outHeight BGRA. A rectangle reaching up to one pixel past an edge is
    /// moved inside; MediaError(invalidArgument) for an empty, non-finite or outside rectangle
    /// or a bad output size. The second form reuses `into`'s memory. Concurrent calls on
    /// different DecodedFrames (or the same one) are fine.
    VideoFrame convert(const CropRect& crop, int outWidth, int outHeight) const;
    void convert(const CropRect& crop, int outWidth, int outHeight, VideoFrame& into) const;
    /// The same rectangle scaled straight into a picture in the encoder's format (BT.709
    /// limited-range 4:2:0, Yuv420Picture.h) of the view's size, skipping BGRA: one swscale pass
    /// for upright BT.709 Y'CbCr sources (any range or bit depth), through BGRA and
    /// Yuv420Picture's storeBgra for every other (so those pictures are as before).
    void convert(const CropRect& crop, const Yuv420View& into) const;

   private:
    friend class FrameSampler;
    struct Data;
    explicit DecodedFrame(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
  };

  /// The frame displayed at `time` (see the contract above). tolerance must be >= 0.
  std::optional<VideoFrame> frameAt(const MediaTime& time, const MediaTime& tolerance = MediaTime::zero());
  /// The same frame as frameAt, decoded but not converted (same errors, except conversion's).
  std::optional<DecodedFrame> decodedFrameAt(const MediaTime& time, const MediaTime& tolerance = MediaTime::zero());

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvara::platform
