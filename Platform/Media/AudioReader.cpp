#include "Platform/Media/AudioReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/internal/FFmpeg.h"
#include "Platform/Media/internal/Int128.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace kelvara::platform {

using namespace detail;

std::span<const std::int16_t> AudioChunk::s16() const {
  if (format.sampleFormat != SampleFormat::s16) return {};
  return {reinterpret_cast<const std::int16_t*>(data.data()), data.size() / sizeof(std::int16_t)};
}

std::span<const float> AudioChunk::f32() const {
  if (format.sampleFormat != SampleFormat::f32) return {};
  return {reinterpret_cast<const float*>(data.data()), data.size() / sizeof(float)};
}

namespace {

// A hole longer than this is taken for a damaged timestamp and not filled. The file's duration
// is no bound of its own here: demuxers derive it from the same timestamps (a fragment time
// that jumps by 2^47 ticks makes a file of four kilobytes "last" half a millennium).
constexpr std::int64_t kMaxGapSeconds = 600;
// Silence goes into the graph this many frames at a time, each chunk only when the output asks
// for more, so a long hole never sits in memory whole.
constexpr int kSilenceChunkFrames = 4096;

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return sum;
}

// Frees a list of AVFilterInOut (what avfilter_inout_free does) when it goes out of scope.
struct InOutList {
  AVFilterInOut* head = nullptr;
  InOutList() = default;
  InOutList(const InOutList&) = delete;
  InOutList& operator=(const InOutList&) = delete;
  ~InOutList() { avfilter_inout_free(&head); }
};

std::string layoutName(int channels) {
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  char buf[128] = {};
  const int rc = av_channel_layout_describe(&layout, buf, sizeof buf);
  av_channel_layout_uninit(&layout);
  if (rc < 0) throw MediaError(MediaError::Kind::invalidArgument, "av_channel_layout_describe", rc);
  return buf;
}

struct Track {
  int streamIndex = -1;
  AVStream* stream = nullptr;
  CodecContextPtr decoder;
  AVFilterContext* source = nullptr;  // owned by the graph
  std::int64_t nextPts = AV_NOPTS_VALUE;  // where the next frame should start (stream ticks)
  std::int64_t fillLimit = std::numeric_limits<std::int64_t>::max();  // no silence beyond this
  std::int64_t maxGapTicks = 0;  // longest hole that is filled
  bool finished = false;                   // no more input goes to the graph
  std::int64_t endPts = std::numeric_limits<std::int64_t>::max();
  // A hole being filled: silence still owed (frames at the decoder's rate, starting at
  // silencePts), then the decoded frame that follows the hole.
  std::int64_t silenceLeft = 0;
  std::int64_t silencePts = 0;
  FramePtr afterGap = makeFrame();
  bool holdingAfterGap = false;

  bool fillingGap() const { return silenceLeft > 0 || holdingAfterGap; }
};

}  // namespace

struct AudioReader::Impl {
  Options options;
  std::stop_token stop;
  std::unique_ptr<InputFile> input;
  std::vector<Track> tracks;
  FilterGraphPtr graph;
  AVFilterContext* sink = nullptr;
  PacketPtr packet = makePacket();
  FramePtr decoded = makeFrame();
  FramePtr filtered = makeFrame();
  FramePtr silence = makeFrame();
  bool inputEnded = false;
  bool outputEnded = false;
  std::int64_t delivered = 0;

