/*
 * Describes a clip as a composition of source ranges without decoding its pictures or sound into a
 * new file. assemble probes the source, turns the cold open into a range, checks each range
 * against the source's length and then places the same ranges at the same times in the video and
 * audio tracks, which keeps the two in step. Any cold open passed in is used, so the decision to
 * play one must be made before the call.
 */
#include "RenderEngine/Assembly/ClipAssembler.h"

#include <cmath>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/Assembly/ClipAssemblyError.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

constexpr std::int32_t kVideoTrackID = 1;
constexpr std::int32_t kAudioTrackID = 2;

// A range the source can supply: inside its timeline, allowing one frame of slack at the end
// for rounded clip times.
void checkInsertable(const MediaTimeRange& range, double sourceDuration, double frameRate) {
  const double start = range.start.seconds();
  const double length = range.duration.seconds();
  std::string problem;
  // Both tests are written negated so that NaN, which fails every comparison, is rejected too.
  if (!(start >= 0)) problem = "starts before the source";
  else if (!(length > 0)) problem = "has no length";
  else if (std::isfinite(sourceDuration)) {
    // One frame at the track's rate, or 1/30 s when no rate is known. For a 10 s source at 25 fps
    // the slack is 0.04 s: a range ending at 10.03 s passes, one ending at 10.05 s does not. The
    // start gets no slack, so one at 10 s is refused.
    const double slack = frameRate > 0 ? 1.0 / frameRate : 1.0 / 30;
    if (start >= sourceDuration || start + length > sourceDuration + slack) problem = "reaches past the end of the source";
  }
  if (problem.empty()) return;
  char detail[160];
  std::snprintf(detail, sizeof detail, "time range %.3f s + %.3f s %s (%.3f s)", start, length, problem.c_str(),
                sourceDuration);
  throw platform::MediaError(platform::MediaError::Kind::invalidArgument, "insertTimeRange", 0, detail);
}

}  // namespace

platform::graphics::Size ClipAssembler::AssemblyResult::displaySize() const {
  const auto& m = preferredTransform;
  const double w = naturalSize.width, h = naturalSize.height;
  // The translation plays no part in a size, and the absolute values drop the signs that turns and
  // mirroring bring. For a quarter turn (a 0, b 1, c −1, d 0), 1920 × 1080 becomes 1080 × 1920.
  return {std::abs(m.a * w + m.c * h), std::abs(m.b * w + m.d * h)};
}

ClipAssembler::AssemblyResult ClipAssembler::assemble(const std::filesystem::path& sourceURL, MediaTimeRange timeRange,
                                                      const std::optional<ColdOpen>& coldOpen,
                                                      const std::optional<std::filesystem::path>& audioURL) const {
  // Taken once and handed to each file-reading step, so that a stop request on the calling work
  // can reach all of them.
  const std::stop_token stop = platform::currentStopToken();
  const platform::AssetInfo source = platform::probeAsset(sourceURL, stop);

  std::optional<MediaTimeRange> coldOpenRange;
  // Where the clip itself begins in the composition. It stays zero without a cold open.
  MediaTime insertion(0, 600);
  if (coldOpen) {
    const MediaTime start = MediaTime::fromSeconds(coldOpen->startSeconds, 600);
    const MediaTime end = MediaTime::fromSeconds(coldOpen->endSeconds, 600);
    // Both ends are converted before subtracting, so the range ends exactly on the converted end
    // time. A quote from 20 to 23 s becomes 12000 to 13800 at timescale 600, a duration of 1800,
    // or 3 s.
    coldOpenRange = MediaTimeRange{start, end - start};
    insertion = coldOpenRange->duration;
  }

  // Must come before front(), which is undefined on an empty list.
  if (source.videoTracks.empty()) throw ClipAssemblyError::noVideoTrack();
  const platform::VideoTrackInfo& video = source.videoTracks.front();
  // The track's and the file's durations stand in for each other when one is not finite. If
  // neither is, checkInsertable skips its test against the end.
  const double videoDuration = std::isfinite(video.durationSeconds) ? video.durationSeconds : source.durationSeconds;
  const double assetDuration = std::isfinite(source.durationSeconds) ? source.durationSeconds : videoDuration;

  AssemblyResult result;
  CompositionTrack videoTrack;
  videoTrack.trackID = kVideoTrackID;
  videoTrack.mediaType = CompositionMediaType::video;
  videoTrack.sourcePath = sourceURL;
  videoTrack.sourceTrackDuration = videoDuration;
  if (coldOpenRange) {
    checkInsertable(*coldOpenRange, assetDuration, video.nominalFrameRate);
    videoTrack.segments.push_back(CompositionSegment{*coldOpenRange, MediaTime(0, 600)});
  }
  checkInsertable(timeRange, assetDuration, video.nominalFrameRate);
  videoTrack.segments.push_back(CompositionSegment{timeRange, insertion});

  // The display size with the pixel aspect ratio, as the sampler crops in it.
  const platform::FrameSampler::DisplaySize upright = platform::FrameSampler(sourceURL, {}, stop).displaySize();
  videoTrack.preferredTransform = video.preferredTransform;
  result.preferredTransform = video.preferredTransform;
  // The sampler's size is already upright. When the matrix is a quarter turn (b outweighs a),
  // width and height are swapped back, so an upright 1080 × 1920 is stored as 1920 × 1080. Without
  // the swap, displaySize() would turn the picture a second time.
  const bool turned = std::abs(video.preferredTransform.b) > std::abs(video.preferredTransform.a);
  result.naturalSize = turned ? platform::graphics::Size{upright.height, upright.width}
                              : platform::graphics::Size{upright.width, upright.height};
  result.videoTrackID = kVideoTrackID;
  result.composition.tracks.push_back(std::move(videoTrack));

  // Without a separate file the first probe's answer is reused and no file is read again.
  const platform::AssetInfo audioAsset = audioURL ? platform::probeAsset(*audioURL, stop) : source;
  if (audioAsset.audioTracks.empty()) {
    log().info("ClipAssembler: source video has no audio track");
  } else {
    const platform::AudioTrackInfo& audio = audioAsset.audioTracks.front();
    CompositionTrack audioTrack;
    audioTrack.trackID = kAudioTrackID;
    audioTrack.mediaType = CompositionMediaType::audio;
    audioTrack.sourcePath = audioURL ? *audioURL : sourceURL;
    audioTrack.sourceTrackDuration = audio.durationSeconds;
    audioTrack.sourceChannels = audio.channels;
    if (coldOpenRange) audioTrack.segments.push_back(CompositionSegment{*coldOpenRange, MediaTime(0, 600)});
    // The audio uses the same range as the video, so a separate file must share the source's
    // timeline; one cut to the clip would play the wrong moment.
    audioTrack.segments.push_back(CompositionSegment{timeRange, insertion});
    result.audioTrackID = kAudioTrackID;
    result.composition.tracks.push_back(std::move(audioTrack));
  }

  // With a 3 s cold open and a 30 s clip, the clip starts at 3 s and the whole lasts 33 s.
  result.duration = insertion + timeRange.duration;
  log().info("ClipAssembler: assembled clip duration=%.*fs, naturalSize=%ldx%ld, hasAudio=%{bool}d", 2,
             result.duration.seconds(), static_cast<long>(result.naturalSize.width),
             static_cast<long>(result.naturalSize.height), result.audioTrackID.has_value());
  return result;
}

}  // namespace kelvara
