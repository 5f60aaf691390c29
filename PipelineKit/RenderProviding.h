#pragma once
// What the pipeline hands the renderer and gets back, and the renderer interface itself. The
// pipeline never calls the render engine directly; RenderEngine/Adapter implements
// RenderProviding over it. The Render pass (Passes/RenderPass.h) and the single-clip re-render
// (Services/ClipRenderService.h) are the callers.
//
// The three types are plain immutable values, safe to copy between threads; they are not
// persisted as such (the look of a run is recorded as RenderSettings in "render_settings.json",
// a clip's outcome reaches the database through the Render pass's per-clip callback).
// RenderOptions and RenderSettings convert into each other only through RenderOptions::from()
// and RenderOptions::settings().
//
// RenderProviding's operations block the calling (worker) thread, may throw, and throw
// CancellationError when the calling task is cancelled. Callers use only an error's
// localizedDescription() (and, for logs, its domain and code) and tell a cancellation apart from
// every other failure. Paths are absolute. The Render pass renders up to clipsAtOnce() clips at
// the same time, each on a thread of its own; the single-clip re-render one operation at a time.
// An implementation may be called for different clips from different threads.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Media/MediaTime.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/FramingIssue.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Style/AccentPalette.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/RenderSettings.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

/// One clip to render. Times in seconds of the source video.
struct RenderCandidate {
  ClipID clipId;  ///< its upper-case UUID text names the clip's files
  double startSeconds = 0;
  double endSeconds = 0;
  std::vector<Tagline> taglines;  ///< stored order; the tagline card is drawn from them; may be empty
  std::optional<ColdOpen> coldOpen;  ///< the hook-teaser quote, its own times in source seconds
  std::vector<TranscriptSegment> captionSegments;  ///< caption cues, source seconds; empty: no body captions
  ContentLanguage captionLanguage{};  ///< the renderer chooses caption fonts by it

  /// endSeconds − startSeconds, not stored.
  double duration() const { return endSeconds - startSeconds; }

  bool operator==(const RenderCandidate&) const = default;
};

/// How a render looks. Every caller supplies all ten fields (the members' initial values only
/// keep a default-constructed value well defined).
struct RenderOptions {
  int outputWidth = 1080;  ///< pixels; the callers pass 1080 (the engine always renders 1080 × 1920)
  int outputHeight = 1920;  ///< pixels; the callers pass 1920
  int fps = 30;  ///< the callers pass 30
  CaptionStylePreset captionStyle{};
  TaglineCardStylePreset taglineCardStyle{};  ///< none: no tagline card
  std::optional<std::string> watermarkText;  ///< none: no watermark
  AccentPalette accentPalette;
  bool coldOpenEnabled = false;  ///< whether a clip's cold open may play as a hook teaser
  double captionFontScale = 1.0;  ///< multiplier of the caption text size
  double taglineFontScale = 1.0;  ///< multiplier of the tagline card text size
  bool captionsEnabled = true;  ///< false: no captions are burned in, whatever cues are handed in

  /// The stored look at the one output format (1080 × 1920, 30 fps): styles, watermark, palette,
  /// cold open, both scales and the captions switch as `settings` has them (its taglineCardFontScale is taglineFontScale).
  static RenderOptions from(const RenderSettings& settings);
  /// The look a new run starts with: the stored defaults (a default RenderSettings) with cold
  /// opens on.
  static RenderOptions forNewRun();
  /// The look as "render_settings.json" records it, at the current schema version; output size
  /// and frame rate are not recorded.
  RenderSettings settings() const;

  bool operator==(const RenderOptions&) const = default;
};

/// The outcome of one clip. success ⇒ videoPath set and error absent; failure ⇒ no paths, no
/// framing issue, an error text. The two factories keep that invariant.
struct RenderResult {
  ClipID clipId;
  std::optional<std::filesystem::path> videoPath;  ///< "render_<clip>.mp4" in the artifact folder
  std::optional<std::filesystem::path> thumbnailPath;  ///< "vstill_<clip>.jpg"; none when the still failed
  std::optional<FramingIssue> framingIssue;  ///< verdict of the still's frame; none when clean or no still
  bool success = false;
  std::optional<std::string> error;  ///< the failure's localized description

  static RenderResult rendered(ClipID clipId, std::filesystem::path videoPath,
                               std::optional<std::filesystem::path> thumbnailPath,
                               std::optional<FramingIssue> framingIssue) {
    return {clipId, std::move(videoPath), std::move(thumbnailPath), framingIssue, true, std::nullopt};
  }
  static RenderResult failed(ClipID clipId, std::string error) {
    return {clipId, std::nullopt, std::nullopt, std::nullopt, false, std::move(error)};
  }

  bool operator==(const RenderResult&) const = default;
};

class RenderProviding {
 public:
  virtual ~RenderProviding() = default;

  /// Writes the source's audio, peak-normalised, as an M4A file at outputURL. true: the file now
  /// exists. false: the source has no audio that can be normalised (no audio track, or silent);
  /// nothing is written. Throws on any other failure.
  virtual bool normalizeAudio(const std::filesystem::path& sourceURL, const std::filesystem::path& outputURL) = 0;

  /// Renders one clip as MPEG-4 to outputURL. cropTrackURL none: framed without a face track;
  /// normalizedAudioURL none: the renderer prepares the clip's sound itself. The caller relies
  /// only on the absence of an error and the file at outputURL.
  virtual void renderClip(const std::filesystem::path& sourceURL, const RenderCandidate& candidate,
                          const std::optional<std::filesystem::path>& cropTrackURL,
                          const std::optional<std::filesystem::path>& normalizedAudioURL, const RenderOptions& options,
                          const std::filesystem::path& outputURL) = 0;

  /// How many clips (renderClip and the still after it) the Render pass may run at once; at
  /// least 1. A clip's file must not depend on it (an encoder's thread count, say, is chosen
  /// without looking at how many clips run beside it). Constant for the renderer's lifetime.
  virtual std::size_t clipsAtOnce() const { return 1; }

  /// Writes the frame at `at` as a JPEG bounded to 540 × 960. No part of the pipeline calls it.
  virtual void generateThumbnail(const std::filesystem::path& videoURL, platform::MediaTime at,
                                 const std::filesystem::path& outputURL) = 0;

  /// Chooses a frame in [clipStart, clipEnd] (source seconds), crops it to 9:16 with the crop
  /// track (none: no track) and writes a JPEG still; returns the framing verdict (nullopt = clean).
  virtual std::optional<FramingIssue> renderFramedThumbnail(const std::filesystem::path& videoURL,
                                                            const std::optional<std::filesystem::path>& cropTrackURL,
                                                            const std::filesystem::path& outputURL, double clipStart,
                                                            double clipEnd) = 0;
};

}  // namespace kelvara
