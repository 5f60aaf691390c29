#pragma once
// What the pipeline hands the renderer and gets back, and the renderer interface itself. The
// pipeline never calls the render engine directly; an adapter implements RenderProviding.
//
// All operations block the calling (worker) thread, may throw, and throw CancellationError when
// the calling task is cancelled. Paths are absolute.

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
#include "SharedModels/Style/TaglineCardStylePreset.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

/// One clip to render. Times in seconds of the source video.
struct RenderCandidate {
  ClipID clipId;
  double startSeconds = 0;
  double endSeconds = 0;
  std::vector<Tagline> taglines;
  std::optional<ColdOpen> coldOpen;
  std::vector<TranscriptSegment> captionSegments;  ///< empty: no body captions
  ContentLanguage captionLanguage{};

  double duration() const { return endSeconds - startSeconds; }
};

/// How a render looks. Every caller supplies all fields.
struct RenderOptions {
  int outputWidth = 1080;
  int outputHeight = 1920;
  int fps = 30;
  CaptionStylePreset captionStyle{};
  TaglineCardStylePreset taglineCardStyle{};
  std::optional<std::string> watermarkText;
  AccentPalette accentPalette;
  bool coldOpenEnabled = false;
  double captionFontScale = 1.0;
  double taglineFontScale = 1.0;

  bool operator==(const RenderOptions&) const = default;
};

/// The outcome of one clip. success ⇒ videoPath set and error absent; failure ⇒ no paths, no
/// framing issue, an error text.
struct RenderResult {
  ClipID clipId;
  std::optional<std::filesystem::path> videoPath;
  std::optional<std::filesystem::path> thumbnailPath;
  std::optional<FramingIssue> framingIssue;
  bool success = false;
  std::optional<std::string> error;
};

class RenderProviding {
 public:
  virtual ~RenderProviding() = default;

  /// Writes loudness-normalised audio of the source to outputURL. false: the source has no
  /// audio that can be normalised (nothing written). Throws on any other failure.
  virtual bool normalizeAudio(const std::filesystem::path& sourceURL, const std::filesystem::path& outputURL) = 0;

  /// Renders one clip as MPEG-4 to outputURL.
  virtual void renderClip(const std::filesystem::path& sourceURL, const RenderCandidate& candidate,
                          const std::optional<std::filesystem::path>& cropTrackURL,
                          const std::optional<std::filesystem::path>& normalizedAudioURL, const RenderOptions& options,
                          const std::filesystem::path& outputURL) = 0;

  /// Writes the frame at `at` as a JPEG bounded to 540 × 960.
  virtual void generateThumbnail(const std::filesystem::path& videoURL, platform::MediaTime at,
                                 const std::filesystem::path& outputURL) = 0;

  /// Chooses a frame in [clipStart, clipEnd] (source seconds), crops it to 9:16 with the crop
  /// track and writes a JPEG still; returns the framing verdict (nullopt = clean).
  virtual std::optional<FramingIssue> renderFramedThumbnail(const std::filesystem::path& videoURL,
                                                            const std::optional<std::filesystem::path>& cropTrackURL,
                                                            const std::filesystem::path& outputURL, double clipStart,
                                                            double clipEnd) = 0;
};

}  // namespace kelvara
