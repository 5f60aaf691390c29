#include "Platform/Media/FrameSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/Yuv420Picture.h"
#include "Platform/Media/internal/CropGeometry.h"
#include "Platform/Media/internal/DisplayMatrix.h"
#include "Platform/Media/internal/FFmpeg.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kelvara::platform {

using namespace detail;

namespace {

// The stored value of an FFmpeg enumeration field. Decoders copy colour descriptions from the
// bitstream unchecked (MPEG-4 Part 2 takes any 8-bit value), so the field may hold a number
// that is no enumerator; reading it as the enum type would be undefined.
template <class E>
int rawEnumValue(const E& field) {
  static_assert(sizeof(E) == sizeof(int));
  int value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return sum;
}

int swsColorspace(const AVFrame* f) {
  switch (rawEnumValue(f->colorspace)) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;  // the usual guess for untagged video
  }
}

bool isFullRange(const AVFrame* f) {
  if (rawEnumValue(f->color_range) == AVCOL_RANGE_JPEG) return true;
  switch (f->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P: return true;
    default: return false;
  }
}

// What a decoded picture becomes: its size after scaling (before and after re-orientation).
struct Geometry {
  int scaledW = 0, scaledH = 0;
  int outW = 0, outH = 0;
  Orientation orientation;
  AVRational timeBase{0, 1};
  AVRational sampleAspect{0, 1};  // the container's, {0, 1} when it gives none
};

// `sws` is a conversion context cache, reused while the source format and sizes stay the same.
VideoFrame convertFrame(const AVFrame* f, std::int64_t ts, const Geometry& g, SwsPtr& sws) {
  const int scaledW = g.scaledW, scaledH = g.scaledH, outW = g.outW, outH = g.outH;
  const Orientation& orientation = g.orientation;
  if (f->width <= 0 || f->height <= 0 || f->format < 0)
    throw MediaError(MediaError::Kind::decodeFailed, "FrameSampler: empty frame");
  const auto srcFormat = static_cast<AVPixelFormat>(f->format);
  SwsContext* ctx = sws_getCachedContext(sws.release(), f->width, f->height, srcFormat, scaledW, scaledH,
                                         AV_PIX_FMT_BGRA, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                         nullptr, nullptr, nullptr);
  if (!ctx) throw MediaError(MediaError::Kind::unsupported, "sws_getCachedContext", 0, av_get_pix_fmt_name(srcFormat) ? av_get_pix_fmt_name(srcFormat) : "?");
  sws.reset(ctx);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(srcFormat);
  if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
    // Only meaningful for YUV sources; RGB input ignores it.
    const int rc = sws_setColorspaceDetails(ctx, sws_getCoefficients(swsColorspace(f)), isFullRange(f) ? 1 : 0,
                                            sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    if (rc < 0) throw MediaError(MediaError::Kind::unsupported, "sws_setColorspaceDetails", rc);
  }

  VideoFrame out;
  out.width = outW;
  out.height = outH;
  out.bytesPerRow = outW * 4;
  out.presentationTime = streamTime(ts, g.timeBase);
  out.pixels.resize(static_cast<std::size_t>(outW) * outH * 4);

  std::vector<std::uint8_t> scratch;
  std::uint8_t* target = out.pixels.data();
  if (!orientation.isIdentity()) {
    scratch.resize(static_cast<std::size_t>(scaledW) * scaledH * 4);
    target = scratch.data();
  }
  std::uint8_t* dst[4] = {target, nullptr, nullptr, nullptr};
  int dstStride[4] = {scaledW * 4, 0, 0, 0};
  const int rows = sws_scale(ctx, f->data, f->linesize, 0, f->height, dst, dstStride);
  if (rows <= 0) throw MediaError(MediaError::Kind::decodeFailed, "sws_scale", rows);
  if (!orientation.isIdentity()) orientBgra(target, scaledW, scaledH, scaledW * 4, orientation, out.pixels.data());
  return out;
}

const Logger& logger() {
  static const Logger log("com.kelvaraworks", "Media");
  return log;
}

