/*
 * Encodes interleaved samples to AAC and muxes them into an MPEG-4 audio file that is committed
 * only on success. append feeds the encoder, whose packets reach the muxer through a sink that
 * rescales their timestamps. finish drains the encoder, writes the trailer and commits; an error,
 * a cancel or destruction before that point discards the output. append and finish need an open
 * writer, and both success and failure close it for good.
 */
#include "Platform/Media/AacFileWriter.h"

#include "Platform/Media/MediaError.h"
#include "Platform/Media/internal/AacEncoder.h"
#include "Platform/Media/internal/FFmpeg.h"
#include "Platform/Media/internal/PartialOutputFile.h"

namespace kelvara::platform {

using namespace detail;

namespace {
struct OutputDeleter {
  void operator()(AVFormatContext* ctx) const noexcept { avformat_free_context(ctx); }
};
}  // namespace

struct AacFileWriter::Impl {
  PartialOutputFile file;
  std::unique_ptr<AVFormatContext, OutputDeleter> output;
  AVStream* stream = nullptr;
  std::unique_ptr<AacEncoder> encoder;
  AacEncoder::PacketSink sink;
  // Keeps the frame count once release() has destroyed the encoder, so framesWritten() still has
  // an answer.
  std::int64_t accepted = 0;
  bool open = false;
  bool finished = false;

  Impl(const std::filesystem::path& dest, const AacWriterSettings& s) : file(validated(dest, s)) {
    try {
      openMuxer(s);
    } catch (...) {
      // A destructor does not run for an object whose constructor threw, so the cleanup has to
      // happen here.
      discard();
      throw;
    }
    open = true;
  }

  ~Impl() { discard(); }

  // Settings are checked before the temporary file exists.
  static const std::filesystem::path& validated(const std::filesystem::path& dest, const AacWriterSettings& s) {
    initialize();
    // One to eight channels are accepted. Zero is valid for segmentFrames and encoderThreads, but
    // not for the rates.
    if (s.sampleRate <= 0 || s.channels <= 0 || s.channels > 8 || s.bitRate <= 0 || s.segmentFrames < 0 || s.encoderThreads < 0)
      throw MediaError(MediaError::Kind::invalidArgument, "AacFileWriter: bad settings");
    return dest;
  }

  void openMuxer(const AacWriterSettings& settings) {
    AVFormatContext* oc = nullptr;
    check(avformat_alloc_output_context2(&oc, nullptr, "ipod", nullptr), MediaError::Kind::unsupported,
          "avformat_alloc_output_context2(ipod)");
    output.reset(oc);
    // The container decides whether codec configuration belongs in the header instead of the
    // stream, so the output context must exist before the encoder.
    encoder = std::make_unique<AacEncoder>(settings, (output->oformat->flags & AVFMT_GLOBALHEADER) != 0);
    stream = avformat_new_stream(output.get(), nullptr);
    if (!stream) throw MediaError(MediaError::Kind::encodeFailed, "avformat_new_stream", AVERROR(ENOMEM));
    stream->time_base = encoder->timeBase();
    encoder->fillParameters(stream->codecpar);
    // Writing the header already produces output, so the file has to be attached first.
    file.attach(output.get());
    check(avformat_write_header(output.get(), nullptr), MediaError::Kind::encodeFailed, "avformat_write_header");
    sink = [this](AVPacket* pkt) {
      pkt->stream_index = stream->index;
      // The muxer may replace the stream's time base while writing the header, so packets are
      // converted from the encoder's base to whatever the stream uses now.
      av_packet_rescale_ts(pkt, encoder->timeBase(), stream->time_base);
      check(av_interleaved_write_frame(output.get(), pkt), MediaError::Kind::encodeFailed, "av_interleaved_write_frame");
    };
  }

  void requireOpen() const {
    if (!open) throw MediaError(MediaError::Kind::invalidArgument, "AacFileWriter: not open");
  }

  template <class F>
  void guarded(F&& f) {
    try {
      f();
    } catch (...) {
      // Any failure closes the writer as well as dropping the file, so a later append or finish is
      // refused by requireOpen().
      discard();
      throw;
    }
  }

  template <class T>
  void append(std::span<const T> interleaved) {
    requireOpen();
    guarded([&] { encoder->append(interleaved, sink); });
  }

  void finish() {
    requireOpen();
    guarded([&] {
      // The order matters: the encoder's remaining packets must precede the trailer, and the file
      // is complete only after it. finished is set last, so a failed commit does not count as
      // success.
      encoder->finish(sink);
      check(av_write_trailer(output.get()), MediaError::Kind::encodeFailed, "av_write_trailer");
      file.commit(output.get());
      finished = true;
    });
    release();
  }

  // Waits for the encoder threads and frees FFmpeg state.
  void release() noexcept {
    open = false;
    // The count is read before the encoder goes. On a repeated call the encoder is null and the
    // saved count stays. I/O is released while the context still exists.
    if (encoder) accepted = encoder->framesAccepted();
    encoder.reset();
    file.releaseIo(output.get());
    output.reset();
  }

  void discard() noexcept {
    release();
    file.discard();
  }
};

AacFileWriter::AacFileWriter(const std::filesystem::path& destination, const AacWriterSettings& settings)
    : impl_(std::make_unique<Impl>(destination, settings)) {}
AacFileWriter::~AacFileWriter() = default;

void AacFileWriter::append(std::span<const std::int16_t> interleaved) { impl_->append(interleaved); }
void AacFileWriter::append(std::span<const float> interleaved) { impl_->append(interleaved); }

void AacFileWriter::finish() { impl_->finish(); }

void AacFileWriter::cancel() noexcept {
  // After a successful finish there is nothing to cancel, and the committed file stays.
  if (impl_->finished) return;
  impl_->discard();
}

const std::filesystem::path& AacFileWriter::temporaryPath() const { return impl_->file.temporaryPath(); }
std::int64_t AacFileWriter::framesWritten() const {
  return impl_->encoder ? impl_->encoder->framesAccepted() : impl_->accepted;
}

}  // namespace kelvara::platform
