/*
 * Turns interleaved PCM into AAC packets by cutting it into overlapping segments that are encoded
 * on separate threads. appendSamples() splits the input into one float buffer per channel,
 * dispatch() copies a segment out and starts encodeSegment() on it, and writeOldest() passes the
 * packets to the sink in segment order. Positions are global sample indices, and buffer_ begins at
 * bufferStart_, at most eight frames before nextSegmentStart_. Workers get copies of what they
 * use, so the buffers and the queue are touched by the calling thread alone.
 */
#include "Platform/Media/internal/AacEncoder.h"

#include <algorithm>
#include <limits>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/MediaError.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace kelvara::platform::detail {

namespace {

// AAC frames are 1024 samples; each frame's window also covers the next 1024, and the
// encoder's psychoacoustic state needs a few frames to settle. A segment is therefore encoded
// with this many frames of real sound before and after it, and only the packets that decode
// to the segment itself are kept: the joins then decode like an unbroken stream.
constexpr std::int64_t kFrame = 1024;
constexpr std::int64_t kRollFrames = 8;

CodecContextPtr openAacEncoder(const AacWriterSettings& settings, bool globalHeader) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) throw MediaError(MediaError::Kind::unsupported, "avcodec_find_encoder(aac)", AVERROR_ENCODER_NOT_FOUND);
  CodecContextPtr enc(avcodec_alloc_context3(codec));
  if (!enc) throw MediaError(MediaError::Kind::encodeFailed, "avcodec_alloc_context3", AVERROR(ENOMEM));
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->sample_rate = settings.sampleRate;
  av_channel_layout_default(&enc->ch_layout, settings.channels);
  enc->bit_rate = settings.bitRate;
  enc->profile = FF_PROFILE_AAC_LOW;
  enc->time_base = AVRational{1, settings.sampleRate};
  if (globalHeader) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(enc.get(), codec, nullptr), MediaError::Kind::unsupported, "avcodec_open2(aac)");
  // Segment starts and rolls are multiples of kFrame; with another frame size, neighbouring
  // encoders would put their packets on different grids and the joins would not fit.
  if (enc->frame_size != kFrame) throw MediaError(MediaError::Kind::unsupported, "AAC encoder frame size");
  return enc;
}

// One segment's encoding job: local samples [0, n) are global samples [localStart, …).
struct SegmentJob {
  std::int64_t localStart = 0;
  std::int64_t keepFrom = 0;  // keep packets whose global pts lies in [keepFrom, keepTo)
  std::int64_t keepTo = 0;
  std::vector<std::vector<float>> samples;  // planar
};

// Encodes one segment with its own encoder; returns the kept packets with global timestamps.
std::vector<PacketPtr> encodeSegment(const SegmentJob& job, const AacWriterSettings& settings, bool globalHeader) {
  CodecContextPtr enc = openAacEncoder(settings, globalHeader);
  FramePtr frame = makeFrame();
  PacketPtr pkt = makePacket();
  std::vector<PacketPtr> kept;
  auto drain = [&] {
    while (true) {
      const int rc = avcodec_receive_packet(enc.get(), pkt.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      check(rc, MediaError::Kind::encodeFailed, "avcodec_receive_packet");
      const std::int64_t pts = pkt->pts + job.localStart;
      // Neighbouring jobs share a boundary and the range is half-open. With default segments, the
      // packet at pts 262144 is dropped by the job ending there and kept by the one starting
      // there, so it appears once.
      if (pts >= job.keepFrom && pts < job.keepTo) {
        pkt->pts = pts;
        pkt->dts = pkt->dts == AV_NOPTS_VALUE ? pts : pkt->dts + job.localStart;
        PacketPtr copy = makePacket();
        av_packet_move_ref(copy.get(), pkt.get());
        kept.push_back(std::move(copy));
      }
      av_packet_unref(pkt.get());
    }
  };
  const std::int64_t total = job.samples.empty() ? 0 : static_cast<std::int64_t>(job.samples[0].size());
  for (std::int64_t at = 0; at < total; at += kFrame) {
    // Only the last frame can be short: 2500 samples go in as 1024, 1024 and 452.
    const int n = static_cast<int>(std::min<std::int64_t>(kFrame, total - at));
    // The encoder may still hold a reference to the previous buffer, so each round lets go of it
    // and allocates a new one instead of overwriting it.
    av_frame_unref(frame.get());
    frame->nb_samples = n;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    check(av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout), MediaError::Kind::encodeFailed, "av_channel_layout_copy");
    check(av_frame_get_buffer(frame.get(), 0), MediaError::Kind::encodeFailed, "av_frame_get_buffer");
    for (std::size_t c = 0; c < job.samples.size(); ++c)
      std::copy_n(job.samples[c].data() + at, n, reinterpret_cast<float*>(frame->data[c]));
    frame->pts = at;
    check(avcodec_send_frame(enc.get(), frame.get()), MediaError::Kind::encodeFailed, "avcodec_send_frame");
    drain();
  }
  check(avcodec_send_frame(enc.get(), nullptr), MediaError::Kind::encodeFailed, "avcodec_send_frame(flush)");
  drain();
  return kept;
}

}  // namespace