// Deep-colour and HDR pictures become 8-bit BGRA like any other; said once per sampler, since
// their colours are then only approximate (no tone mapping).
void noteDeepColour(const AVStream* st, const std::filesystem::path& path) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(st->codecpar->format));
  const int bits = d ? d->comp[0].depth : 8;
  const int transfer = rawEnumValue(st->codecpar->color_trc);
  const bool hdr = transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
  if (bits > 8 || hdr)
    logger().info("FrameSampler: %s has %d-bit%{public}s video; frames are converted to 8-bit without tone mapping",
                  path.filename().string(), bits, hdr ? " HDR" : "");
}

// A sample aspect ratio as a number, 0 when unknown or absurd (damaged headers).
double aspectValue(AVRational sar) {
  if (sar.num <= 0 || sar.den <= 0) return 0;
  const double r = av_q2d(sar);
  return r >= 1.0 / 16 && r <= 16 ? r : 0;
}

// Width of a coded pixel over its height: the container's ratio, else the frame's own, else 1.
double sampleAspectOf(const AVFrame* f, const Geometry& g) {
  double r = aspectValue(g.sampleAspect);
  if (r == 0) r = aspectValue(f->sample_aspect_ratio);
  return r == 0 ? 1.0 : r;
}

// Crop, scale and colour conversion in one swscale pass: the planes are cropped by moving their
// pointers (the origin is on the chroma grid), so only the crop is read. `sws` is reused while
// the source format, crop size and output size stay the same, as they do through a clip.
// The crop of a decoded picture as a frame whose planes point into it (no pixel is copied).
FramePtr croppedView(const AVFrame* f, const Geometry& g, const CropRect& crop, int outW, int outH,
                     const AVPixFmtDescriptor*& desc) {
  if (f->width <= 0 || f->height <= 0 || f->format < 0)
    throw MediaError(MediaError::Kind::decodeFailed, "FrameSampler: empty frame");
  if (outW <= 0 || outH <= 0 || outW > 16384 || outH > 16384)
    throw MediaError(MediaError::Kind::invalidArgument, "FrameSampler: bad output size");
  desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
    throw MediaError(MediaError::Kind::unsupported, "FrameSampler: crop", 0, desc ? desc->name : "?");
  const CodedRect r = codedCrop(crop, f->width, f->height, sampleAspectOf(f, g), g.orientation, desc->log2_chroma_w,
                                desc->log2_chroma_h);

  FramePtr view = makeFrame();
  check(av_frame_ref(view.get(), f), MediaError::Kind::decodeFailed, "av_frame_ref");
  view->crop_left = static_cast<std::size_t>(r.x);
  view->crop_top = static_cast<std::size_t>(r.y);
  view->crop_right = static_cast<std::size_t>(f->width - r.x - r.width);
  view->crop_bottom = static_cast<std::size_t>(f->height - r.y - r.height);
  check(av_frame_apply_cropping(view.get(), AV_FRAME_CROP_UNALIGNED), MediaError::Kind::decodeFailed,
        "av_frame_apply_cropping");
  return view;
}

