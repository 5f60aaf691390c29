#pragma once
// Chooses the moment inside a clip at which its vertical still is taken, and judges how well it
// is framed.
//
// Contract
// - Seven frames at 0.1 + 0.8 × i / 6 of the clip's span (i = 0 … 6), each grabbed near
//   clipStart + offset (ThumbnailGenerator's rule), cropped exactly as the rendered clip is (the
//   crop track, or the centred crop when the track is missing, unreadable or unusable — silently)
//   and scaled by maxSize.height / 1920 (the width is ignored: 960 gives 540 × 960 frames). Of
//   each crop: the mean luma (0.299 R + 0.587 G + 0.114 B) of its left and right strips, 6 % of
//   its width each, the larger of the two counting; the frame-quality analysis
//   (FrameQualityAnalyzer) of the crop; FramingThumbnail::classify of both.
// - Choice: among the clean frames if there is one, else among all analysed ones, the highest
//   score, the earliest offset on ties. No frame analysed: offset 0.4 × span with no issue (the
//   framing could not be checked). A span that is not positive, or not finite (bounds so far
//   apart that their difference overflows): offset 0, no issue, nothing opened or logged.
// - Offsets are seconds from the clip's start. Nothing but cancellation (checked before every
//   grab) leaves as an error: a frame that cannot be grabbed or analysed is logged and left out;
//   an empty crop is left out silently.
// - Blocking; frames are handled one after another; calls share nothing.

#include <filesystem>
#include <optional>
#include <vector>

#include "Platform/Graphics/Geometry.h"
#include "Platform/Media/VideoFrame.h"
#include "SharedModels/Clips/FramingIssue.h"
#include "VideoEngine/FrameQualityAnalyzer.h"

namespace kelvara {

class ThumbnailFrameSelector {
 public:
  struct Selection {
    double offsetSeconds = 0;  ///< from the clip's start
    std::optional<FramingIssue> issue;
    bool operator==(const Selection&) const = default;
  };

  /// With the built-in frame-quality analysis.
  ThumbnailFrameSelector();
  /// With another analysis (diagnostics and tests).
  explicit ThumbnailFrameSelector(FrameQualityAnalyzer analyzer);

  Selection selectOffset(const std::filesystem::path& videoURL, const std::optional<std::filesystem::path>& cropTrackURL,
                         double clipStart, double clipEnd, platform::graphics::Size maxSize) const;

  /// The seven offsets for a span, in rising order.
  static std::vector<double> candidateOffsets(double duration);
  /// The larger of the mean lumas (0 … 1) of the image's left and right strips, 6 % of its width.
  static double edgeLuma(const platform::VideoFrame& image);

 private:
  FrameQualityAnalyzer analyzer_;
};

}  // namespace kelvara
