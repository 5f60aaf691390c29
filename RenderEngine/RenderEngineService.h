#pragma once
// The render engine's front door: renderClip turns one moment of a long source video into a
// finished vertical clip file, 1080 × 1920 at 30 frames per second (fixed; no option changes
// them); the thumbnail operations forward to ThumbnailFrameSelector and ThumbnailGenerator.
//
// renderClip, in order (times given in source seconds; inside the render, composition time:
// zero is the cold open's first frame when the clip has one, else the clip's first frame):
//  1. the clip range [startSeconds, endSeconds] as times at timescale 600; a clip or cold-open
//     time that is not finite or lies beyond any video (|t| > 2^53 / 600 s) throws MediaError
//     (invalidArgument) naming the clip's bounds, before anything else is done;
//  2. the sound: normalizedAudioURL when given (counts as normalised); else the source is
//     normalised (AudioNormalizer) into "kelvara-normalized-<UUID>.m4a" in the temporary folder,
//     which is removed on every way out. Normalisation never fails the render: without sound to
//     normalise (info log) or on any other failure (error log) the source's own sound is used;
//  3. the cold open plays in front only when given and options.enableColdOpen;
//  4. assembly (ClipAssembler), cold open first;
//  5. the crop: the crop track's transform (a track that cannot be read or decoded fails the
//     render with that error; one whose frame rate cannot count frames is logged and framed
//     centred), or the centred crop without a track; a track made for another frame size frames
//     the video's own size (logged); with a cold open, remapped so the cold-open frames keep the
//     framing of their own moment;
//  6. the overlay timeline (makeOverlayEntries, or the maker given at construction), the
//     cold-open effect (saturation 0.65 → 1 and brightness 0.93 → 1 over 12 frames from
//     max(C − 0.4, 0) s, push-in 1.05 until C s, C the cold open's length), compiled into one
//     compositor instruction (TemplateCompiler) and a 30 fps, 1080 × 1920 video composition;
//  7. sound that was not normalised gets the volume 0.891 / peak of the whole source when that
//     differs from 1 by more than 0.05 (a peak that cannot be measured is logged and gives no
//     change);
//  8. export (ExportSession, highest quality, MPEG-4); the output is replaced only by a complete
//     file.
// Errors of assembly, crop track, composition and export pass through unchanged; nothing is
// logged for them here. Cancelling the calling task stops the render (CancellationError), and
// the temporary sound is still removed.
//
// Threads: a value without state; renders share nothing and may run side by side. Blocking.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/Graphics/Geometry.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Assembly/ClipAssembler.h"
#include "RenderEngine/Compositing/CropTransform.h"
#include "RenderEngine/Export/ExportSession.h"
#include "RenderEngine/RenderClipOptions.h"
#include "RenderEngine/Timeline/OverlayTimeline.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/FramingIssue.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

class RenderEngineService {
 public:
  /// Builds a clip's overlay entries: (taglines, the cold open in use or none, caption segments,
  /// clip start in source seconds, total duration, options).
  using OverlayEntriesMaker = std::function<std::vector<OverlayTimelineEntry>(
      const std::vector<Tagline>&, const std::optional<ColdOpen>&, const std::vector<TranscriptSegment>&, double,
      platform::MediaTime, const RenderClipOptions&)>;

  struct Options {
    /// Empty: makeOverlayEntries.
    OverlayEntriesMaker overlayEntries;
    ExportSession::Options exportOptions;
    /// Clips a caller may render at once (clipsAtOnce); 0 chooses from the processor count.
    std::size_t clipsAtOnce = 0;
  };

  static constexpr int outputWidth = 1080;
  static constexpr int outputHeight = 1920;
  static constexpr int framesPerSecond = 30;

  RenderEngineService();
  explicit RenderEngineService(Options options);

  /// How many clips may render at once (see RenderProviding::clipsAtOnce): Options::clipsAtOnce
  /// when set, else ExportSession::concurrentExports(). Each clip's file is the same whatever
  /// the number (the encoder's threads do not follow it).
  std::size_t clipsAtOnce() const;

  void renderClip(const std::filesystem::path& sourceURL, double startSeconds, double endSeconds,
                  const std::vector<Tagline>& taglines, const std::optional<ColdOpen>& coldOpen,
                  const std::vector<TranscriptSegment>& captionSegments,
                  const std::optional<std::filesystem::path>& cropTrackURL,
                  const std::optional<std::filesystem::path>& normalizedAudioURL, const RenderClipOptions& options,
                  const std::filesystem::path& outputURL) const;

  /// The clip's overlay timeline: cold-open vignette, letterbox bars, cold-open caption and
  /// context label, the tagline or title card, one caption per caption segment, the watermark
  /// and the flash, in this drawing order. `coldOpen` is the cold open in use (none when it is
  /// not played); `duration` the composition's. What a frame draws is bounded whatever the
  /// segments: a caption identical to one on screen (text, window, words) is left out, and at
  /// most three captions show at one instant — a caption starting while three show ends the
  /// one that started first. A tagline of blanks only draws no card and no cold-open caption
  /// (an empty card is never what was meant).
  static std::vector<OverlayTimelineEntry> makeOverlayEntries(const std::vector<Tagline>& taglines,
                                                              const std::optional<ColdOpen>& coldOpen,
                                                              const std::vector<TranscriptSegment>& captionSegments,
                                                              double clipStart, platform::MediaTime duration,
                                                              const RenderClipOptions& options);

  /// The centred crop of a clip without a crop track: the upright display size rounded (at
  /// least 1), output 1080 × 1920, extra scale 1.05.
  static CropTransform defaultCropTransform(const ClipAssembler::AssemblyResult& assembly);

  /// Deletes a temporary sound file; a failure is ignored.
  static void removeTemporaryAudio(const std::filesystem::path& url);

  void generateThumbnail(const std::filesystem::path& videoURL, platform::MediaTime at,
                         const std::filesystem::path& outputURL, platform::graphics::Size maxSize) const;
  /// The frame selection, then the vertical still at the selected offset; the selection's issue.
  std::optional<FramingIssue> renderFramedThumbnail(const std::filesystem::path& videoURL,
                                                    const std::optional<std::filesystem::path>& cropTrackURL,
                                                    const std::filesystem::path& outputURL, double clipStart,
                                                    double clipEnd, platform::graphics::Size maxSize) const;
  /// The vertical still at the generator's default offset.
  void generateVerticalStill(const std::filesystem::path& videoURL,
                             const std::optional<std::filesystem::path>& cropTrackURL,
                             const std::filesystem::path& outputURL, double clipStart, double clipEnd,
                             platform::graphics::Size maxSize) const;

 private:
  Options options_;
};

}  // namespace kelvara
