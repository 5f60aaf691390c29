/*
 * Encodes pictures to H.264 and sound to AAC and muxes both into an MP4 that is built under a
 * temporary path and committed by finish(). Frames pass through encode() and drainVideo() to
 * writePacket(), which audio packets reach through audioSink. An exception inside guarded()
 * discards the output, so a failed writer cannot be resumed. Appending, finishing and cancelling
 * share the encoder and muxer without a lock and must not overlap; prepare() and blankFrame()
 * share with them only the settings and the mutex-guarded spare pictures.
 */
#include "Platform/Media/Mp4Writer.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/Yuv420Picture.h"
#include "Platform/Media/internal/AacEncoder.h"
#include "Platform/Media/internal/FFmpeg.h"
#include "Platform/Media/internal/PartialOutputFile.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace kelvara::platform {

using namespace detail;

namespace {

const Logger& logger() {
  static const Logger log("com.kelvaraworks", "Media");
  return log;
}

constexpr std::array<const char*, 10> kX264Presets = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                                       "medium",    "slow",      "slower",   "veryslow", "placebo"};

// avformat_free_context does not close the context's I/O handle, so release() has the file let go
// of it before this runs.
struct OutputDeleter {
  void operator()(AVFormatContext* ctx) const noexcept { avformat_free_context(ctx); }
};

// The encoder's picture format (Yuv420Picture.h): BT.709 limited-range 4:2:0.
constexpr AVPixelFormat kPictureFormat = AV_PIX_FMT_YUV420P;

// The view borrows the frame's planes and is valid only while the frame keeps its buffers. A
// stride may be larger than the plane's width because of alignment padding.
Yuv420View viewOf(AVFrame* f) {
  Yuv420View v;
  v.width = f->width;
  v.height = f->height;
  for (int i = 0; i < 3; ++i) {
    v.data[i] = f->data[i];
    v.stride[i] = f->linesize[i];
  }
  return v;
}

void convertBgra(const std::uint8_t* bgra, int bytesPerRow, int width, int height, AVFrame* out) {
  storeBgra(bgra, bytesPerRow, width, height, 0, 0, PixelBox{0, 0, width, height}, viewOf(out));
}

// Format and size must be set before av_frame_get_buffer, which derives the plane layout from
// them. The colour tags match the ones openVideo() gives the encoder. The pixels are left unset.
FramePtr makePicture(int width, int height) {
  FramePtr f = makeFrame();
  f->format = kPictureFormat;
  f->width = width;
  f->height = height;
  check(av_frame_get_buffer(f.get(), 0), MediaError::Kind::encodeFailed, "av_frame_get_buffer");
  f->color_primaries = AVCOL_PRI_BT709;
  f->color_trc = AVCOL_TRC_BT709;
  f->colorspace = AVCOL_SPC_BT709;
  f->color_range = AVCOL_RANGE_MPEG;
  return f;
}

// Stops at the first bad setting, since bad() throws.
void validate(const Mp4WriterSettings& s) {
  auto bad = [](const std::string& what) { throw MediaError(MediaError::Kind::invalidArgument, "Mp4Writer", 0, what); };
  // 4:2:0 stores chroma at half size in both directions, so 1920x1080 has 960x540 chroma planes
  // and an odd size would not divide.
  if (s.width <= 0 || s.height <= 0 || s.width > 16384 || s.height > 16384 || s.width % 2 || s.height % 2)
    bad("the picture size must be even and positive");
  if (s.framesPerSecond <= 0 || s.framesPerSecond > 1000) bad("bad frame rate");
  if (s.crf < 0 || s.crf > 51) bad("CRF outside 0-51");
  if (!isX264Preset(s.x264Preset)) bad("unknown x264 preset \"" + s.x264Preset + "\"");
  if (s.keyframeInterval <= 0) bad("bad keyframe interval");
  if (s.videoThreads < 0) bad("bad thread count");
  if (s.audio) {
    const auto& a = *s.audio;
    if (a.sampleRate <= 0 || a.channels <= 0 || a.channels > 8 || a.bitRate <= 0 || a.segmentFrames < 0 || a.encoderThreads < 0)
      bad("bad audio settings");
  }
}

void requireSize(const VideoFrame& frame, const Mp4WriterSettings& s) {
  // The size comparisons come first, so the multiplications only see dimensions that validate()
  // has bounded. Rows may be padded: at 1920 pixels a row needs at least 7680 bytes, and the
  // buffer must cover the full stride for each row.
  if (frame.width != s.width || frame.height != s.height || frame.bytesPerRow < frame.width * 4 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.bytesPerRow) * frame.height)
    throw MediaError(MediaError::Kind::invalidArgument, "Mp4Writer", 0,
                     "frame is " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", the file " +
                         std::to_string(s.width) + "x" + std::to_string(s.height));
}

}  // namespace