AacEncoder::AacEncoder(const AacWriterSettings& s, bool globalHeader) : settings_(s), globalHeader_(globalHeader) {
  initialize();
  // encodeSegment() writes through frame->data, which has eight plane pointers, hence the limit of
  // eight channels. Zero is accepted for segmentFrames and encoderThreads and selects the defaults
  // below.
  if (s.sampleRate <= 0 || s.channels <= 0 || s.channels > 8 || s.bitRate <= 0 || s.segmentFrames < 0 || s.encoderThreads < 0)
    throw MediaError(MediaError::Kind::invalidArgument, "AAC encoder: bad settings");
  // By default 256 * 1024 = 262144 samples, so the first segment leaves once 262144 + 8192 =
  // 270336 samples have arrived.
  segmentSamples_ = (s.segmentFrames > 0 ? s.segmentFrames : 256) * kFrame;
  const unsigned threads = s.encoderThreads > 0 ? static_cast<unsigned>(s.encoderThreads) : std::min(4u, usableProcessorCount());
  maxInFlight_ = threads;
  // Opened with the same settings as the workers' encoders, so a combination the encoder refuses
  // throws here and not later out of a future.
  reference_ = openAacEncoder(settings_, globalHeader_);
  buffer_.assign(static_cast<std::size_t>(settings_.channels), {});
}

AacEncoder::~AacEncoder() { waitAll(); }

void AacEncoder::fillParameters(AVCodecParameters* parameters) const {
  check(avcodec_parameters_from_context(parameters, reference_.get()), MediaError::Kind::encodeFailed,
        "avcodec_parameters_from_context");
}

template <class T, class Convert>
void AacEncoder::appendSamples(std::span<const T> interleaved, Convert convert, const PacketSink& sink) {
  if (finished_) throw MediaError(MediaError::Kind::invalidArgument, "AAC encoder: already finished");
  const std::size_t channels = buffer_.size();
  if (interleaved.size() % channels != 0) throw MediaError(MediaError::Kind::invalidArgument, "AAC encoder: partial frame");
  const std::size_t frames = interleaved.size() / channels;
  for (std::size_t c = 0; c < channels; ++c) buffer_[c].reserve(buffer_[c].size() + frames);
  for (std::size_t i = 0; i < frames; ++i)
    for (std::size_t c = 0; c < channels; ++c) buffer_[c].push_back(convert(interleaved[i * channels + c]));
  accepted_ += static_cast<std::int64_t>(frames);
  // A segment goes out once its sound and the roll after it are here.
  while (bufferEnd() >= nextSegmentStart_ + segmentSamples_ + kRollFrames * kFrame)
    dispatch(nextSegmentStart_ + segmentSamples_, false, sink);
}

