/*
 * Wraps the FFmpeg calls that the media code builds on, turning error codes into exceptions and
 * giving FFmpeg objects owners that free them. InputFile opens and probes a file, then
 * readPacket() delivers its packets; a stop request aborts blocking I/O through
 * interruptCallback() and surfaces as CancellationError. The other helpers pick tracks, open a
 * decoder for a stream, and convert between stream ticks and MediaTime with products wider than 64
 * bits.
 */
#include "Platform/Media/internal/FFmpeg.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/internal/Int128.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace kelvara::platform::detail {

void initialize() {
  // Concurrent first callers wait until the settings are in place. The environment is read just
  // that once, and an unknown level leaves logging off.
  static std::once_flag once;
  std::call_once(once, [] {
    int level = AV_LOG_QUIET;
    if (const char* env = std::getenv("KELVARA_FFMPEG_LOG")) {
      if (!std::strcmp(env, "error")) level = AV_LOG_ERROR;
      else if (!std::strcmp(env, "warning")) level = AV_LOG_WARNING;
      else if (!std::strcmp(env, "info")) level = AV_LOG_INFO;
      else if (!std::strcmp(env, "debug")) level = AV_LOG_DEBUG;
    }
    av_log_set_level(level);
    // Demuxers size some tables from counts in a file's header before reading them: a 48-byte
    // MP4 'trun' box can claim 2 GB of index entries. Real media never needs anything near
    // this at once (an 8K frame of 16-bit 4:4:4 is 200 MB), so a larger request is a damaged
    // file and fails as out of memory.
    av_max_alloc(kMaxAllocationBytes);
  });
}

int check(int rc, MediaError::Kind kind, const char* operation) {
  if (rc < 0) throw MediaError(kind, operation, rc);
  return rc;
}

FramePtr makeFrame() {
  FramePtr f(av_frame_alloc());
  if (!f) throw MediaError(MediaError::Kind::decodeFailed, "av_frame_alloc", AVERROR(ENOMEM));
  return f;
}

PacketPtr makePacket() {
  PacketPtr p(av_packet_alloc());
  if (!p) throw MediaError(MediaError::Kind::decodeFailed, "av_packet_alloc", AVERROR(ENOMEM));
  return p;
}

// FFmpeg polls this during blocking I/O and gives up when the result is non-zero. opaque is the
// InputFile itself, so the object must stay at its address; its deleted copy operations rule out
// moves as well.
int InputFile::interruptCallback(void* opaque) {
  auto* self = static_cast<InputFile*>(opaque);
  return self->stop_.stop_requested() ? 1 : 0;
}

InputFile::InputFile(const std::filesystem::path& path, std::stop_token stop) : path_(path), stop_(std::move(stop)) {
  initialize();
  ctx_ = avformat_alloc_context();
  if (!ctx_) throw MediaError(MediaError::Kind::openFailed, "avformat_alloc_context", AVERROR(ENOMEM));
  // Installed before the open, so that a slow open can be cancelled too.
  ctx_->interrupt_callback.callback = &InputFile::interruptCallback;
  ctx_->interrupt_callback.opaque = this;
  // On failure avformat_open_input frees the context itself.
  int rc = avformat_open_input(&ctx_, path.c_str(), nullptr, nullptr);
  if (rc < 0) {
    ctx_ = nullptr;
    if (stop_.stop_requested()) throw CancellationError();
    throw MediaError(MediaError::Kind::openFailed, "avformat_open_input", rc, path.filename().string());
  }
  rc = avformat_find_stream_info(ctx_, nullptr);
  if (rc < 0) {
    // The destructor does not run when a constructor throws, so the context has to be closed here.
    // The stop check then comes before the error, because an aborted probe also ends in a negative
    // code.
    avformat_close_input(&ctx_);
    if (stop_.stop_requested()) throw CancellationError();
    throw MediaError(MediaError::Kind::openFailed, "avformat_find_stream_info", rc, path.filename().string());
  }
}