bool isX264Preset(const std::string& name) {
  for (const char* p : kX264Presets)
    if (name == p) return true;
  return false;
}

// An unset or empty variable selects the default silently. An unknown name also yields the
// default, but is logged only once per process however often this is called.
std::string defaultX264Preset() {
  const char* env = std::getenv("KELVARA_X264_PRESET");
  if (!env || !*env) return kDefaultX264Preset;
  if (isX264Preset(env)) return env;
  static std::once_flag once;
  std::call_once(once, [&] {
    logger().error("KELVARA_X264_PRESET=%{public}s is not an x264 preset; using %{public}s", std::string(env), kDefaultX264Preset);
  });
  return kDefaultX264Preset;
}

struct Mp4Writer::PreparedFrame::Data {
  FramePtr picture;
};

Mp4Writer::PreparedFrame::PreparedFrame(std::unique_ptr<Data> data) : data_(std::move(data)) {}
// The moves and the destructor are defined here, after Data, because unique_ptr needs the complete
// type to destroy it.
Mp4Writer::PreparedFrame::PreparedFrame(PreparedFrame&&) noexcept = default;
Mp4Writer::PreparedFrame& Mp4Writer::PreparedFrame::operator=(PreparedFrame&&) noexcept = default;
Mp4Writer::PreparedFrame::~PreparedFrame() = default;

Yuv420View Mp4Writer::PreparedFrame::picture() const {
  // Appending consumes the frame and leaves data_ empty, and so does moving from it; either way
  // there are no planes left to show.
  if (!data_ || !data_->picture) throw MediaError(MediaError::Kind::invalidArgument, "Mp4Writer", 0, "an appended frame");
  return viewOf(data_->picture.get());
}

// Members are initialised in declaration order: settings is validated first, so bad settings throw
// before the output file object is constructed.
struct Mp4Writer::Impl {
  Mp4WriterSettings settings;
  std::stop_token stop;
  PartialOutputFile file;
  std::unique_ptr<AVFormatContext, OutputDeleter> output;
  CodecContextPtr video;
  AVStream* videoStream = nullptr;
  std::unique_ptr<AacEncoder> audio;
  AVStream* audioStream = nullptr;
  AacEncoder::PacketSink audioSink;
  FramePtr scratch;  // append()'s own conversion target, reused
  // Pictures the encoder no longer references, handed out again by blankFrame() and prepare():
  // a clip's frames cycle through a few buffers instead of fresh memory (and its page faults)
  // for every frame.
  mutable std::mutex spareMutex;
  mutable std::vector<FramePtr> spare;
  static constexpr std::size_t kSparePictures = 8;
  // One packet is reused for all video output; drainVideo() clears it after each write.
  PacketPtr packet = makePacket();

  // The counters are atomic so that another thread can read progress while frames are being
  // appended. Relaxed order is enough because no other data is published through them.
  std::atomic<std::int64_t> appended{0};
  std::atomic<std::int64_t> written{0};
  std::atomic<std::int64_t> audioAppended{0};
  bool open = false;
  bool finished = false;

  Impl(const std::filesystem::path& destination, const Mp4WriterSettings& s, std::stop_token st)
      : settings(validated(s)), stop(std::move(st)), file(destination) {
    try {
      openOutput();
    } catch (...) {
      // The destructor does not run when a constructor throws, so the partial output has to be
      // discarded here.
      discard();
      throw;
    }
    open = true;
  }

  ~Impl() { discard(); }

  static const Mp4WriterSettings& validated(const Mp4WriterSettings& s) {
    initialize();
    validate(s);
    return s;
  }

  // The order matters: the container's header flag must be known before the encoders open, both
  // streams must exist before the header is written, and the file must be attached before the
  // muxer writes to it.
  void openOutput() {
    AVFormatContext* oc = nullptr;
    check(avformat_alloc_output_context2(&oc, nullptr, "mp4", nullptr), MediaError::Kind::unsupported,
          "avformat_alloc_output_context2(mp4)");
    output.reset(oc);
    const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    openVideo(globalHeader);
    if (settings.audio) {
      audio = std::make_unique<AacEncoder>(*settings.audio, globalHeader);
      audioStream = avformat_new_stream(output.get(), nullptr);
      if (!audioStream) throw MediaError(MediaError::Kind::encodeFailed, "avformat_new_stream", AVERROR(ENOMEM));
      audioStream->time_base = audio->timeBase();
      audio->fillParameters(audioStream->codecpar);
      // The sink captures this, which stays valid because Impl is held by pointer and does not
      // move with its owner.
      audioSink = [this](AVPacket* pkt) { writePacket(pkt, audio->timeBase(), audioStream); };
    }
    file.attach(output.get());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int rc = avformat_write_header(output.get(), &options);
    // FFmpeg removes the options it recognises, so anything left over was not applied. The
    // dictionary is freed before either check can throw.
    const int unused = av_dict_count(options);
    av_dict_free(&options);
    check(rc, MediaError::Kind::encodeFailed, "avformat_write_header");
    if (unused > 0) throw MediaError(MediaError::Kind::unsupported, "mp4 muxer", 0, "faststart not supported");
    scratch = makePicture(settings.width, settings.height);
  }

