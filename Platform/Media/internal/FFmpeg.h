#pragma once
// Internal to Platform/Media (and the render engine's readers/writers built on it): owning
// wrappers for FFmpeg objects and the checked calls every media operation goes through.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaTime.h"

namespace kelvara::platform::detail {

struct InputDeleter {
  void operator()(AVFormatContext* ctx) const noexcept { avformat_close_input(&ctx); }
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* ctx) const noexcept { avcodec_free_context(&ctx); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const noexcept { sws_freeContext(s); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};
struct FilterGraphDeleter {
  void operator()(AVFilterGraph* g) const noexcept { avfilter_graph_free(&g); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

/// The largest single allocation FFmpeg may make (bytes); set by initialize().
inline constexpr std::size_t kMaxAllocationBytes = std::size_t{512} << 20;

/// Silences FFmpeg's own stderr logging (KELVARA_FFMPEG_LOG=<level> turns it back on:
/// error, warning, info, debug) and caps FFmpeg's single allocations at kMaxAllocationBytes.
/// Idempotent; called by every entry point.
void initialize();

/// Throws MediaError(kind, operation, rc) when rc < 0; returns rc otherwise.
int check(int rc, MediaError::Kind kind, const char* operation);

FramePtr makeFrame();
PacketPtr makePacket();

/// An opened, probed input file. The stop token (when given) interrupts blocking I/O: a
/// cancelled open/read fails with AVERROR_EXIT, which the callers turn into CancellationError.
class InputFile {
 public:
  InputFile(const std::filesystem::path& path, std::stop_token stop = {});
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  AVFormatContext* get() const { return ctx_; }
  AVFormatContext* operator->() const { return ctx_; }
  bool interrupted() const { return stop_.stop_requested(); }
  const std::filesystem::path& path() const { return path_; }

  /// Reads the next packet into pkt. False at the end of the file. Throws MediaError for read
  /// errors and CancellationError when interrupted.
  bool readPacket(AVPacket* pkt);

 private:
  static int interruptCallback(void* opaque);
  std::filesystem::path path_;
  std::stop_token stop_;
  AVFormatContext* ctx_ = nullptr;
};

/// True when the stream is a video track: a video stream that is not attached cover art.
bool isVideoTrack(const AVStream* st);
bool isAudioTrack(const AVStream* st);

/// Index of the first video track, or -1.
int firstVideoTrack(const AVFormatContext* ctx);

/// The stream's nominal frame rate: its average rate, else its base rate; {0, 1} when neither
/// is known.
AVRational nominalFrameRate(const AVStream* st);

/// A decoder opened for the stream's parameters, with the packet time base set.
/// threads: 0 = FFmpeg's automatic choice.
CodecContextPtr openDecoder(const AVStream* st, int threads = 0);

/// A stream timestamp as an exact media time ({pts * tb.num, tb.den}).
MediaTime streamTime(std::int64_t pts, AVRational tb);
/// The last stream timestamp whose time is at or before t (floor).
std::int64_t toStreamTimestampFloor(const MediaTime& t, AVRational tb);

}  // namespace kelvara::platform::detail
