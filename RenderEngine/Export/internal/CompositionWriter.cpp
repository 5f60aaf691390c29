/*
 * Runs an export from job to finished file. Once the writer, the sound stream and the frame count
 * are set up, three closures share those locals: produce() picks and decodes the source picture
 * for the next output time, transform() composes it into a writer picture, and consume() appends
 * it, followed by the sound up to that frame's end. Only transform() runs on several threads, so
 * the decoders and the frame counter need no lock. finish() comes last, so an exception anywhere
 * before it leaves the file unfinished.
 */
#include "RenderEngine/Export/internal/CompositionWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/OrderedParallelMap.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/Mp4Writer.h"
#include "RenderEngine/Export/ExportError.h"
#include "RenderEngine/Export/internal/AudioComposer.h"
#include "RenderEngine/internal/WideInt.h"

namespace kelvara::render_engine {

using platform::FrameSampler;
using platform::MediaTime;

namespace {

constexpr int kAudioRate = 48000;
/// Within this much of a video track's end a missing frame means "past the last frame".
constexpr double kTrackEndSlack = 0.25;
/// Source decoder threads. The encoder is far slower than a few decoding threads; FFmpeg's own
/// choice (a frame thread per processor) holds a full decoding context and frames per thread
/// for nothing. Decoding is exact whatever the number.
constexpr int kSourceDecoderThreads = 4;

// One composition video track being decoded in composition order.
struct TrackDecoder {
  const CompositionTrack* track = nullptr;
  std::optional<FrameSampler> sampler;
  std::shared_ptr<const FrameSampler::DecodedFrame> last;
};

// One output frame on its way from produce() to transform(). A null frame means no source picture
// was found, and it is passed to the compositor as such.
struct FrameItem {
  std::int64_t index = 0;
  MediaTime time;
  const VideoCompositionInstruction* instruction = nullptr;
  std::int32_t trackID = 0;
  std::shared_ptr<const FrameSampler::DecodedFrame> frame;
};

// Gives no ID for a missing instruction, an absent or empty list, or a first ID outside the 32-bit
// range; produce() then sends the frame on without a picture.
std::optional<std::int32_t> firstTrackID(const VideoCompositionInstruction* instruction) {
  if (!instruction) return std::nullopt;
  const auto ids = instruction->requiredSourceTrackIDs();
  if (!ids || ids->empty()) return std::nullopt;
  const std::int64_t id = ids->front();
  if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(id);
}

// A duration of 20/600 s gives 30; 1001/30000 s throws, because 30000 is not a multiple of 1001.
int integralFrameRate(const MediaTime& frameDuration) {
  if (frameDuration.value <= 0 || frameDuration.timescale <= 0 || frameDuration.timescale % frameDuration.value != 0)
    throw ExportError::exportFailed("the frame duration " + frameDuration.description() + " is not a whole frame rate");
  return static_cast<int>(frameDuration.timescale / frameDuration.value);
}

}  // namespace

std::int64_t outputFrameCount(MediaTime duration, MediaTime frameDuration) {
  if (!duration.isValid() || !frameDuration.isValid() || duration.value <= 0 || frameDuration.value <= 0) return 0;
  // ceil(duration / frameDuration), exactly.
  const Int128 num = static_cast<Int128>(duration.value) * frameDuration.timescale;
  const Int128 den = static_cast<Int128>(duration.timescale) * frameDuration.value;
  // Adding den − 1 rounds up: 601/600 s at 20/600 s a frame is 30.05 frames and gives 31, so a
  // partial last frame is still drawn.
  return static_cast<std::int64_t>((num + den - 1) / den);
}

void writeComposition(const CompositionWriteJob& job) {
  const MediaComposition& composition = *job.composition;
  const VideoComposition& video = *job.videoComposition;
  const int fps = integralFrameRate(video.frameDuration);
  const MediaTime duration = composition.duration();
  const std::int64_t frameCount = outputFrameCount(duration, video.frameDuration);
  if (job.framesTotal) job.framesTotal->store(frameCount);

  const CompositionTrack* audioTrack = composition.firstTrack(CompositionMediaType::audio);
  int channels = 0;
  // A six-channel source becomes stereo, and a count of 0 becomes mono.
  if (audioTrack) channels = std::clamp(audioTrack->sourceChannels, 1, 2);

  platform::Mp4WriterSettings settings;
  settings.width = video.renderWidth;
  settings.height = video.renderHeight;
  settings.framesPerSecond = fps;
  settings.crf = 18;
  if (!job.x264Preset.empty()) settings.x264Preset = job.x264Preset;
  settings.videoThreads = job.encoderThreads;
  if (audioTrack)
    settings.audio = platform::AacWriterSettings{.sampleRate = kAudioRate, .channels = channels,
                                                 .bitRate = channels == 1 ? 128000 : 192000};
  platform::Mp4Writer writer(job.output, settings, job.stop);

  std::optional<AudioComposer> audio;
  const std::int64_t audioTotal = [&]() -> std::int64_t {
    const Int128 num = static_cast<Int128>(duration.value) * kAudioRate;
    return static_cast<std::int64_t>((num + duration.timescale / 2) / duration.timescale);
  }();
  if (audioTrack)
    audio.emplace(*audioTrack, job.audioMix ? job.audioMix->parameters(audioTrack->trackID) : nullptr, kAudioRate,
                  channels, audioTotal, job.stop);

  // Kept for the whole export, so segments of one track share a decoder and its last picture.
  std::map<std::int32_t, TrackDecoder> decoders;
  const ShortVideoCompositor& compositor = *video.customVideoCompositor;

  std::int64_t next = 0;
  auto produce = [&]() -> std::optional<FrameItem> {
    if (next >= frameCount) return std::nullopt;
    FrameItem item;
    item.index = next;
    item.time = MediaTime(next * video.frameDuration.value, video.frameDuration.timescale);
    ++next;
    item.instruction = video.instructionAt(item.time);
    const auto trackID = firstTrackID(item.instruction);
    // An item without a picture still goes on; only nullopt from produce() ends the stream.
    if (!trackID) return item;
    item.trackID = *trackID;
    const CompositionTrack* track = composition.track(*trackID);
    if (!track || track->mediaType != CompositionMediaType::video) return item;
    const CompositionSegment* segment = track->segmentAt(item.time);
    if (!segment) return item;
    TrackDecoder& decoder = decoders[*trackID];
    if (!decoder.sampler) {
      decoder.track = track;
      decoder.sampler.emplace(track->sourcePath, FrameSampler::Options{.decoderThreads = kSourceDecoderThreads}, job.stop);
    }
    const MediaTime sourceTime = segment->sourceTime(item.time);
    // A millisecond of slack absorbs timestamps rounded to the container's time base.
    if (auto frame = decoder.sampler->decodedFrameAt(sourceTime, MediaTime(1, 1000))) {
      // Shared, because workers may still be composing this picture when the decoder moves on or
      // when it is repeated.
      decoder.last = std::make_shared<const FrameSampler::DecodedFrame>(std::move(*frame));
      item.frame = decoder.last;
    } else if (decoder.last && (!std::isfinite(track->sourceTrackDuration) ||
                                sourceTime.seconds() >= track->sourceTrackDuration - kTrackEndSlack)) {
      // With a source track of 10 s, a picture missing at 9.8 s repeats the last one, while one
      // missing at 9.7 s leaves item.frame null. A track whose duration is not finite repeats it
      // at any time.
      item.frame = decoder.last;  // past the track's last frame: it stays on screen
    }
    return item;
  };

  auto transform = [&](FrameItem&& item) -> platform::Mp4Writer::PreparedFrame {
    if (!item.instruction)
      throw ExportError::exportFailed("no instruction covers composition time " + item.time.description());
    // Holds a bare pointer to the picture, so item.frame must stay alive until compose() returns.
    const VideoCompositionRequest request{item.instruction, item.time, item.trackID, item.frame.get()};
    // Composed straight into the encoder's picture: no full-frame BGRA on the way.
    auto prepared = writer.blankFrame();
    compositor.compose(request, prepared.picture());
    item.frame.reset();  // the decoder's buffer goes back as soon as it is used
    return prepared;
  };

  const std::int64_t samplesPerFrameNum = kAudioRate;  // per second; frame n ends at (n+1)/fps s
  auto consume = [&](platform::Mp4Writer::PreparedFrame&& frame) {
    writer.append(std::move(frame));
    const std::int64_t written = writer.framesAppended();
    // Computed from the running total rather than added per frame, so truncation never builds up:
    // at 30 fps, 10 frames written means sound up to sample 16000.
    if (audio) audio->appendUpTo(writer, written * samplesPerFrameNum / fps);
    if (job.framesWritten) job.framesWritten->store(written);
  };

  platform::OrderedParallelMapOptions options;
  options.workers = job.workers;
  platform::orderedParallelMap(options, produce, transform, consume);
  // Truncation in consume() can leave a sample behind: 5 frames at 7 fps reach 34285, while the
  // rounded total for that duration is 34286.
  if (audio) audio->appendUpTo(writer, audioTotal);
  if (frameCount == 0) throw ExportError::exportFailed("the composition has no frames");
  writer.finish();
}

}  // namespace kelvara::render_engine