void convertCroppedFrame(const AVFrame* f, std::int64_t ts, const Geometry& g, const CropRect& crop, int outW, int outH,
                         SwsPtr& sws, VideoFrame& out) {
  const AVPixFmtDescriptor* desc = nullptr;
  const FramePtr view = croppedView(f, g, crop, outW, outH, desc);
  const auto srcFormat = static_cast<AVPixelFormat>(f->format);

  const bool swap = g.orientation.swapsAxes();
  const int scaledW = swap ? outH : outW, scaledH = swap ? outW : outH;
  // Plain bicubic: full-resolution chroma interpolation (SWS_FULL_CHR_H_INT) triples the cost of
  // a 1080x1920 frame (31 ms against 10) for a mean difference of 0.3 codes, and the picture goes
  // back to 4:2:0 in the encoder anyway.
  SwsContext* ctx = sws_getCachedContext(sws.release(), view->width, view->height, srcFormat, scaledW, scaledH,
                                         AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!ctx) throw MediaError(MediaError::Kind::unsupported, "sws_getCachedContext", 0, desc->name);
  sws.reset(ctx);
  if (!(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
    const int rc = sws_setColorspaceDetails(ctx, sws_getCoefficients(swsColorspace(f)), isFullRange(f) ? 1 : 0,
                                            sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    if (rc < 0) throw MediaError(MediaError::Kind::unsupported, "sws_setColorspaceDetails", rc);
  }

  out.width = outW;
  out.height = outH;
  out.bytesPerRow = outW * 4;
  out.presentationTime = streamTime(ts, g.timeBase);
  out.pixels.resize(static_cast<std::size_t>(outW) * outH * 4);
  thread_local std::vector<std::uint8_t> scratch;
  std::uint8_t* target = out.pixels.data();
  if (!g.orientation.isIdentity()) {
    scratch.resize(static_cast<std::size_t>(scaledW) * scaledH * 4);
    target = scratch.data();
  }
  std::uint8_t* dst[4] = {target, nullptr, nullptr, nullptr};
  int dstStride[4] = {scaledW * 4, 0, 0, 0};
  const int rows = sws_scale(ctx, view->data, view->linesize, 0, view->height, dst, dstStride);
  if (rows <= 0) throw MediaError(MediaError::Kind::decodeFailed, "sws_scale", rows);
  if (!g.orientation.isIdentity()) orientBgra(target, scaledW, scaledH, scaledW * 4, g.orientation, out.pixels.data());
}

// Whether a picture can go to BT.709 limited-range 4:2:0 in one swscale pass that agrees with
// going through BGRA: swscale converts range and depth between Y'CbCr formats but not the
// matrix, and it does not turn pictures.
bool convertsStraightToYuv(const AVFrame* f, const Geometry& g) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  return desc && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && desc->nb_components >= 3 &&
         g.orientation.isIdentity() && swsColorspace(f) == SWS_CS_ITU709;
}

// Crop, scale and conversion into the encoder's picture. The straight pass uses the scaler of
// the BGRA conversion (plain bicubic); every other picture goes through BGRA, as it did before.
void convertCroppedToYuv(const AVFrame* f, std::int64_t ts, const Geometry& g, const CropRect& crop, const Yuv420View& into,
                         SwsPtr& sws) {
  if (into.width <= 0 || into.height <= 0 || into.width % 2 || into.height % 2 || !into.data[0] || !into.data[1] ||
      !into.data[2])
    throw MediaError(MediaError::Kind::invalidArgument, "FrameSampler: bad 4:2:0 picture");
  if (!convertsStraightToYuv(f, g)) {
    thread_local VideoFrame bgra;
    convertCroppedFrame(f, ts, g, crop, into.width, into.height, sws, bgra);
    storeBgra(bgra, 0, 0, PixelBox{0, 0, into.width, into.height}, into);
    return;
  }
  const AVPixFmtDescriptor* desc = nullptr;
  const FramePtr view = croppedView(f, g, crop, into.width, into.height, desc);
  const auto srcFormat = static_cast<AVPixelFormat>(f->format);
  SwsContext* ctx = sws_getCachedContext(sws.release(), view->width, view->height, srcFormat, into.width, into.height,
                                         AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!ctx) throw MediaError(MediaError::Kind::unsupported, "sws_getCachedContext", 0, desc->name);
  sws.reset(ctx);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  const int rc = sws_setColorspaceDetails(ctx, bt709, isFullRange(f) ? 1 : 0, bt709, 0, 0, 1 << 16, 1 << 16);
  if (rc < 0) throw MediaError(MediaError::Kind::unsupported, "sws_setColorspaceDetails", rc);
  std::uint8_t* dst[4] = {into.data[0], into.data[1], into.data[2], nullptr};
  const int dstStride[4] = {into.stride[0], into.stride[1], into.stride[2], 0};
  const int rows = sws_scale(ctx, view->data, view->linesize, 0, view->height, dst, dstStride);
  if (rows <= 0) throw MediaError(MediaError::Kind::decodeFailed, "sws_scale", rows);
}

}  // namespace

struct FrameSampler::Impl {
  Options options;
  std::stop_token stop;
  std::unique_ptr<InputFile> input;
  int streamIndex = -1;
  AVStream* stream = nullptr;
  CodecContextPtr decoder;
  Orientation orientation;
  int scaledW = 0, scaledH = 0;  // before re-orientation
  int outW = 0, outH = 0;
  double fps = 0;
  std::int64_t nominalFrameTicks = 0;  // one frame in stream ticks, 0 when unknown

