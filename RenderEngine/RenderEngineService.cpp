/*
 * Renders a clip by passing one assembled composition through crop, overlays, compilation and
 * export, and hands thumbnails and stills to their own generators. Assembly comes early because
 * its display size decides the crop and its duration bounds the overlays and instructions. The
 * sound is settled before that, and whether it was normalised decides later if a gain is worked
 * out. A cold open that is in use affects assembly, crop timing, overlays and the effect alike, so
 * all of them take the same value. Failures of normalisation or peak measurement are logged and
 * the render goes on; cancellation is checked after each.
 */
#include "RenderEngine/RenderEngineService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/Assembly/CompositionBuilder.h"
#include "RenderEngine/Audio/AudioNormalizer.h"
#include "RenderEngine/Audio/AudioNormalizerError.h"
#include "RenderEngine/Compositing/CropTracker.h"
#include "RenderEngine/Thumbnails/ThumbnailFrameSelector.h"
#include "RenderEngine/Thumbnails/ThumbnailGenerator.h"
#include "RenderEngine/Timeline/CinematicEffect.h"
#include "RenderEngine/Timeline/TemplateCompiler.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

const platform::Logger& log() {
  // A function-local static is built on first use, and C++ makes that safe when several renders
  // start at once.
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

/// Removes the temporary sound on every way out of a render.
class TemporaryAudio {
 public:
  // Runs during stack unwinding too, so the removal must not throw; removeTemporaryAudio ignores
  // file errors for that reason.
  ~TemporaryAudio() {
    if (path_) RenderEngineService::removeTemporaryAudio(*path_);
  }
  // Until this is called the destructor removes nothing, so audio supplied by the caller is never
  // deleted.
  void adopt(std::filesystem::path path) { path_ = std::move(path); }

 private:
  std::optional<std::filesystem::path> path_;
};

// 2^53 ticks at timescale 600: far beyond any video, and exact in every later time calculation.
constexpr double kLargestTicks = 9007199254740992.0;

// The result is always from 1 to 1e9, so it fits an int and can serve as a size: -1080 gives 1080,
// 607.5 gives 608, and 0.4, NaN and infinity give 1.
int roundedSide(double v) {
  const double r = std::round(std::abs(v));  // halves away from zero
  return r < 1 || !std::isfinite(r) ? 1 : static_cast<int>(std::min(r, 1e9));
}

// The crop track's transform framing the video's own size.
CropTransform trackTransform(const std::filesystem::path& url, const ClipAssembler::AssemblyResult& assembly) {
  const CropTracker tracker = CropTracker::contentsOf(url);  // read and decoding errors fail the render
  const auto display = assembly.displaySize();
  const int width = roundedSide(display.width), height = roundedSide(display.height);
  // Set before the attempt so that a centred crop is ready if the track yields no transform.
  CropTransform transform = RenderEngineService::defaultCropTransform(assembly);
  try {
    transform = tracker.cropTransform(RenderEngineService::outputWidth, RenderEngineService::outputHeight);
  } catch (const CropTrackError& e) {
    log().error("RenderEngineService: crop track unusable (%s); centred crop", std::string(e.what()));
    return transform;
  }
  // The track stores the size it was made for. When that differs from the assembled video's
  // rounded display size, the transform is converted, since its framing has to refer to the frames
  // that are really drawn.
  if (transform.sourceWidth() != width || transform.sourceHeight() != height) {
    log().info("RenderEngineService: crop track made for %ldx%ld, video is %ldx%ld; framing the video's size",
               static_cast<long>(transform.sourceWidth()), static_cast<long>(transform.sourceHeight()),
               static_cast<long>(width), static_cast<long>(height));
    transform = transform.withSourceSize(width, height);
  }
  return transform;
}

}  // namespace

RenderEngineService::RenderEngineService() = default;
RenderEngineService::RenderEngineService(Options options) : options_(std::move(options)) {}

std::size_t RenderEngineService::clipsAtOnce() const {
  // Zero means no choice was made, and the export session's own limit applies.
  return options_.clipsAtOnce > 0 ? options_.clipsAtOnce : ExportSession::concurrentExports();
}

CropTransform RenderEngineService::defaultCropTransform(const ClipAssembler::AssemblyResult& assembly) {
  const auto display = assembly.displaySize();
  // Uses the same rounding as the crop track path, so both describe a given video with equal
  // sides.
  return CropTransform::centered(roundedSide(display.width), roundedSide(display.height), outputWidth, outputHeight);
}

void RenderEngineService::removeTemporaryAudio(const std::filesystem::path& url) {
  std::error_code ignored;
  // The error_code form reports failure instead of throwing; a file that is already gone is no
  // error either.
  std::filesystem::remove(url, ignored);
}

