/*
 * Turns one decoded video frame into a JPEG file, either scaled whole or cropped as a vertical
 * still. Both generate methods open their own sampler, grab a frame, produce a pixel buffer and
 * pass it to writeThroughTemporary, which calls writeJPEG on a neighbouring name and renames the
 * result. Pixels are ready before the file system is touched, so an error in grabbing or cropping
 * leaves an existing output as it was.
 */
#include "RenderEngine/Thumbnails/ThumbnailGenerator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Graphics/ImageFiles.h"
#include "Platform/Media/FrameSampler.h"
#include "RenderEngine/Thumbnails/ThumbnailError.h"
#include "RenderEngine/Thumbnails/internal/StillFrames.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

using platform::MediaTime;
using platform::graphics::Canvas;

namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

// The canvas is built on a pointer to the frame's own pixels, so the frame has to stay alive and
// unresized until the file is written.
platform::graphics::Canvas canvasOf(platform::VideoFrame& frame) {
  return Canvas::wrapping(frame.pixels.data(), frame.width, frame.height, frame.bytesPerRow);
}

std::filesystem::path temporaryPathFor(const std::filesystem::path& url) {
  std::filesystem::path tmp = url;
  // Appends to the whole name, a.jpg becoming a.jpg.tmp, and so stays in the output's folder,
  // where a rename need not cross file systems.
  tmp += ".tmp";
  return tmp;
}

// The JPEG through "<url>.tmp", renamed over url when complete.
void writeThroughTemporary(const ThumbnailGenerator& generator, const Canvas& image, const std::filesystem::path& url) {
  const std::filesystem::path tmp = temporaryPathFor(url);
  std::error_code ignored;
  std::filesystem::remove(tmp, ignored);
  try {
    generator.writeJPEG(image, tmp);
    std::filesystem::rename(tmp, url);
  } catch (...) {
    // The error code overload keeps a failed clean-up from throwing over the exception being
    // passed on.
    std::filesystem::remove(tmp, ignored);
    throw;
  }
}

}  // namespace

void ThumbnailGenerator::writeJPEG(const Canvas& image, const std::filesystem::path& url) const {
  std::string bytes;
  try {
    // Encoding comes before the open, so an image that cannot be encoded neither creates nor
    // truncates a file.
    bytes = platform::graphics::encodeJpeg(image, jpegQuality);
  } catch (const std::exception& e) {
    throw ThumbnailError::writeFailed(e.what());
  }
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_TRUNC
  // empties an existing file.
  const int fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw ThumbnailError::destinationCreationFailed(std::generic_category().message(errno));
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked. If 65,536 of 100,000 are taken, the next round
    // starts there with 34,464 left; an interrupted call is repeated with nothing counted.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Syncing before the return means the data has been flushed by the time the caller renames the
  // file.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) throw ThumbnailError::writeFailed(std::generic_category().message(errno));
}

void ThumbnailGenerator::generateThumbnail(const std::filesystem::path& videoURL, MediaTime at,
                                           const std::filesystem::path& outputURL,
                                           platform::graphics::Size maxSize) const {
  platform::FrameSampler sampler(videoURL, {}, platform::currentStopToken());
  auto frame = sampler.decodedFrameAt(at);
  if (!frame) frame = render_engine::grabFrame(sampler, at);
  const auto size = frame->displaySize();
  // Starting from 1 rules out enlarging, and a limit of zero or less is ignored. A 4000 × 3000
  // frame in 540 × 960 takes the smaller of 0.135 and 0.32, giving 540 × 405.
  double scale = 1;
  if (maxSize.width > 0) scale = std::min(scale, maxSize.width / size.width);
  if (maxSize.height > 0) scale = std::min(scale, maxSize.height / size.height);
  const int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
  platform::VideoFrame image = frame->convert(platform::CropRect{0, 0, size.width, size.height}, w, h);
  writeThroughTemporary(*this, canvasOf(image), outputURL);
  log().info("ThumbnailGenerator: generated %ldx%ld", static_cast<long>(w), static_cast<long>(h));
}

void ThumbnailGenerator::generateVerticalStill(const std::filesystem::path& videoURL,
                                               const std::optional<std::filesystem::path>& cropTrackURL,
                                               std::optional<double> offset, const std::filesystem::path& outputURL,
                                               double clipStart, double clipEnd, platform::graphics::Size maxSize) const {
  double at = 0;
  if (offset) {
    // A given offset is used as it stands, without being held inside the clip.
    at = *offset;
  } else {
    const double span = clipEnd - clipStart;
    at = 0.4 * (span > 0 ? span : 0);  // NaN fails the test and counts as 0
  }
  // Two clocks are needed: the video's for the frame, the clip's for the crop track. A clip from
  // 30 to 50 s without an offset takes the frame at 38 s and the crop at 8 s.
  const MediaTime frameTime = render_engine::stillTime(clipStart + at);
  const MediaTime cropTime = render_engine::stillTime(at);
  platform::FrameSampler sampler(videoURL, {}, platform::currentStopToken());
  const auto frame = render_engine::grabFrame(sampler, frameTime);
  std::optional<std::string> trackError;
  const CropTransform transform = render_engine::stillCropTransform(cropTrackURL, frame.displaySize(), &trackError);
  if (trackError) log().error("ThumbnailGenerator: crop track unreadable, centered crop \u2014 %s", *trackError);
  auto still = render_engine::renderStill(frame, transform, cropTime, maxSize);
  if (!still) throw ThumbnailError::writeFailed("the still's crop is empty");
  writeThroughTemporary(*this, canvasOf(*still), outputURL);
  // Here tracked says that a crop track was given, even if it proved unreadable and the centred
  // crop was used.
  log().info("ThumbnailGenerator: vertical still %ldx%ld (tracked=%{bool}d)", static_cast<long>(still->width),
             static_cast<long>(still->height), cropTrackURL.has_value());
}

}  // namespace kelvara