  SwsPtr sws;
  PacketPtr packet = makePacket();
  FramePtr held = makeFrame();     // last frame with time <= the latest limit
  FramePtr pending = makeFrame();  // first decoded frame after it (lookahead)
  bool haveHeld = false, havePending = false;
  std::int64_t heldTs = 0, pendingTs = 0;
  std::int64_t lastTs = std::numeric_limits<std::int64_t>::min();  // previous frame's timestamp
  bool inputEnded = false, decoderEnded = false;
  bool positioned = false;
  std::optional<MediaTime> lastRequest;

  Impl(const std::filesystem::path& path, const Options& opts, std::stop_token st) : options(opts), stop(std::move(st)) {
    input = std::make_unique<InputFile>(path, stop);
    streamIndex = firstVideoTrack(input->get());
    if (streamIndex < 0) throw MediaError(MediaError::Kind::noVideoTrack, "FrameSampler", 0, path.filename().string());
    stream = input->get()->streams[streamIndex];
    // Let the demuxer drop packets of every other stream early.
    for (unsigned i = 0; i < input->get()->nb_streams; ++i)
      if (static_cast<int>(i) != streamIndex) input->get()->streams[i]->discard = AVDISCARD_ALL;
    decoder = openDecoder(stream, options.decoderThreads);
    noteDeepColour(stream, path);
    const int w = stream->codecpar->width, h = stream->codecpar->height;
    if (w <= 0 || h <= 0) throw MediaError(MediaError::Kind::unsupported, "FrameSampler", 0, "video track has no size");
    orientation = snapToOrientation(displayTransform(stream));
    const int uprightW = orientation.swapsAxes() ? h : w;
    const int uprightH = orientation.swapsAxes() ? w : h;
    double scale = 1.0;
    if (options.maxWidth && *options.maxWidth > 0) scale = std::min(scale, double(*options.maxWidth) / uprightW);
    if (options.maxHeight && *options.maxHeight > 0) scale = std::min(scale, double(*options.maxHeight) / uprightH);
    outW = std::max(1, static_cast<int>(std::lround(uprightW * scale)));
    outH = std::max(1, static_cast<int>(std::lround(uprightH * scale)));
    scaledW = orientation.swapsAxes() ? outH : outW;
    scaledH = orientation.swapsAxes() ? outW : outH;
    const AVRational rate = detail::nominalFrameRate(stream);
    if (rate.num > 0) {
      fps = av_q2d(rate);
      nominalFrameTicks = av_rescale_q(1, av_inv_q(rate), stream->time_base);
    }
  }

  void reset() {
    haveHeld = havePending = false;
    inputEnded = decoderEnded = false;
    lastTs = std::numeric_limits<std::int64_t>::min();
    av_frame_unref(held.get());
    av_frame_unref(pending.get());
  }

  // One seek to the keyframe at or before t, then decoding starts afresh.
  void seekTo(const MediaTime& t) {
    std::int64_t ts = toStreamTimestampFloor(t, stream->time_base);
    int rc = av_seek_frame(input->get(), streamIndex, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      if (input->interrupted()) throw CancellationError();
      // Some files have no usable index: fall back to the very beginning.
      rc = avformat_seek_file(input->get(), -1, std::numeric_limits<std::int64_t>::min(), 0, 0, 0);
      if (rc < 0 && positioned) {
        if (input->interrupted()) throw CancellationError();
        throw MediaError(MediaError::Kind::decodeFailed, "av_seek_frame", rc);
      }
      // A fresh input that cannot seek is read from where it stands: the start.
    }
    avcodec_flush_buffers(decoder.get());
    reset();
    positioned = true;
  }

  // The next decoded frame in presentation order; false once the decoder is drained.
  bool decodeNext(AVFrame* out) {
    while (true) {
      if (decoderEnded) return false;
      int rc = avcodec_receive_frame(decoder.get(), out);
      if (rc == 0) return true;
      if (rc == AVERROR_EOF) {
        decoderEnded = true;
        return false;
      }
      // EAGAIN, or a damaged frame that is skipped: feed the next packet, unless the input has
      // ended and the decoder has nothing more to give.
      if (inputEnded) {
        decoderEnded = true;
        return false;
      }
      if (stop.stop_requested()) throw CancellationError();
      av_packet_unref(packet.get());
      bool got = false;
      try {
        got = input->readPacket(packet.get());
      } catch (const MediaError&) {
        got = false;  // an unreadable tail ends the track like an end of file
      }
      if (!got) {
        inputEnded = true;
        rc = avcodec_send_packet(decoder.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF) decoderEnded = true;
        continue;
      }
      if (packet->stream_index != streamIndex) continue;
      rc = avcodec_send_packet(decoder.get(), packet.get());
      // Invalid packets are dropped; the decoder resynchronises at the next keyframe.
      (void)rc;
    }
  }