  void openVideo(bool globalHeader) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) throw MediaError(MediaError::Kind::unsupported, "avcodec_find_encoder_by_name(libx264)", AVERROR_ENCODER_NOT_FOUND);
    video.reset(avcodec_alloc_context3(codec));
    if (!video) throw MediaError(MediaError::Kind::encodeFailed, "avcodec_alloc_context3", AVERROR(ENOMEM));
    AVCodecContext* enc = video.get();
    enc->width = settings.width;
    enc->height = settings.height;
    enc->pix_fmt = kPictureFormat;
    enc->sample_aspect_ratio = AVRational{1, 1};
    // One tick is one frame, which lets encode() use the plain frame index as the timestamp.
    enc->time_base = AVRational{1, settings.framesPerSecond};
    enc->framerate = AVRational{settings.framesPerSecond, 1};
    enc->gop_size = settings.keyframeInterval;
    // Zero leaves the number of threads to x264.
    enc->thread_count = settings.videoThreads;
    enc->color_primaries = AVCOL_PRI_BT709;
    enc->color_trc = AVCOL_TRC_BT709;
    enc->colorspace = AVCOL_SPC_BT709;
    enc->color_range = AVCOL_RANGE_MPEG;
    enc->chroma_sample_location = AVCHROMA_LOC_LEFT;
    enc->profile = FF_PROFILE_H264_HIGH;
    // MP4 keeps the codec headers once in the sample description, so the encoder must hand them
    // over as extradata instead of repeating them in the stream.
    if (globalHeader) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", settings.x264Preset.c_str(), 0);
    av_dict_set(&options, "profile", "high", 0);
    av_dict_set_int(&options, "crf", settings.crf, 0);
    // The 8x8 transform is what makes a stream High profile; every preset but ultrafast has it
    // on, so this keeps the profile whatever preset CI picks.
    av_dict_set(&options, "x264-params", "8x8dct=1", 0);
    const int rc = avcodec_open2(enc, codec, &options);
    const int unused = av_dict_count(options);
    av_dict_free(&options);
    check(rc, MediaError::Kind::unsupported, "avcodec_open2(libx264)");
    if (unused > 0) throw MediaError(MediaError::Kind::unsupported, "libx264", 0, "an option was not accepted");

    videoStream = avformat_new_stream(output.get(), nullptr);
    if (!videoStream) throw MediaError(MediaError::Kind::encodeFailed, "avformat_new_stream", AVERROR(ENOMEM));
    videoStream->time_base = enc->time_base;
    videoStream->avg_frame_rate = enc->framerate;
    // Copied only after the encoder has been opened, because its extradata does not exist earlier.
    check(avcodec_parameters_from_context(videoStream->codecpar, enc), MediaError::Kind::encodeFailed,
          "avcodec_parameters_from_context");
  }

  // Called outside guarded(), so misuse of a closed writer throws without touching the output.
  void requireOpen() const {
    if (!open) throw MediaError(MediaError::Kind::invalidArgument, "Mp4Writer: not open");
  }

  void checkStop() const {
    if (stop.stop_requested()) throw CancellationError();
    checkCancellation();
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

  void writePacket(AVPacket* pkt, AVRational from, AVStream* stream) {
    pkt->stream_index = stream->index;
    // The muxer may replace the stream's time base when it writes the header, so it is read here
    // for each packet. With 1/15360, one frame at 30 fps becomes 512 ticks.
    av_packet_rescale_ts(pkt, from, stream->time_base);
    check(av_interleaved_write_frame(output.get(), pkt), MediaError::Kind::encodeFailed, "av_interleaved_write_frame");
  }

  // Moves every packet the video encoder has ready into the file.
  void drainVideo(bool flushing) {
    while (true) {
      // While flushing, many delayed pictures may still have to be encoded, so cancellation is
      // checked per packet; the append calls have already checked it once.
      if (flushing) checkStop();
      const int rc = avcodec_receive_packet(video.get(), packet.get());
      // EAGAIN means the encoder wants more input, and EOF that a flush is complete. Draining this
      // far after each picture also keeps the encoder ready to accept the next one.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      check(rc, MediaError::Kind::encodeFailed, "avcodec_receive_packet(libx264)");
      packet->duration = 1;  // one frame at 1/fps: the last frame lasts as long as the others
      writePacket(packet.get(), video->time_base, videoStream);
      av_packet_unref(packet.get());
      written.fetch_add(1, std::memory_order_relaxed);
    }
  }

  void encode(AVFrame* picture) {
    // The count before this picture is its index: the 46th picture gets 45, which is 1.5 s at 30
    // fps. The counter moves only after the encoder has accepted the picture.
    picture->pts = appended.load(std::memory_order_relaxed);
    check(avcodec_send_frame(video.get(), picture), MediaError::Kind::encodeFailed, "avcodec_send_frame(libx264)");
    appended.fetch_add(1, std::memory_order_relaxed);
    drainVideo(false);
  }

  void checkPicture(const AVFrame* f) const {
    if (!f || f->width != settings.width || f->height != settings.height || f->format != kPictureFormat)
      throw MediaError(MediaError::Kind::invalidArgument, "Mp4Writer", 0, "a frame prepared for another size");
  }

  FramePtr takePicture() const {
    {
      std::lock_guard lock(spareMutex);
      while (!spare.empty()) {
        FramePtr f = std::move(spare.back());
        spare.pop_back();
        // A picture that is still referenced elsewhere is dropped and the next one tried, since
        // writing into it could change pixels another holder reads.
        if (av_frame_is_writable(f.get())) return f;
      }
    }
    // Allocates after the lock has been released, so other threads are not held up by it.
    return makePicture(settings.width, settings.height);
  }

  // Kept only once nothing else holds its buffers: the encoder may keep a reference.
  void keepPicture(FramePtr f) const {
    if (!f || !av_frame_is_writable(f.get())) return;
    std::lock_guard lock(spareMutex);
    // Beyond the limit the picture is simply freed, which caps the memory held between frames.
    if (spare.size() < kSparePictures) spare.push_back(std::move(f));
  }

  void append(PreparedFrame&& frame) {
    requireOpen();
    guarded([&] {
      checkStop();
      const AVFrame* f = frame.data_ ? frame.data_->picture.get() : nullptr;
      // Also rejects a frame that was already appended, for which f is null; the lines after this
      // may therefore use frame.data_ freely.
      checkPicture(f);
      encode(frame.data_->picture.get());
    });
    // Runs only after a successful encode, and offers the buffers for reuse before the caller's
    // frame is emptied.
    keepPicture(std::move(frame.data_->picture));
    frame.data_.reset();
  }

  void append(const VideoFrame& frame) {
    requireOpen();
    // A wrong size discards the whole file, not just this frame. The overload called below opens
    // its own guard.
    guarded([&] { requireSize(frame, settings); });
    append(frame.pixels.data(), frame.bytesPerRow);
  }

  void append(const std::uint8_t* bgra, int bytesPerRow) {
    requireOpen();
    guarded([&] {
      checkStop();
      checkBgra(bgra, bytesPerRow);
      // The encoder copies each picture it is given; the buffer is ours again once it returns.
      check(av_frame_make_writable(scratch.get()), MediaError::Kind::encodeFailed, "av_frame_make_writable");
      convertBgra(bgra, bytesPerRow, settings.width, settings.height, scratch.get());
      encode(scratch.get());
    });
  }

  void checkBgra(const std::uint8_t* bgra, int bytesPerRow) const {
    if (!bgra || bytesPerRow < settings.width * 4)
      throw MediaError(MediaError::Kind::invalidArgument, "Mp4Writer", 0, "bad BGRA frame");
  }

  template <class T>
  void appendAudio(std::span<const T> interleaved) {
    requireOpen();
    // Checked outside the guard, so sending sound to a silent file is refused while the video
    // stays usable.
    if (!audio) throw MediaError(MediaError::Kind::invalidArgument, "Mp4Writer", 0, "the file has no audio track");
    guarded([&] {
      checkStop();
      audio->append(interleaved, audioSink);
      // The encoder reports a running total, so the counter is overwritten rather than increased.
      audioAppended.store(audio->framesAccepted(), std::memory_order_relaxed);
    });
  }

  // Flushes video, then audio, then writes the trailer, which must follow the last packet because
  // it indexes them all. The file is committed only when each of these steps has succeeded.
  void finish() {
    requireOpen();
    guarded([&] {
      checkStop();
      if (appended.load() == 0) throw MediaError(MediaError::Kind::encodeFailed, "Mp4Writer", 0, "no video frames");
      // A null frame puts the encoder into flush mode, after which it accepts no more pictures.
      check(avcodec_send_frame(video.get(), nullptr), MediaError::Kind::encodeFailed, "avcodec_send_frame(flush)");
      drainVideo(true);
      // The encoder delays pictures, so written may lag behind appended during the run, but after
      // a flush the two must agree.
      if (written.load() != appended.load())
        throw MediaError(MediaError::Kind::encodeFailed, "libx264", 0, "the encoder lost frames");
      if (audio) audio->finish(audioSink);
      checkStop();
      check(av_write_trailer(output.get()), MediaError::Kind::encodeFailed, "av_write_trailer");
      file.commit(output.get());
      // Set only after the commit, so that cancel() does nothing from here on but still discards
      // if an earlier step failed.
      finished = true;
    });
    release();
  }

  // The audio encoder goes first because its sink writes into output, and the I/O handle is
  // released while the context that refers to it still exists. The raw stream pointers dangle
  // afterwards; clearing open keeps them from being used.
  void release() noexcept {
    open = false;
    audio.reset();  // waits for its threads
    video.reset();
    file.releaseIo(output.get());
    output.reset();
  }

  // Can run more than once: a failure, cancel() and the destructor each come here, and the
  // destructor does so even after a successful finish(). It therefore relies on the file object
  // accepting repeated calls and a null context.
  void discard() noexcept {
    release();
    file.discard();
  }
};

