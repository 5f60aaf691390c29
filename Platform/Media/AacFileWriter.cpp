#include "Platform/Media/AacFileWriter.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "Platform/Media/MediaError.h"
#include "Platform/Media/internal/FFmpeg.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace kelvara::platform {

using namespace media;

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

}  // namespace

struct AacFileWriter::Impl {
  std::filesystem::path destination;
  std::filesystem::path temporary;
  AacWriterSettings settings;
  int fd = -1;
  AVIOContext* io = nullptr;
  std::unique_ptr<AVFormatContext, OutputDeleter> output;
  CodecContextPtr encoder;
  AVStream* stream = nullptr;
  FramePtr frame;
  PacketPtr packet = makePacket();
  std::vector<std::vector<float>> pending;  // planar samples not yet encoded
  std::int64_t nextPts = 0;
  std::int64_t accepted = 0;
  bool finished = false;
  bool failed = false;

  Impl(const std::filesystem::path& dest, const AacWriterSettings& s) : destination(dest), settings(s) {
    initialize();
    if (s.sampleRate <= 0 || s.channels <= 0 || s.channels > 8 || s.bitRate <= 0)
      throw MediaError(MediaError::Kind::invalidArgument, "AacFileWriter: bad settings");
    try {
      createTemporary();
      openEncoderAndMuxer();
    } catch (...) {
      discard();
      throw;
    }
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

  void openEncoderAndMuxer() {
    AVFormatContext* oc = nullptr;
    check(avformat_alloc_output_context2(&oc, nullptr, "ipod", nullptr), MediaError::Kind::unsupported,
          "avformat_alloc_output_context2(ipod)");
    output.reset(oc);

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw MediaError(MediaError::Kind::unsupported, "avcodec_find_encoder(aac)", AVERROR_ENCODER_NOT_FOUND);
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder) throw MediaError(MediaError::Kind::encodeFailed, "avcodec_alloc_context3", AVERROR(ENOMEM));
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = settings.sampleRate;
    av_channel_layout_default(&encoder->ch_layout, settings.channels);
    encoder->bit_rate = settings.bitRate;
    encoder->profile = FF_PROFILE_AAC_LOW;
    encoder->time_base = AVRational{1, settings.sampleRate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(encoder.get(), codec, nullptr), MediaError::Kind::unsupported, "avcodec_open2(aac)");

    stream = avformat_new_stream(output.get(), nullptr);
    if (!stream) throw MediaError(MediaError::Kind::encodeFailed, "avformat_new_stream", AVERROR(ENOMEM));
    stream->time_base = encoder->time_base;
    check(avcodec_parameters_from_context(stream->codecpar, encoder.get()), MediaError::Kind::encodeFailed,
          "avcodec_parameters_from_context");

    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) throw MediaError(MediaError::Kind::encodeFailed, "av_malloc", AVERROR(ENOMEM));
    io = avio_alloc_context(buffer, kBufferSize, 1, &fd, nullptr, &writePacket, &seekFile);
    if (!io) {
      av_free(buffer);
      throw MediaError(MediaError::Kind::encodeFailed, "avio_alloc_context", AVERROR(ENOMEM));
    }
    io->seekable = AVIO_SEEKABLE_NORMAL;
    output->pb = io;
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    check(avformat_write_header(output.get(), nullptr), MediaError::Kind::encodeFailed, "avformat_write_header");

    frame = makeFrame();
    pending.assign(static_cast<std::size_t>(settings.channels), {});
  }

  void requireOpen() const {
    if (finished || failed || !encoder) throw MediaError(MediaError::Kind::invalidArgument, "AacFileWriter: not open");
  }

  template <class T, class Convert>
  void appendSamples(std::span<const T> interleaved, Convert convert) {
    requireOpen();
    const std::size_t channels = pending.size();
    if (interleaved.size() % channels != 0)
      throw MediaError(MediaError::Kind::invalidArgument, "AacFileWriter: partial frame");
    const std::size_t frames = interleaved.size() / channels;
    for (std::size_t c = 0; c < channels; ++c) pending[c].reserve(pending[c].size() + frames);
    for (std::size_t i = 0; i < frames; ++i)
      for (std::size_t c = 0; c < channels; ++c) pending[c].push_back(convert(interleaved[i * channels + c]));
    accepted += static_cast<std::int64_t>(frames);
    guarded([&] { encodePending(false); });
  }

  template <class F>
  void guarded(F&& f) {
    try {
      f();
    } catch (...) {
      failed = true;
      discard();
      throw;
    }
  }

  void encodePending(bool flushAll) {
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    std::size_t offset = 0;
    const std::size_t available = pending[0].size();
    while (available - offset >= static_cast<std::size_t>(frameSize) || (flushAll && available > offset)) {
      const int n = static_cast<int>(std::min<std::size_t>(frameSize, available - offset));
      av_frame_unref(frame.get());
      frame->nb_samples = n;
      frame->format = encoder->sample_fmt;
      frame->sample_rate = encoder->sample_rate;
      check(av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout), MediaError::Kind::encodeFailed,
            "av_channel_layout_copy");
      check(av_frame_get_buffer(frame.get(), 0), MediaError::Kind::encodeFailed, "av_frame_get_buffer");
      for (std::size_t c = 0; c < pending.size(); ++c)
        std::copy_n(pending[c].data() + offset, n, reinterpret_cast<float*>(frame->data[c]));
      frame->pts = nextPts;
      nextPts += n;
      sendFrame(frame.get());
      offset += static_cast<std::size_t>(n);
    }
    if (offset > 0)
      for (auto& ch : pending) ch.erase(ch.begin(), ch.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  void sendFrame(const AVFrame* f) {
    check(avcodec_send_frame(encoder.get(), f), MediaError::Kind::encodeFailed, "avcodec_send_frame");
    while (true) {
      const int rc = avcodec_receive_packet(encoder.get(), packet.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      check(rc, MediaError::Kind::encodeFailed, "avcodec_receive_packet");
      packet->stream_index = stream->index;
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      check(av_interleaved_write_frame(output.get(), packet.get()), MediaError::Kind::encodeFailed,
            "av_interleaved_write_frame");
    }
  }

  void finish() {
    requireOpen();
    guarded([&] {
      encodePending(true);
      sendFrame(nullptr);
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

  // Frees FFmpeg state; closes the descriptor.
  void release() noexcept {
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
      if (output) output->pb = nullptr;
    }
    output.reset();
    encoder.reset();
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
  impl_->failed = true;
  impl_->discard();
}

const std::filesystem::path& AacFileWriter::temporaryPath() const { return impl_->temporary; }
std::int64_t AacFileWriter::framesWritten() const { return impl_->accepted; }

}  // namespace kelvara::platform
