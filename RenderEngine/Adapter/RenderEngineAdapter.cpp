/*
 * Turns the pipeline's render calls into engine calls. Clips go through the held service_ with the
 * options makeClipOptions builds, which asks coldOpenGate about the cold open; normalising audio
 * and making stills each construct a fresh engine object per call. A framed thumbnail takes two
 * steps: a moment is selected, then the still is made at it.
 */
#include "RenderEngine/Adapter/RenderEngineAdapter.h"

#include "RenderEngine/Audio/AudioNormalizer.h"
#include "RenderEngine/Audio/AudioNormalizerError.h"
#include "RenderEngine/Thumbnails/ThumbnailFrameSelector.h"
#include "RenderEngine/Thumbnails/ThumbnailGenerator.h"

namespace kelvara {

bool RenderEngineAdapter::coldOpenGate(const RenderCandidate& candidate, const RenderOptions& options) {
  // The order matters: the optional is tested before it is dereferenced. With a clip starting at
  // 10 s, a quote at 10.5 s passes and one at 10.4 s does not.
  return candidate.coldOpen && options.coldOpenEnabled && candidate.coldOpen->isPlayable(candidate.startSeconds);
}

RenderClipOptions RenderEngineAdapter::makeClipOptions(const RenderCandidate& candidate, const RenderOptions& options) {
  // Fields are copied one by one, so a new render option has no effect on clips until it is copied
  // here as well.
  RenderClipOptions out;
  out.captionStyle = options.captionStyle;
  out.taglineCardStyle = options.taglineCardStyle;
  out.watermarkText = options.watermarkText;
  out.accentPalette = options.accentPalette;
  out.enableColdOpen = coldOpenGate(candidate, options);
  out.captionFontScale = options.captionFontScale;
  out.taglineCardFontScale = options.taglineFontScale;
  out.captionLanguage = candidate.captionLanguage;
  return out;
}

bool RenderEngineAdapter::normalizeAudio(const std::filesystem::path& sourceURL, const std::filesystem::path& outputURL) {
  try {
    AudioNormalizer().normalize(sourceURL, outputURL);
    return true;
  } catch (const AudioNormalizerError& e) {
    // Only these two kinds mean there is nothing to normalise. Exceptions of other types are not
    // caught here at all.
    if (e.kind() == AudioNormalizerError::Kind::noAudioTrack || e.kind() == AudioNormalizerError::Kind::silentAudio)
      return false;
    // The bare throw passes on the caught object itself; "throw e" would copy it and cut a derived
    // error down to its base.
    throw;
  }
}

void RenderEngineAdapter::renderClip(const std::filesystem::path& sourceURL, const RenderCandidate& candidate,
                                     const std::optional<std::filesystem::path>& cropTrackURL,
                                     const std::optional<std::filesystem::path>& normalizedAudioURL,
                                     const RenderOptions& options, const std::filesystem::path& outputURL) {
  service_.renderClip(sourceURL, candidate.startSeconds, candidate.endSeconds, candidate.taglines, candidate.coldOpen,
                      candidate.captionSegments, cropTrackURL, normalizedAudioURL, makeClipOptions(candidate, options),
                      outputURL);
}

std::size_t RenderEngineAdapter::clipsAtOnce() const { return service_.clipsAtOnce(); }

void RenderEngineAdapter::generateThumbnail(const std::filesystem::path& videoURL, platform::MediaTime at,
                                            const std::filesystem::path& outputURL) {
  ThumbnailGenerator().generateThumbnail(videoURL, at, outputURL, stillSize);
}

std::optional<FramingIssue> RenderEngineAdapter::renderFramedThumbnail(
    const std::filesystem::path& videoURL, const std::optional<std::filesystem::path>& cropTrackURL,
    const std::filesystem::path& outputURL, double clipStart, double clipEnd) {
  // Both calls get the same crop track, clip range and size, so the moment is selected for the
  // framing that is then drawn. Change these arguments together.
  const auto selection = ThumbnailFrameSelector().selectOffset(videoURL, cropTrackURL, clipStart, clipEnd, stillSize);
  ThumbnailGenerator().generateVerticalStill(videoURL, cropTrackURL, selection.offsetSeconds, outputURL, clipStart,
                                             clipEnd, stillSize);
  // The issue is a verdict, not a failure: by now generateVerticalStill has returned, and the
  // caller gets the still and the issue side by side.
  return selection.issue;
}

}  // namespace kelvara
