#include "Platform/Media/AacFileWriter.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <future>
#include <limits>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/internal/FFmpeg.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace kelvara::platform {

using namespace detail;

namespace {

struct OutputDeleter {
  void operator()(AVFormatContext* ctx) const noexcept { avformat_free_context(ctx); }
};

std::string randomSuffix() {
  unsigned char bytes[6];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw MediaError(MediaError::Kind::ioFailed, "getrandom", AVERROR(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

// AVIO over our own descriptor, so the file FFmpeg writes is the one we created exclusively.
int writePacket(void* opaque, std::uint8_t* buf, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, buf + done, static_cast<std::size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    done += static_cast<int>(n);
  }
  return done;
}

std::int64_t seekFile(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    if (fstat(fd, &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  const off_t r = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : r;
}

// AAC frames are 1024 samples; each frame's window also covers the next 1024, and the
// encoder's psychoacoustic state needs a few frames to settle. A segment is therefore encoded
// with this many frames of real sound before and after it, and only the packets that decode
// to the segment itself are kept: the joins then decode like an unbroken stream.
constexpr std::int64_t kFrame = 1024;
constexpr std::int64_t kRollFrames = 8;

// One segment's encoding job: local samples [0, n) are global samples [localStart, …).
struct SegmentJob {
  std::int64_t localStart = 0;
  std::int64_t keepFrom = 0;  // keep packets whose global pts lies in [keepFrom, keepTo)
  std::int64_t keepTo = 0;
  std::vector<std::vector<float>> samples;  // planar
};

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
  if (enc->frame_size != kFrame) throw MediaError(MediaError::Kind::unsupported, "AAC encoder frame size");
  return enc;
}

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
    const int n = static_cast<int>(std::min<std::int64_t>(kFrame, total - at));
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

struct AacFileWriter::Impl {
  std::filesystem::path destination;
  std::filesystem::path temporary;
  AacWriterSettings settings;
  int fd = -1;
  AVIOContext* io = nullptr;
  std::unique_ptr<AVFormatContext, OutputDeleter> output;
  AVStream* stream = nullptr;
  bool globalHeader = false;
  std::int64_t segmentSamples = 0;
  std::size_t maxInFlight = 1;

  // Input not yet handed to a segment, from global sample bufferStart on.
  std::vector<std::vector<float>> buffer;
  std::int64_t bufferStart = 0;
  std::int64_t nextSegmentStart = 0;
  bool firstSegment = true;
  std::deque<std::future<std::vector<PacketPtr>>> inFlight;  // in segment order

  std::int64_t accepted = 0;
  bool open = false;
  bool finished = false;

  Impl(const std::filesystem::path& dest, const AacWriterSettings& s) : destination(dest), settings(s) {
    initialize();
    if (s.sampleRate <= 0 || s.channels <= 0 || s.channels > 8 || s.bitRate <= 0 || s.segmentFrames < 0 || s.encoderThreads < 0)
      throw MediaError(MediaError::Kind::invalidArgument, "AacFileWriter: bad settings");
    segmentSamples = (s.segmentFrames > 0 ? s.segmentFrames : 256) * kFrame;
    const unsigned threads =
        s.encoderThreads > 0 ? static_cast<unsigned>(s.encoderThreads) : std::min(4u, usableProcessorCount());
    maxInFlight = threads;
    try {
      createTemporary();
      openMuxer();
    } catch (...) {
      discard();
      throw;
    }
    open = true;
  }

  ~Impl() { discard(); }

  void createTemporary() {
    const auto folder = destination.parent_path().empty() ? std::filesystem::path(".") : destination.parent_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
      const auto candidate = folder / ("." + destination.filename().string() + "." + randomSuffix() + ".partial");
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd >= 0) {
        temporary = candidate;
        return;
      }
      if (errno != EEXIST) throw MediaError(MediaError::Kind::ioFailed, "open", AVERROR(errno), candidate.string());
    }
    throw MediaError(MediaError::Kind::ioFailed, "open", AVERROR(EEXIST), "no free temporary name");
  }

  void openMuxer() {
    AVFormatContext* oc = nullptr;
    check(avformat_alloc_output_context2(&oc, nullptr, "ipod", nullptr), MediaError::Kind::unsupported,
          "avformat_alloc_output_context2(ipod)");
    output.reset(oc);
    globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    // Every segment encoder has these settings, so one of them describes the stream.
    CodecContextPtr reference = openAacEncoder(settings, globalHeader);
    stream = avformat_new_stream(output.get(), nullptr);
    if (!stream) throw MediaError(MediaError::Kind::encodeFailed, "avformat_new_stream", AVERROR(ENOMEM));
    stream->time_base = reference->time_base;
    check(avcodec_parameters_from_context(stream->codecpar, reference.get()), MediaError::Kind::encodeFailed,
          "avcodec_parameters_from_context");

    constexpr int kBufferSize = 64 * 1024;
    auto* bytes = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!bytes) throw MediaError(MediaError::Kind::encodeFailed, "av_malloc", AVERROR(ENOMEM));
    io = avio_alloc_context(bytes, kBufferSize, 1, &fd, nullptr, &writePacket, &seekFile);
    if (!io) {
      av_free(bytes);
      throw MediaError(MediaError::Kind::encodeFailed, "avio_alloc_context", AVERROR(ENOMEM));
    }
    io->seekable = AVIO_SEEKABLE_NORMAL;
    output->pb = io;
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    check(avformat_write_header(output.get(), nullptr), MediaError::Kind::encodeFailed, "avformat_write_header");
    buffer.assign(static_cast<std::size_t>(settings.channels), {});
  }

  void requireOpen() const {
    if (!open) throw MediaError(MediaError::Kind::invalidArgument, "AacFileWriter: not open");
  }

  template <class F>
  void guarded(F&& f) {
    try {
      f();
    } catch (...) {
      discard();
      throw;
    }
  }

  template <class T, class Convert>
  void appendSamples(std::span<const T> interleaved, Convert convert) {
    requireOpen();
    const std::size_t channels = buffer.size();
    if (interleaved.size() % channels != 0) throw MediaError(MediaError::Kind::invalidArgument, "AacFileWriter: partial frame");
    const std::size_t frames = interleaved.size() / channels;
    for (std::size_t c = 0; c < channels; ++c) buffer[c].reserve(buffer[c].size() + frames);
    for (std::size_t i = 0; i < frames; ++i)
      for (std::size_t c = 0; c < channels; ++c) buffer[c].push_back(convert(interleaved[i * channels + c]));
    accepted += static_cast<std::int64_t>(frames);
    guarded([&] {
      // A segment goes out once its sound and the roll after it are here.
      while (bufferEnd() >= nextSegmentStart + segmentSamples + kRollFrames * kFrame)
        dispatch(nextSegmentStart + segmentSamples, false);
    });
  }

  std::int64_t bufferEnd() const { return bufferStart + static_cast<std::int64_t>(buffer[0].size()); }

  // Hands [nextSegmentStart, end) (with its rolls) to an encoder thread.
  void dispatch(std::int64_t end, bool last) {
    const std::int64_t a = nextSegmentStart;
    const std::int64_t from = std::max(bufferStart, a - kRollFrames * kFrame);
    const std::int64_t to = last ? bufferEnd() : std::min(bufferEnd(), end + kRollFrames * kFrame);
    SegmentJob job;
    job.localStart = from;
    job.keepFrom = firstSegment ? std::numeric_limits<std::int64_t>::min() : a;
    job.keepTo = last ? std::numeric_limits<std::int64_t>::max() : end;
    job.samples.resize(buffer.size());
    for (std::size_t c = 0; c < buffer.size(); ++c)
      job.samples[c].assign(buffer[c].begin() + (from - bufferStart), buffer[c].begin() + (to - bufferStart));
    firstSegment = false;
    nextSegmentStart = end;
    // Keep only what the next segment's leading roll needs.
    const std::int64_t keepFrom = std::max(bufferStart, end - kRollFrames * kFrame);
    for (auto& ch : buffer) ch.erase(ch.begin(), ch.begin() + (keepFrom - bufferStart));
    bufferStart = keepFrom;

    while (inFlight.size() >= maxInFlight) writeOldest();
    inFlight.push_back(std::async(std::launch::async, [job = std::move(job), s = settings, g = globalHeader] {
      return encodeSegment(job, s, g);
    }));
  }

  void writeOldest() {
    auto future = std::move(inFlight.front());
    inFlight.pop_front();
    for (auto& pkt : future.get()) {
      pkt->stream_index = stream->index;
      av_packet_rescale_ts(pkt.get(), AVRational{1, settings.sampleRate}, stream->time_base);
      check(av_interleaved_write_frame(output.get(), pkt.get()), MediaError::Kind::encodeFailed, "av_interleaved_write_frame");
    }
  }

  void finish() {
    requireOpen();
    guarded([&] {
      while (bufferEnd() - nextSegmentStart > segmentSamples) dispatch(nextSegmentStart + segmentSamples, false);
      dispatch(bufferEnd(), true);
      while (!inFlight.empty()) writeOldest();
      check(av_write_trailer(output.get()), MediaError::Kind::encodeFailed, "av_write_trailer");
      avio_flush(io);
      if (io->error < 0) throw MediaError(MediaError::Kind::ioFailed, "avio_flush", io->error);
      if (::fsync(fd) != 0) throw MediaError(MediaError::Kind::ioFailed, "fsync", AVERROR(errno));
      const int rc = ::close(fd);
      fd = -1;
      if (rc != 0) throw MediaError(MediaError::Kind::ioFailed, "close", AVERROR(errno));
      if (std::rename(temporary.c_str(), destination.c_str()) != 0)
        throw MediaError(MediaError::Kind::ioFailed, "rename", AVERROR(errno), destination.filename().string());
      finished = true;
      // The new name is durable once the folder is synced.
      const auto folder = destination.parent_path().empty() ? std::filesystem::path(".") : destination.parent_path();
      const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
      }
    });
    release();
  }