InputFile::~InputFile() {
  if (ctx_) avformat_close_input(&ctx_);
}

bool InputFile::readPacket(AVPacket* pkt) {
  const int rc = av_read_frame(ctx_, pkt);
  if (rc == AVERROR_EOF) return false;
  if (rc < 0) {
    // Cancellation is tested before end of file, so a stopped read is not mistaken for a finished
    // one.
    if (stop_.stop_requested() || rc == AVERROR_EXIT) throw CancellationError();
    // A demuxer that hits the end of a truncated file may report an I/O error instead of EOF.
    if (ctx_->pb && avio_feof(ctx_->pb)) return false;
    throw MediaError(MediaError::Kind::decodeFailed, "av_read_frame", rc);
  }
  return true;
}

bool isVideoTrack(const AVStream* st) {
  return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool isAudioTrack(const AVStream* st) { return st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO; }

int firstVideoTrack(const AVFormatContext* ctx) {
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (isVideoTrack(ctx->streams[i])) return static_cast<int>(i);
  return -1;
}

AVRational nominalFrameRate(const AVStream* st) {
  // An unknown rate has a zero in it, so both terms must be positive before a rate is accepted.
  for (const AVRational rate : {st->avg_frame_rate, st->r_frame_rate})
    if (rate.num > 0 && rate.den > 0) return rate;
  return {0, 1};
}

CodecContextPtr openDecoder(const AVStream* st, int threads) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec)
    throw MediaError(MediaError::Kind::unsupported, "avcodec_find_decoder", AVERROR_DECODER_NOT_FOUND,
                     avcodec_get_name(st->codecpar->codec_id));
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) throw MediaError(MediaError::Kind::decodeFailed, "avcodec_alloc_context3", AVERROR(ENOMEM));
  check(avcodec_parameters_to_context(ctx.get(), st->codecpar), MediaError::Kind::decodeFailed,
        "avcodec_parameters_to_context");
  // Packets carry timestamps in the stream's own ticks, and the decoder needs this unit to
  // interpret them.
  ctx->pkt_timebase = st->time_base;
  ctx->thread_count = threads;
  check(avcodec_open2(ctx.get(), codec, nullptr), MediaError::Kind::unsupported, "avcodec_open2");
  return ctx;
}

MediaTime streamTime(std::int64_t pts, AVRational tb) {
  // Pts 3 at 1001/30000 becomes {3003, 30000}: the fraction is neither reduced nor rounded. The
  // wide product lets the range check run before narrowing.
  const Int128 v = static_cast<Int128>(pts) * tb.num;
  if (tb.den <= 0 || v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
    throw MediaError(MediaError::Kind::decodeFailed, "timestamp out of range");
  return {static_cast<std::int64_t>(v), tb.den};
}

std::int64_t toStreamTimestampFloor(const MediaTime& t, AVRational tb) {
  // ticks = t.value / t.timescale * tb.den / tb.num, rounded down.
  const Int128 num = static_cast<Int128>(t.value) * tb.den;
  const Int128 den = static_cast<Int128>(t.timescale) * tb.num;
  if (den <= 0) throw MediaError(MediaError::Kind::invalidArgument, "bad time base");
  Int128 q = num / den;
  // Division truncates towards zero, so an inexact negative result needs one more step down: -1/2
  // s at time base 1/25 gives -25 / 2 = -12, then -13.
  if ((num % den != 0) && (num < 0)) --q;
  // Times out of range are clamped, not rejected; stopping at half the range leaves room to add or
  // subtract a moderate offset without overflow.
  if (q > std::numeric_limits<std::int64_t>::max() / 2) return std::numeric_limits<std::int64_t>::max() / 2;
  if (q < std::numeric_limits<std::int64_t>::min() / 2) return std::numeric_limits<std::int64_t>::min() / 2;
  return static_cast<std::int64_t>(q);
}

}  // namespace kelvara::platform::detail
