#pragma once
// JPEG images taken from a video: thumbnails (one upright frame scaled down to fit a size) and
// vertical stills of a clip (the frame at an offset into the clip, cropped to 9:16 along the
// clip's crop track exactly as the rendered clip is, scaled to the still's size). These are the
// "thumb_…", "vstill_…" and poster files.
//
// Contract
// - Thumbnail: the frame displayed at `at`, upright, pixel aspect applied, scaled down (never
//   up) to fit within maxSize keeping its shape (a 1920 × 1080 video in 480 × 270 gives
//   480 × 270).
// - Vertical still: offset = the given one, else 0.4 × (clipEnd − clipStart) (a negative or
//   undefined span counting as 0), seconds from the clip's start; the frame at clipStart +
//   offset (or, past the video's end, up to 0.5 s earlier); the crop of the crop track at the
//   offset (the track counts from the clip's start), framing the frame's own display size; a
//   missing track gives the centred crop silently, an unreadable or unusable one the centred
//   crop and an error in the log.
//   The crop at 1080 × 1920 scaled by maxSize.height / 1920 and the rectangle (0, 0, maxSize)
//   of it: a 9:16 maxSize is filled exactly.
// - Files: JPEG at jpegQuality, written to "<output>.tmp" (a stale one removed
//   first) and renamed over the output, so an existing file is replaced only by a complete new
//   one and nothing partial is left.
// - Errors: the frame grab's error (MediaError; invalidArgument for a frame time that is not
//   finite or beyond any video, as clip bounds from −1e308 to 1e308 give) with nothing written; ThumbnailError
//   destinationCreationFailed (the file cannot be created), writeFailed (the JPEG cannot be
//   encoded or written, or the still's crop is empty); std::system_error when the finished file
//   cannot be renamed into place.
// - Stateless; blocking; any number of calls at once.

#include <filesystem>
#include <optional>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Media/MediaTime.h"

namespace kelvara {

class ThumbnailGenerator {
 public:
  static constexpr platform::graphics::Size defaultMaxSize{540, 960};
  /// On libjpeg's 1–100 scale.
  static constexpr int jpegQuality = 85;

  void generateThumbnail(const std::filesystem::path& videoURL, platform::MediaTime at,
                         const std::filesystem::path& outputURL,
                         platform::graphics::Size maxSize = defaultMaxSize) const;

  void generateVerticalStill(const std::filesystem::path& videoURL,
                             const std::optional<std::filesystem::path>& cropTrackURL, std::optional<double> offset,
                             const std::filesystem::path& outputURL, double clipStart, double clipEnd,
                             platform::graphics::Size maxSize = defaultMaxSize) const;

  /// Writes one JPEG file at url (no temporary name). ThumbnailError as above.
  void writeJPEG(const platform::graphics::Canvas& image, const std::filesystem::path& url) const;
};

}  // namespace kelvara