  // Waits for the encoder threads and frees FFmpeg state; closes the descriptor.
  void release() noexcept {
    open = false;
    for (auto& f : inFlight) {
      if (f.valid()) f.wait();
    }
    inFlight.clear();
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
      if (output) output->pb = nullptr;
    }
    output.reset();
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }

  void discard() noexcept {
    release();
    if (!finished && !temporary.empty()) {
      ::unlink(temporary.c_str());
      temporary.clear();
    }
  }
};

AacFileWriter::AacFileWriter(const std::filesystem::path& destination, const AacWriterSettings& settings)
    : impl_(std::make_unique<Impl>(destination, settings)) {}
AacFileWriter::~AacFileWriter() = default;

void AacFileWriter::append(std::span<const std::int16_t> interleaved) {
  impl_->appendSamples(interleaved, [](std::int16_t v) { return static_cast<float>(v) / 32768.0f; });
}

void AacFileWriter::append(std::span<const float> interleaved) {
  impl_->appendSamples(interleaved, [](float v) { return v; });
}

void AacFileWriter::finish() { impl_->finish(); }

void AacFileWriter::cancel() noexcept {
  if (impl_->finished) return;
  impl_->discard();
}

const std::filesystem::path& AacFileWriter::temporaryPath() const { return impl_->temporary; }
std::int64_t AacFileWriter::framesWritten() const { return impl_->accepted; }

}  // namespace kelvara::platform