void AacEncoder::append(std::span<const std::int16_t> interleaved, const PacketSink& sink) {
  appendSamples(interleaved, [](std::int16_t v) { return static_cast<float>(v) / 32768.0f; }, sink);
}

void AacEncoder::append(std::span<const float> interleaved, const PacketSink& sink) {
  appendSamples(interleaved, [](float v) { return v; }, sink);
}

std::int64_t AacEncoder::bufferEnd() const { return bufferStart_ + static_cast<std::int64_t>(buffer_[0].size()); }

// Hands [nextSegmentStart_, end) (with its rolls) to an encoder thread.
void AacEncoder::dispatch(std::int64_t end, bool last, const PacketSink& sink) {
  const std::int64_t a = nextSegmentStart_;
  // At the start of the stream there is no earlier sound, so the leading roll is empty. The second
  // default segment, [262144, 524288), reads from 253952 up to at most 532480.
  const std::int64_t from = std::max(bufferStart_, a - kRollFrames * kFrame);
  const std::int64_t to = last ? bufferEnd() : std::min(bufferEnd(), end + kRollFrames * kFrame);
  SegmentJob job;
  job.localStart = from;
  // The open lower bound lets the first job keep the priming packets with negative pts; the open
  // upper bound lets the last job keep whatever the flush yields.
  job.keepFrom = firstSegment_ ? std::numeric_limits<std::int64_t>::min() : a;
  job.keepTo = last ? std::numeric_limits<std::int64_t>::max() : end;
  job.samples.resize(buffer_.size());
  for (std::size_t c = 0; c < buffer_.size(); ++c)
    job.samples[c].assign(buffer_[c].begin() + (from - bufferStart_), buffer_[c].begin() + (to - bufferStart_));
  firstSegment_ = false;
  nextSegmentStart_ = end;
  // Keep only what the next segment's leading roll needs.
  const std::int64_t keepFrom = std::max(bufferStart_, end - kRollFrames * kFrame);
  for (auto& ch : buffer_) ch.erase(ch.begin(), ch.begin() + (keepFrom - bufferStart_));
  bufferStart_ = keepFrom;

  while (inFlight_.size() >= maxInFlight_) writeOldest(sink);
  // launch::async forces a real thread; a deferred task would run only inside get(), one segment
  // at a time. Job, settings and flag are captured by value, so the worker reads nothing of this
  // object.
  inFlight_.push_back(std::async(std::launch::async, [job = std::move(job), s = settings_, g = globalHeader_] {
    return encodeSegment(job, s, g);
  }));
}

void AacEncoder::writeOldest(const PacketSink& sink) {
  // The future leaves the queue before get(), which rethrows a worker's exception, so a failed
  // segment is not waited for again. The packets are freed after the loop, so the sink must not
  // keep the pointer.
  auto future = std::move(inFlight_.front());
  inFlight_.pop_front();
  for (auto& pkt : future.get()) sink(pkt.get());
}

// The loop leaves at most one segment for the final job. With 525000 samples and default segments,
// [262144, 524288) never got its full trailing roll during append(), so the loop sends it and the
// final job takes the remaining 712.
void AacEncoder::finish(const PacketSink& sink) {
  if (finished_) throw MediaError(MediaError::Kind::invalidArgument, "AAC encoder: already finished");
  finished_ = true;
  while (bufferEnd() - nextSegmentStart_ > segmentSamples_) dispatch(nextSegmentStart_ + segmentSamples_, false, sink);
  dispatch(bufferEnd(), true, sink);
  while (!inFlight_.empty()) writeOldest(sink);
}

// wait() does not rethrow, so a worker's error is dropped together with its packets and nothing
// escapes the destructor.
void AacEncoder::waitAll() noexcept {
  for (auto& f : inFlight_)
    if (f.valid()) f.wait();
  inFlight_.clear();
}

}  // namespace kelvara::platform::detail