  std::int64_t timestampOf(const AVFrame* f) {
    std::int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = f->pts;
    if (ts == AV_NOPTS_VALUE) {
      const std::int64_t step = f->pkt_duration > 0 ? f->pkt_duration : std::max<std::int64_t>(nominalFrameTicks, 1);
      ts = lastTs == std::numeric_limits<std::int64_t>::min() ? 0 : saturatingAdd(lastTs, step);
    }
    lastTs = ts;
    return ts;
  }

  bool fillPending() {
    if (havePending) return true;
    if (!decodeNext(pending.get())) return false;
    pendingTs = timestampOf(pending.get());
    havePending = true;
    return true;
  }

  Geometry geometry() const { return Geometry{scaledW, scaledH, outW, outH, orientation, stream->time_base, stream->sample_aspect_ratio}; }

  std::optional<VideoFrame> frameAt(const MediaTime& t, const MediaTime& tolerance) {
    std::int64_t ts = 0;
    const AVFrame* f = select(t, tolerance, ts);
    if (!f) return std::nullopt;
    return convertFrame(f, ts, geometry(), sws);
  }

  // select, with time arithmetic that a damaged file's timestamps push out of range reported as
  // the MediaError this class documents (a fragment time near 2^63 does that).
  const AVFrame* select(const MediaTime& t, const MediaTime& tolerance, std::int64_t& ts) {
    try {
      return selectFrame(t, tolerance, ts);
    } catch (const std::overflow_error& e) {
      positioned = false;
      throw MediaError(MediaError::Kind::decodeFailed, "FrameSampler", 0, std::string("timestamp out of range: ") + e.what());
    }
  }

  // The frame displayed at t (held or, before the first frame, pending), or nullptr.
  const AVFrame* selectFrame(const MediaTime& t, const MediaTime& tolerance, std::int64_t& ts) {
    if (tolerance < MediaTime::zero()) throw MediaError(MediaError::Kind::invalidArgument, "FrameSampler: negative tolerance");
    if (stop.stop_requested()) throw CancellationError();
    const MediaTime limit = t + tolerance;
    bool reseek = !positioned || (lastRequest && t < *lastRequest);
    if (!reseek && haveHeld && options.reseekDistance > 0) {
      // In seconds: a damaged timestamp far from t must not make the difference overflow.
      reseek = t.seconds() - streamTime(heldTs, stream->time_base).seconds() > options.reseekDistance;
    }
    lastRequest = t;
    if (reseek) {
      try {
        seekTo(t);
      } catch (...) {
        positioned = false;
        throw;
      }
    }
    try {
      while (fillPending() && streamTime(pendingTs, stream->time_base) <= limit) {
        std::swap(held, pending);
        heldTs = pendingTs;
        haveHeld = true;
        havePending = false;
        av_frame_unref(pending.get());
      }
    } catch (...) {
      positioned = false;  // state is unknown: the next request seeks
      throw;
    }
    if (!haveHeld) {
      // Nothing at or before t: before the first frame the first frame is what is shown.
      if (!havePending) return nullptr;
      ts = pendingTs;
      return pending.get();
    }
    if (!havePending && decoderEnded) {
      std::int64_t dur = held->pkt_duration > 0 ? held->pkt_duration : nominalFrameTicks;
      const MediaTime end = streamTime(saturatingAdd(heldTs, std::max<std::int64_t>(dur, 0)), stream->time_base);
      if (dur > 0 && t - tolerance >= end) return nullptr;
    }
    ts = heldTs;
    return held.get();
  }
};

FrameSampler::FrameSampler(const std::filesystem::path& path) : FrameSampler(path, Options{}) {}
FrameSampler::FrameSampler(const std::filesystem::path& path, const Options& options, std::stop_token stop)
    : impl_(std::make_unique<Impl>(path, options, std::move(stop))) {}
