#pragma once
// The pipeline's renderer: RenderProviding implemented over the render engine, so that neither
// the pipeline nor the engine depends on the other.
//
// It settles four things and adds nothing else (no messages, retries or clean-up):
// - a candidate and the render options become RenderClipOptions once per clip (makeClipOptions):
//   the options' styles, watermark, palette and scales (taglineFontScale → taglineCardFontScale),
//   the candidate's caption language, and the cold-open gate; output width, height and fps are
//   not read (the engine's clips are always 1080 × 1920 at 30 fps), nor the clip id;
// - the cold-open gate: on exactly when the candidate has a cold open, the options allow cold
//   opens, and the quote starts at least 0.5 s after the clip's start; the cold open itself is
//   handed to the engine either way;
// - both thumbnail operations are bounded to 540 × 960;
// - normalising a source with no audio track or silent audio returns false instead of failing.
// Every other error of the engine reaches the caller unchanged.
//
// Threads: no state of its own; calls for different clips are independent. Blocking.

#include <filesystem>
#include <optional>

#include "PipelineKit/RenderProviding.h"
#include "Platform/Graphics/Geometry.h"
#include "RenderEngine/RenderClipOptions.h"
#include "RenderEngine/RenderEngineService.h"

namespace kelvara {

class RenderEngineAdapter final : public RenderProviding {
 public:
  static constexpr platform::graphics::Size stillSize{540, 960};

  RenderEngineAdapter() = default;
  /// Renders through this service (tests and benchmarks choose its overlays and workers).
  explicit RenderEngineAdapter(RenderEngineService service) : service_(std::move(service)) {}

  /// True exactly when the candidate's cold open plays (see the header comment).
  static bool coldOpenGate(const RenderCandidate& candidate, const RenderOptions& options);
  static RenderClipOptions makeClipOptions(const RenderCandidate& candidate, const RenderOptions& options);

  bool normalizeAudio(const std::filesystem::path& sourceURL, const std::filesystem::path& outputURL) override;
  void renderClip(const std::filesystem::path& sourceURL, const RenderCandidate& candidate,
                  const std::optional<std::filesystem::path>& cropTrackURL,
                  const std::optional<std::filesystem::path>& normalizedAudioURL, const RenderOptions& options,
                  const std::filesystem::path& outputURL) override;
  /// The service's clipsAtOnce().
  std::size_t clipsAtOnce() const override;
  void generateThumbnail(const std::filesystem::path& videoURL, platform::MediaTime at,
                         const std::filesystem::path& outputURL) override;
  std::optional<FramingIssue> renderFramedThumbnail(const std::filesystem::path& videoURL,
                                                    const std::optional<std::filesystem::path>& cropTrackURL,
                                                    const std::filesystem::path& outputURL, double clipStart,
                                                    double clipEnd) override;

 private:
  RenderEngineService service_;
};

}  // namespace kelvara