Mp4Writer::Mp4Writer(const std::filesystem::path& destination, const Mp4WriterSettings& settings, std::stop_token stop)
    : impl_(std::make_unique<Impl>(destination, settings, std::move(stop))) {}
Mp4Writer::~Mp4Writer() = default;

const Mp4WriterSettings& Mp4Writer::settings() const { return impl_->settings; }

// Does the colour conversion ahead of time, so that append() only has to encode. It is not
// guarded: bad input throws here but leaves the output file intact, unlike the same mistake in
// append().
Mp4Writer::PreparedFrame Mp4Writer::prepare(const std::uint8_t* bgra, int bytesPerRow) const {
  impl_->checkBgra(bgra, bytesPerRow);
  auto data = std::make_unique<PreparedFrame::Data>();
  data->picture = impl_->takePicture();
  convertBgra(bgra, bytesPerRow, impl_->settings.width, impl_->settings.height, data->picture.get());
  return PreparedFrame(std::move(data));
}

// The picture may be a recycled one that still shows an earlier frame, so the caller must write
// all of its pixels through picture() before appending it.
Mp4Writer::PreparedFrame Mp4Writer::blankFrame() const {
  auto data = std::make_unique<PreparedFrame::Data>();
  data->picture = impl_->takePicture();
  return PreparedFrame(std::move(data));
}