FrameSampler::~FrameSampler() = default;
FrameSampler::FrameSampler(FrameSampler&&) noexcept = default;
FrameSampler& FrameSampler::operator=(FrameSampler&&) noexcept = default;

int FrameSampler::outputWidth() const { return impl_->outW; }
int FrameSampler::outputHeight() const { return impl_->outH; }
double FrameSampler::nominalFrameRate() const { return impl_->fps; }

std::optional<VideoFrame> FrameSampler::frameAt(const MediaTime& time, const MediaTime& tolerance) {
  return impl_->frameAt(time, tolerance);
}

struct FrameSampler::DecodedFrame::Data {
  FramePtr frame;
  std::int64_t ts = 0;
  Geometry geometry;
};

FrameSampler::DecodedFrame::DecodedFrame(std::unique_ptr<Data> data) : data_(std::move(data)) {}
FrameSampler::DecodedFrame::DecodedFrame(DecodedFrame&&) noexcept = default;
FrameSampler::DecodedFrame& FrameSampler::DecodedFrame::operator=(DecodedFrame&&) noexcept = default;
FrameSampler::DecodedFrame::~DecodedFrame() = default;

MediaTime FrameSampler::DecodedFrame::presentationTime() const { return streamTime(data_->ts, data_->geometry.timeBase); }

VideoFrame FrameSampler::DecodedFrame::convert() const {
  // One context per converting thread: building one costs more than a small conversion.
  thread_local SwsPtr cache;
  return convertFrame(data_->frame.get(), data_->ts, data_->geometry, cache);
}

std::optional<FrameSampler::DecodedFrame> FrameSampler::decodedFrameAt(const MediaTime& time,
                                                                       const MediaTime& tolerance) {
  std::int64_t ts = 0;
  const AVFrame* f = impl_->select(time, tolerance, ts);
  if (!f) return std::nullopt;
  auto data = std::make_unique<DecodedFrame::Data>();
  // A new reference to the decoder's buffer: the decoder never writes into a referenced buffer.
  data->frame.reset(av_frame_clone(f));
  if (!data->frame) throw MediaError(MediaError::Kind::decodeFailed, "av_frame_clone", AVERROR(ENOMEM));
  data->ts = ts;
  data->geometry = impl_->geometry();
  return DecodedFrame(std::move(data));
}

}  // namespace kelvara::platform

namespace kelvara::platform {

FrameSampler::DisplaySize FrameSampler::displaySize() const {
  double aspect = aspectValue(impl_->stream->sample_aspect_ratio);
  if (aspect == 0) aspect = aspectValue(impl_->stream->codecpar->sample_aspect_ratio);
  if (aspect == 0) aspect = 1.0;
  const auto size = uprightDisplaySize(impl_->stream->codecpar->width, impl_->stream->codecpar->height, aspect,
                                       impl_->orientation);
  return {size.width, size.height};
}

FrameSampler::DisplaySize FrameSampler::DecodedFrame::displaySize() const {
  const AVFrame* f = data_->frame.get();
  const auto size = uprightDisplaySize(f->width, f->height, sampleAspectOf(f, data_->geometry), data_->geometry.orientation);
  return {size.width, size.height};
}

VideoFrame FrameSampler::DecodedFrame::convert(const CropRect& crop, int outWidth, int outHeight) const {
  VideoFrame out;
  convert(crop, outWidth, outHeight, out);
  return out;
}

void FrameSampler::DecodedFrame::convert(const CropRect& crop, const Yuv420View& into) const {
  // A context of its own: the BGRA conversion's one stays built for its own format.
  thread_local SwsPtr cache;
  convertCroppedToYuv(data_->frame.get(), data_->ts, data_->geometry, crop, into, cache);
}

void FrameSampler::DecodedFrame::convert(const CropRect& crop, int outWidth, int outHeight, VideoFrame& into) const {
  // One context per converting thread and crop size (the size stays the same through a clip).
  thread_local SwsPtr cache;
  convertCroppedFrame(data_->frame.get(), data_->ts, data_->geometry, crop, outWidth, outHeight, cache, into);
}

}  // namespace kelvara::platform