void RenderEngineService::renderClip(const std::filesystem::path& sourceURL, double startSeconds, double endSeconds,
                                     const std::vector<Tagline>& taglines, const std::optional<ColdOpen>& coldOpen,
                                     const std::vector<TranscriptSegment>& captionSegments,
                                     const std::optional<std::filesystem::path>& cropTrackURL,
                                     const std::optional<std::filesystem::path>& normalizedAudioURL,
                                     const RenderClipOptions& options, const std::filesystem::path& outputURL) const {
  // 1. The clip range. Times a media time cannot hold are refused here with what they were,
  // rather than failing some later step with an arithmetic error that says nothing.
  // (The cold open in use is step 3's.)
  const std::optional<ColdOpen> usedColdOpen = coldOpen && options.enableColdOpen ? coldOpen : std::nullopt;
  // A cold open that is absent or switched off contributes zeros, which pass, so its times cannot
  // fail a render that does not use them.
  for (const double t : {startSeconds, endSeconds, usedColdOpen ? usedColdOpen->startSeconds : 0.0,
                         usedColdOpen ? usedColdOpen->endSeconds : 0.0}) {
    // Finiteness is tested before the magnitude, and both before any conversion to ticks.
    if (!std::isfinite(t) || std::abs(t) * 600 > kLargestTicks) {
      char detail[160];
      std::snprintf(detail, sizeof detail, "clip %g s to %g s: the time %g s lies outside any video", startSeconds,
                    endSeconds, t);
      throw platform::MediaError(platform::MediaError::Kind::invalidArgument, "renderClip", 0, detail);
    }
  }
  const MediaTime start = MediaTime::fromSeconds(startSeconds, 600);
  const MediaTime end = MediaTime::fromSeconds(endSeconds, 600);
  // The range holds a duration, not an end: 10 s to 40.5 s becomes start 6000 and duration 18300
  // at timescale 600.
  const MediaTimeRange clipRange{start, end - start};
  log().info("RenderEngineService: starting render %.*fs-%.*fs", 1, startSeconds, 1, endSeconds);

  // 2. The sound.
  TemporaryAudio temporary;
  std::optional<std::filesystem::path> audioURL;
  // Stays false only when normalisation fails; step 7 reads it to decide whether the source's peak
  // must be measured.
  bool normalized = false;
  if (normalizedAudioURL) {
    audioURL = normalizedAudioURL;
    normalized = true;
  } else {
    // A random name keeps renders running at the same time from writing to one another's file.
    const std::filesystem::path url =
        platform::files::temporaryDirectory() / ("kelvara-normalized-" + Uuid::random().uuidString() + ".m4a");
    try {
      AudioNormalizer().normalize(sourceURL, url);
      // The guard was declared outside this block, so the file lasts until the function ends,
      // through assembly and export, which may still read it.
      temporary.adopt(url);
      audioURL = url;
      normalized = true;
    } catch (const AudioNormalizerError& e) {
      // A source with no track or only silence is an ordinary case and is logged as information;
      // other kinds are logged as errors. Both continue with audioURL empty.
      if (e.kind() == AudioNormalizerError::Kind::noAudioTrack || e.kind() == AudioNormalizerError::Kind::silentAudio)
        log().info("RenderEngineService: source audio unavailable for normalization; continuing without normalized audio");
      else
        log().error("RenderEngineService: audio normalization failed, using source audio: %s", e.localizedDescription());
    } catch (const std::exception& e) {
      log().error("RenderEngineService: audio normalization failed, using source audio: %s",
                  platform::localizedDescription(e));
    }
    // The handlers above take any standard exception, so a cancellation thrown as one would
    // otherwise pass for a failed normalisation and the render would carry on.
    platform::checkCancellation();  // a normalisation cut short by cancellation ends the render
  }

  // 3. The cold open in use (usedColdOpen, above).
  const double coldOpenLength = usedColdOpen ? usedColdOpen->endSeconds - usedColdOpen->startSeconds : 0;

  // 4. Assembly.
  const ClipAssembler::AssemblyResult assembly = ClipAssembler().assemble(sourceURL, clipRange, usedColdOpen, audioURL);

  // 5. The crop.
  CropTransform crop = cropTrackURL ? trackTransform(*cropTrackURL, assembly) : defaultCropTransform(assembly);
  // The cold open's start is given relative to the clip's: for a clip from 100 s and a cold open
  // from 112 s to 115 s, the arguments are 12 and 3. The first may be negative when the cold open
  // lies before the clip.
  if (usedColdOpen) crop = crop.remappedForColdOpen(usedColdOpen->startSeconds - startSeconds, coldOpenLength);

  // 6. Overlays, the cold-open effect, compilation and the video composition.
  OverlayTimeline timeline;
  // A function set in the options replaces the built-in overlays entirely and receives the same
  // arguments.
  timeline.entries = options_.overlayEntries
                         ? options_.overlayEntries(taglines, usedColdOpen, captionSegments, startSeconds,
                                                   assembly.duration, options)
                         : makeOverlayEntries(taglines, usedColdOpen, captionSegments, startSeconds, assembly.duration,
                                              options);
  std::optional<CinematicEffect> effect;
  MediaTime rampStart(0, 600), windowEnd(0, 600);
  if (usedColdOpen) {
    effect = CinematicEffect::coldOpenDefault;
    // The ramp covers the last 0.4 s of the cold open: 3 s gives 2.6 to 3.0. One shorter than 0.4
    // s ramps from zero, as the start may not be negative.
    rampStart = MediaTime::fromSeconds(std::max(coldOpenLength - 0.4, 0.0), 600);
    windowEnd = MediaTime::fromSeconds(coldOpenLength, 600);
  }
  // Without a cold open the effect is empty and both ramp times are zero. The instructions span
  // the whole assembled duration, cold open included, and are moved into the composition
  // afterwards.
  auto instructions = TemplateCompiler().compile(timeline, crop, effect, assembly.videoTrackID,
                                                 MediaTimeRange{MediaTime(0, 600), assembly.duration}, rampStart, windowEnd);
  const CompositionBuilder::CompositionResult composition =
      CompositionBuilder().build(assembly, std::move(instructions), framesPerSecond, outputWidth, outputHeight);

  // 7. The fallback volume of sound that was not normalised.
  std::optional<AudioMix> audioMix;
  // Skipped for normalised sound, which would otherwise be adjusted twice, and when the
  // composition has no audio track to set a volume on.
  if (composition.audioTrackID && !normalized && composition.composition.track(*composition.audioTrackID)) {
    try {
      const float peak = AudioNormalizer().peakAmplitude(sourceURL);
      // A peak of 0.5 gives a gain of 1.782. Silence has a peak of 0 and keeps a gain of 1, which
      // avoids the division.
      const float gain = peak > 0 ? 0.891f / peak : 1.0f;
      // Small corrections are left out: a peak of 0.9 gives 0.99, within 0.05 of 1, so no mix is
      // made.
      if (std::abs(gain - 1.0f) > 0.05f) {
        AudioMixInputParameters parameters;
        parameters.trackID = *composition.audioTrackID;
        // The volume is set once, at time zero, so one gain serves the whole track.
        parameters.setVolume(gain, MediaTime(0, 600));
        audioMix = AudioMix{{parameters}};
      }
    } catch (const std::exception& e) {
      log().error("RenderEngineService: source peak unavailable, volume unchanged: %s", platform::localizedDescription(e));
    }
    // Needed for the same reason as after normalisation: the handler above would hide a
    // cancellation.
    platform::checkCancellation();
  }

  // 8. Export.
  ExportSession session(options_.exportOptions);
  // audioMix is still empty here unless step 7 found a gain worth applying.
  session.exportAsset(composition.composition, composition.videoComposition, audioMix, outputURL,
                      ExportSession::presetHighestQuality, ExportSession::FileType::mpeg4);
  log().info("RenderEngineService: render complete -> %s", outputURL.filename().string());
}