Mp4Writer::PreparedFrame Mp4Writer::prepare(const VideoFrame& frame) const {
  requireSize(frame, impl_->settings);
  return prepare(frame.pixels.data(), frame.bytesPerRow);
}

void Mp4Writer::append(PreparedFrame&& frame) { impl_->append(std::move(frame)); }

void Mp4Writer::append(const VideoFrame& frame) { impl_->append(frame); }

void Mp4Writer::append(const std::uint8_t* bgra, int bytesPerRow) { impl_->append(bgra, bytesPerRow); }

void Mp4Writer::appendAudio(std::span<const float> interleaved) { impl_->appendAudio(interleaved); }
void Mp4Writer::appendAudio(std::span<const std::int16_t> interleaved) { impl_->appendAudio(interleaved); }

void Mp4Writer::finish() { impl_->finish(); }

// Leaves a finished file alone. Otherwise the partial output is removed and later appends throw,
// as the writer is no longer open.
void Mp4Writer::cancel() noexcept {
  if (impl_->finished) return;
  impl_->discard();
}

std::int64_t Mp4Writer::framesAppended() const { return impl_->appended.load(std::memory_order_relaxed); }
// Counts video packets handed to the muxer, so it can stay behind framesAppended() until finish()
// has flushed the encoder.
std::int64_t Mp4Writer::framesWritten() const { return impl_->written.load(std::memory_order_relaxed); }
std::int64_t Mp4Writer::audioFramesAppended() const { return impl_->audioAppended.load(std::memory_order_relaxed); }
const std::filesystem::path& Mp4Writer::temporaryPath() const { return impl_->file.temporaryPath(); }

}  // namespace kelvara::platform