  Impl(const std::filesystem::path& path, const Options& opts, std::stop_token st) : options(opts), stop(std::move(st)) {
    if (options.format.sampleRate < AudioReader::minSampleRate || options.format.sampleRate > AudioReader::maxSampleRate ||
        options.format.channels <= 0 || options.format.channels > 64 || options.chunkFrames <= 0)
      throw MediaError(MediaError::Kind::invalidArgument, "AudioReader: bad output format");
    if (options.timeRange && (!options.timeRange->start.isValid() || !options.timeRange->duration.isValid() ||
                              options.timeRange->duration < MediaTime::zero()))
      throw MediaError(MediaError::Kind::invalidArgument, "AudioReader: bad time range");
    input = std::make_unique<InputFile>(path, stop);
    AVFormatContext* ctx = input->get();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      AVStream* s = ctx->streams[i];
      if (isAudioTrack(s) && (options.tracks == Tracks::all || tracks.empty())) {
        Track t;
        t.streamIndex = static_cast<int>(i);
        t.stream = s;
        tracks.push_back(std::move(t));
      } else {
        s->discard = AVDISCARD_ALL;  // the demuxer skips everything that is not sound
      }
    }
    if (tracks.empty()) throw MediaError(MediaError::Kind::noAudioTrack, "AudioReader", 0, path.filename().string());
    for (auto& t : tracks) {
      t.decoder = openDecoder(t.stream, 1);
      // The timeline starts at the range's start, else at the file's start: sound that begins
      // later is preceded by silence, so every track stays in step with the picture.
      const AVRational tb = t.stream->time_base;
      if (options.timeRange) t.nextPts = toStreamTimestampFloor(options.timeRange->start, tb);
      else if (ctx->start_time != AV_NOPTS_VALUE && ctx->start_time > 0) t.nextPts = av_rescale_q(ctx->start_time, AV_TIME_BASE_Q, tb);
      else t.nextPts = 0;
      if (const auto limit = fillLimitOf(ctx, tb)) t.fillLimit = *limit;
      t.maxGapTicks = av_rescale_q(kMaxGapSeconds, AVRational{1, 1}, tb);
    }
    buildGraph();
    if (options.timeRange) seekToRangeStart();
  }

  // The last stream tick silence may reach: the file's end plus a second, in the track's time
  // base. nullopt when the file states no duration, or one whose end is not representable.
  static std::optional<std::int64_t> fillLimitOf(const AVFormatContext* ctx, AVRational tb) {
    if (ctx->duration == AV_NOPTS_VALUE || ctx->duration <= 0 || tb.num <= 0 || tb.den <= 0) return std::nullopt;
    const std::int64_t start = ctx->start_time != AV_NOPTS_VALUE ? std::max<std::int64_t>(ctx->start_time, 0) : 0;
    const Int128 endMicros = Int128(start) + ctx->duration + AV_TIME_BASE;
    const Int128 ticks = endMicros * tb.den / (Int128(AV_TIME_BASE) * tb.num);
    if (ticks > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return static_cast<std::int64_t>(ticks);
  }

  void buildGraph() {
    graph.reset(avfilter_graph_alloc());
    if (!graph) throw MediaError(MediaError::Kind::decodeFailed, "avfilter_graph_alloc", AVERROR(ENOMEM));
    graph->nb_threads = 1;
    const AVFilter* abuffer = avfilter_get_by_name("abuffer");
    const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
    if (!abuffer || !abuffersink) throw MediaError(MediaError::Kind::unsupported, "avfilter_get_by_name", AVERROR_FILTER_NOT_FOUND);

    const std::string outLayout = layoutName(options.format.channels);
    const std::string outRate = std::to_string(options.format.sampleRate);
    const char* outFmt = options.format.sampleFormat == SampleFormat::s16 ? "s16" : "flt";

    InOutList outputs;  // the open ends of our sources, linked by label
    std::string description;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      Track& t = tracks[i];
      AVCodecContext* dec = t.decoder.get();
      AVChannelLayout layout;
      if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || dec->ch_layout.nb_channels <= 0) {
        av_channel_layout_default(&layout, std::max(1, dec->ch_layout.nb_channels));
      } else {
        check(av_channel_layout_copy(&layout, &dec->ch_layout), MediaError::Kind::decodeFailed, "av_channel_layout_copy");
      }
      char layoutText[256] = {};
      const int lrc = av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
      av_channel_layout_uninit(&layout);
      check(lrc, MediaError::Kind::unsupported, "av_channel_layout_describe");
      const char* fmtName = av_get_sample_fmt_name(dec->sample_fmt);
      if (!fmtName || dec->sample_rate <= 0)
        throw MediaError(MediaError::Kind::unsupported, "AudioReader", 0, "audio track without sample format or rate");
      // The resampler's tables and output grow with the rate ratio: an absurd rate in a header
      // would cost gigabytes before a single sample is read.
      if (dec->sample_rate < AudioReader::minSampleRate || dec->sample_rate > AudioReader::maxSampleRate)
        throw MediaError(MediaError::Kind::unsupported, "AudioReader", 0,
                         "audio track with an implausible sample rate (" + std::to_string(dec->sample_rate) + " Hz)");
      const std::string args = "time_base=" + std::to_string(t.stream->time_base.num) + "/" +
                               std::to_string(t.stream->time_base.den) + ":sample_rate=" + std::to_string(dec->sample_rate) +
                               ":sample_fmt=" + fmtName + ":channel_layout=" + layoutText;
      const std::string name = "in" + std::to_string(i);
      check(avfilter_graph_create_filter(&t.source, abuffer, name.c_str(), args.c_str(), nullptr, graph.get()),
            MediaError::Kind::unsupported, "avfilter_graph_create_filter(abuffer)");
      AVFilterInOut* io = avfilter_inout_alloc();
      if (!io) throw MediaError(MediaError::Kind::decodeFailed, "avfilter_inout_alloc", AVERROR(ENOMEM));
      io->next = outputs.head;
      outputs.head = io;
      io->name = av_strdup(name.c_str());
      io->filter_ctx = t.source;
      io->pad_idx = 0;

      // Per track: cut to the range on the track's own timestamps, then bring it to the mix
      // format so the sum happens at the output rate and layout, in float.
      description += "[" + name + "]";
      if (options.timeRange) {
        const AVRational tb = t.stream->time_base;
        const std::int64_t startPts = toStreamTimestampFloor(options.timeRange->start, tb);
        t.endPts = toStreamTimestampFloor(options.timeRange->end(), tb);
        description += "atrim=start_pts=" + std::to_string(startPts) + ":end_pts=" + std::to_string(t.endPts) + ",";
      }
      description += "aresample=" + outRate + ",aformat=sample_fmts=fltp:sample_rates=" + outRate +
                     ":channel_layouts=" + outLayout + "[m" + std::to_string(i) + "];";
    }
    if (tracks.size() > 1) {
      for (std::size_t i = 0; i < tracks.size(); ++i) description += "[m" + std::to_string(i) + "]";
      description += "amix=inputs=" + std::to_string(tracks.size()) + ":normalize=0:duration=longest,";
    } else {
      description += "[m0]";
    }
    description += "aformat=sample_fmts=" + std::string(outFmt) + ":sample_rates=" + outRate + ":channel_layouts=" + outLayout +
                   "[out]";

    check(avfilter_graph_create_filter(&sink, abuffersink, "out", nullptr, nullptr, graph.get()), MediaError::Kind::unsupported,
          "avfilter_graph_create_filter(abuffersink)");
    InOutList inputs;
    inputs.head = avfilter_inout_alloc();
    if (!inputs.head) throw MediaError(MediaError::Kind::decodeFailed, "avfilter_inout_alloc", AVERROR(ENOMEM));
    inputs.head->name = av_strdup("out");
    inputs.head->filter_ctx = sink;
    inputs.head->pad_idx = 0;
    inputs.head->next = nullptr;
    check(avfilter_graph_parse_ptr(graph.get(), description.c_str(), &inputs.head, &outputs.head, nullptr),
          MediaError::Kind::unsupported, "avfilter_graph_parse_ptr");
    check(avfilter_graph_config(graph.get(), nullptr), MediaError::Kind::unsupported, "avfilter_graph_config");
  }

  void seekToRangeStart() {
    // One seek of the whole file to just before the range; atrim does the exact cut.
    const MediaTime start = options.timeRange->start;
    if (start <= MediaTime::zero()) return;
    const std::int64_t ts = toStreamTimestampFloor(start, AVRational{1, AV_TIME_BASE});
    int rc = avformat_seek_file(input->get(), -1, std::numeric_limits<std::int64_t>::min(), ts, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      if (input->interrupted()) throw CancellationError();
      // No index: decode from the beginning and let the trim drop what comes before.
      return;
    }
    for (auto& t : tracks) avcodec_flush_buffers(t.decoder.get());
  }

  void sendToGraph(Track& t, AVFrame* frame) {
    int rc = av_buffersrc_add_frame_flags(t.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (rc < 0 && rc != AVERROR_EOF) throw MediaError(MediaError::Kind::decodeFailed, "av_buffersrc_add_frame", rc);
  }

  void finishTrack(Track& t) {
    if (t.finished) return;
    t.finished = true;
    t.silenceLeft = 0;
    t.holdingAfterGap = false;
    av_frame_unref(t.afterGap.get());
    int rc = av_buffersrc_add_frame_flags(t.source, nullptr, 0);
    if (rc < 0 && rc != AVERROR_EOF) throw MediaError(MediaError::Kind::decodeFailed, "av_buffersrc_close", rc);
  }

  // A hole in a track's timestamps is played as silence so that sample positions stay timeline
  // positions (a transcript's word times must match the picture): the frames of silence owed
  // before a frame at `pts`, 0 for none. Only up to the file's own duration and for a hole of
  // at most kMaxGapSeconds, so a damaged timestamp cannot ask for hours of silence.
  std::int64_t gapFrames(const Track& t, std::int64_t pts) const {
    if (pts <= t.nextPts || pts > t.fillLimit) return 0;
    const AVRational tb = t.stream->time_base;
    const Int128 ticks = Int128(pts) - t.nextPts;
    const std::int64_t tolerance = av_rescale_q(10, AVRational{1, 1000}, tb);  // 10 ms of jitter is no gap
    if (ticks <= tolerance || ticks > t.maxGapTicks) return 0;
    const std::int64_t frames = av_rescale_q(static_cast<std::int64_t>(ticks), tb, AVRational{1, t.decoder->sample_rate});
    return std::max<std::int64_t>(frames, 0);
  }

  // One frame into the track's source; what comes after the range closes the track.
  void sendFrame(Track& t, AVFrame* frame, std::int64_t pts) {
    frame->pts = pts;
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : 1;
    t.nextPts = saturatingAdd(pts, av_rescale_q(frame->nb_samples, AVRational{1, rate}, t.stream->time_base));
    sendToGraph(t, frame);
    if (pts >= t.endPts) finishTrack(t);  // everything after the range is not needed
  }

  // One chunk of the silence owed to a track, in the format of the frame after the hole.
  void sendSilenceChunk(Track& t) {
    const int rate = t.decoder->sample_rate;
    const int n = static_cast<int>(std::min<std::int64_t>(t.silenceLeft, kSilenceChunkFrames));
    av_frame_unref(silence.get());
    silence->nb_samples = n;
    silence->format = t.decoder->sample_fmt;
    silence->sample_rate = rate;
    check(av_channel_layout_copy(&silence->ch_layout, &t.afterGap->ch_layout), MediaError::Kind::decodeFailed,
          "av_channel_layout_copy");
    check(av_frame_get_buffer(silence.get(), 0), MediaError::Kind::decodeFailed, "av_frame_get_buffer");
    check(av_samples_set_silence(silence->extended_data, 0, n, silence->ch_layout.nb_channels,
                                 static_cast<AVSampleFormat>(silence->format)),
          MediaError::Kind::decodeFailed, "av_samples_set_silence");
    silence->pts = t.silencePts;
    sendToGraph(t, silence.get());
    t.silencePts = saturatingAdd(t.silencePts, av_rescale_q(n, AVRational{1, rate}, t.stream->time_base));
    t.silenceLeft -= n;
  }

  // Continues filling a track's hole: one chunk of silence, or, once it is all in, the frame
  // that followed the hole and then whatever else the decoder has ready. False when the track
  // has no hole to fill.
  bool continueGap(Track& t) {
    if (t.silenceLeft > 0) {
      sendSilenceChunk(t);
      return true;
    }
    if (!t.holdingAfterGap) return false;
    t.holdingAfterGap = false;
    sendFrame(t, t.afterGap.get(), t.afterGap->pts);
    av_frame_unref(t.afterGap.get());
    drainDecoder(t);
    return true;
  }

  // Moves the frames the decoder has ready into the graph, until it needs input or a hole
  // opens (the frame after the hole is then kept in the track until its silence is in).
  void drainDecoder(Track& t) {
    while (!t.fillingGap()) {
      int rc = avcodec_receive_frame(t.decoder.get(), decoded.get());
      if (rc == AVERROR(EAGAIN)) return;
      if (rc == AVERROR_EOF) {
        finishTrack(t);
        return;
      }
      if (rc < 0) return;  // a damaged frame: the decoder goes on with the next packet
      if (!t.finished) {
        std::int64_t pts = decoded->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = t.nextPts;
        const std::int64_t missing =
            decoded->sample_rate > 0 && decoded->sample_rate == t.decoder->sample_rate ? gapFrames(t, pts) : 0;
        if (missing > 0) {
          t.silenceLeft = missing;
          t.silencePts = t.nextPts;
          decoded->pts = pts;
          av_frame_move_ref(t.afterGap.get(), decoded.get());
          t.holdingAfterGap = true;
          return;
        }
        sendFrame(t, decoded.get(), pts);
      }
      av_frame_unref(decoded.get());
    }
  }

  // Feeds the graph one step: a chunk of a hole's silence, or one packet's worth of input.
  // False when nothing more can be fed.
  bool feed() {
    for (auto& t : tracks) {
      if (continueGap(t)) return true;
    }
    if (std::all_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.finished; })) {
      inputEnded = true;
      return false;
    }
    if (inputEnded) {
      // The decoders have been flushed: what they still hold goes in (a hole there is filled
      // step by step like any other), then each track is closed.
      for (auto& t : tracks) {
        if (t.finished) continue;
        drainDecoder(t);
        if (t.fillingGap()) return true;
        finishTrack(t);
      }
      return false;
    }
    av_packet_unref(packet.get());
    bool got = false;
    try {
      got = input->readPacket(packet.get());
    } catch (const MediaError&) {
      got = false;  // an unreadable tail ends the sound like an end of file
    }
    if (!got) {
      inputEnded = true;
      for (auto& t : tracks) {
        if (t.finished) continue;
        const int rc = avcodec_send_packet(t.decoder.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF) finishTrack(t);
      }
      return true;  // the next step drains the decoders
    }
    for (auto& t : tracks) {
      if (t.streamIndex != packet->stream_index || t.finished) continue;
      int rc = avcodec_send_packet(t.decoder.get(), packet.get());
      if (rc == AVERROR(EAGAIN)) {
        drainDecoder(t);
        if (!t.fillingGap()) rc = avcodec_send_packet(t.decoder.get(), packet.get());
      }
      // Invalid packets are skipped.
      drainDecoder(t);
    }
    return true;
  }

  std::optional<AudioChunk> read() {
    if (outputEnded) return std::nullopt;
    if (stop.stop_requested()) throw CancellationError();
    while (true) {
      int rc = av_buffersink_get_samples(sink, filtered.get(), options.chunkFrames);
      if (rc >= 0) {
        AudioChunk chunk = toChunk(filtered.get());
        av_frame_unref(filtered.get());
        if (chunk.frameCount == 0) continue;
        return chunk;
      }
      if (rc == AVERROR_EOF) {
        outputEnded = true;
        return std::nullopt;
      }
      if (rc != AVERROR(EAGAIN)) throw MediaError(MediaError::Kind::decodeFailed, "av_buffersink_get_samples", rc);
      if (stop.stop_requested()) throw CancellationError();
      if (!feed() && inputEnded) {
        // Every source is closed; whatever is buffered now comes out, then EOF.
        for (auto& t : tracks) finishTrack(t);
      }
    }
  }

  AudioChunk toChunk(const AVFrame* f) {
    AudioChunk chunk;
    chunk.format = options.format;
    chunk.firstFrame = delivered;
    chunk.frameCount = f->nb_samples;
    const int bytesPerSample = options.format.sampleFormat == SampleFormat::s16 ? 2 : 4;
    const std::size_t bytes = static_cast<std::size_t>(f->nb_samples) * options.format.channels * bytesPerSample;
    if (f->nb_samples < 0 || f->ch_layout.nb_channels != options.format.channels || !f->data[0])
      throw MediaError(MediaError::Kind::decodeFailed, "AudioReader: unexpected filter output");
    chunk.data.resize(bytes);
    std::memcpy(chunk.data.data(), f->data[0], bytes);
    delivered += f->nb_samples;
    return chunk;
  }
};

AudioReader::AudioReader(const std::filesystem::path& path, const Options& options, std::stop_token stop)
    : impl_(std::make_unique<Impl>(path, options, std::move(stop))) {}
AudioReader::~AudioReader() = default;
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;

int AudioReader::trackCount() const { return static_cast<int>(impl_->tracks.size()); }
const AudioFormat& AudioReader::format() const { return impl_->options.format; }
std::optional<AudioChunk> AudioReader::read() { return impl_->read(); }
std::int64_t AudioReader::framesRead() const { return impl_->delivered; }

std::int64_t decodeAudio(const std::filesystem::path& path, const AudioReader::Options& options,
                         const std::function<void(const AudioChunk&)>& sink, std::stop_token stop) {
  AudioReader reader(path, options, std::move(stop));
  while (auto chunk = reader.read()) sink(*chunk);
  return reader.framesRead();
}

}  // namespace kelvara::platform