void RenderEngineService::generateThumbnail(const std::filesystem::path& videoURL, MediaTime at,
                                            const std::filesystem::path& outputURL,
                                            platform::graphics::Size maxSize) const {
  ThumbnailGenerator().generateThumbnail(videoURL, at, outputURL, maxSize);
}

std::optional<FramingIssue> RenderEngineService::renderFramedThumbnail(
    const std::filesystem::path& videoURL, const std::optional<std::filesystem::path>& cropTrackURL,
    const std::filesystem::path& outputURL, double clipStart, double clipEnd, platform::graphics::Size maxSize) const {
  // The selector picks the moment and may report a framing issue. The still is made either way,
  // and the issue is returned only after the generator has finished without throwing.
  const auto selection = ThumbnailFrameSelector().selectOffset(videoURL, cropTrackURL, clipStart, clipEnd, maxSize);
  ThumbnailGenerator().generateVerticalStill(videoURL, cropTrackURL, selection.offsetSeconds, outputURL, clipStart,
                                             clipEnd, maxSize);
  return selection.issue;
}

void RenderEngineService::generateVerticalStill(const std::filesystem::path& videoURL,
                                                const std::optional<std::filesystem::path>& cropTrackURL,
                                                const std::filesystem::path& outputURL, double clipStart, double clipEnd,
                                                platform::graphics::Size maxSize) const {
  // Passing no offset leaves the choice of moment to the generator, unlike the framed thumbnail
  // above, which supplies the selected one.
  ThumbnailGenerator().generateVerticalStill(videoURL, cropTrackURL, std::nullopt, outputURL, clipStart, clipEnd, maxSize);
}

}  // namespace kelvara
