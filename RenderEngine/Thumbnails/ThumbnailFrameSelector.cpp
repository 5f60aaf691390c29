/*
 * Picks the moment of a clip at which its still looks best, by scoring a few cropped frames and
 * keeping the winner. selectOffset turns the clip's span into offsets, grabs and crops a frame for
 * each, then classifies it from its edge brightness and the analyser's signals. Frames that fail
 * drop out, so the choice rests on those recorded, with a fixed fraction of the span as the last
 * resort. The sampler, crop transform and candidates are local to one call.
 */
#include "RenderEngine/Thumbnails/ThumbnailFrameSelector.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Json/RawEnum.h"
#include "Platform/Media/FrameSampler.h"
#include "RenderEngine/Thumbnails/internal/StillFrames.h"
#include "SharedModels/Clips/FramingThumbnail.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

using platform::MediaTime;

namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

// Mean luma of the columns [x0, x0 + w) over the whole height, read back as one 8-bit RGBA
// pixel would be.
double stripLuma(const platform::VideoFrame& image, int x0, int w) {
  // An empty strip counts as fully bright, the same answer edgeLuma gives for an image too narrow
  // to have strips.
  if (w <= 0 || image.height <= 0) return 1.0;
  double sums[3] = {0, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.pixel(x0, y);
    for (int x = 0; x < w; ++x, p += 4) {
      // Bytes lie in blue, green, red, alpha order, so red is at index 2; alpha is ignored.
      sums[0] += p[2];
      sums[1] += p[1];
      sums[2] += p[0];
    }
  }
  const double n = static_cast<double>(w) * image.height;
  // Each channel's mean is rounded to a whole 0 to 255 level before weighting. A pure green strip
  // gives means 0, 255, 0 and so 0.587.
  const double r = std::round(sums[0] / n), g = std::round(sums[1] / n), b = std::round(sums[2] / n);
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
}

struct Candidate {
  double offset;
  FrameClassification classification;
};

}  // namespace

ThumbnailFrameSelector::ThumbnailFrameSelector() = default;
ThumbnailFrameSelector::ThumbnailFrameSelector(FrameQualityAnalyzer analyzer) : analyzer_(std::move(analyzer)) {}

std::vector<double> ThumbnailFrameSelector::candidateOffsets(double duration) {
  std::vector<double> out;
  const auto count = FramingThumbnail::candidateCount;
  for (std::int64_t i = 0; i < count; ++i) {
    // Both end fractions are included because the divisor is count - 1, which needs a count of at
    // least 2. A 60 s span gives 6, 14, 22, 30, 38, 46 and 54 s.
    const double fraction = FramingThumbnail::candidateStartFraction +
                            (FramingThumbnail::candidateEndFraction - FramingThumbnail::candidateStartFraction) *
                                static_cast<double>(i) / static_cast<double>(count - 1);
    out.push_back(duration * fraction);
  }
  return out;
}

double ThumbnailFrameSelector::edgeLuma(const platform::VideoFrame& image) {
  // At 540 pixels wide, 32.4 rounds to 32, so columns 0 to 31 and 508 to 539 are measured. At 8
  // pixels, 0.48 rounds to 0 and the result is 1.0.
  const int strip = std::min(image.width, static_cast<int>(std::lround(FramingThumbnail::edgeBandFraction * image.width)));
  if (strip <= 0) return 1.0;
  return std::max(stripLuma(image, 0, strip), stripLuma(image, image.width - strip, strip));
}

ThumbnailFrameSelector::Selection ThumbnailFrameSelector::selectOffset(
    const std::filesystem::path& videoURL, const std::optional<std::filesystem::path>& cropTrackURL, double clipStart,
    double clipEnd, platform::graphics::Size maxSize) const {
  double span = clipEnd - clipStart;
  // A span that overflowed (bounds far apart) has no frames to offer either.
  if (!(span > 0) || !std::isfinite(span)) span = 0;
  if (span == 0) return Selection{0, std::nullopt};

  const std::vector<double> offsets = candidateOffsets(span);
  std::optional<platform::FrameSampler> sampler;
  // A video that cannot be opened is not reported here. The error is kept and rethrown for each
  // candidate, so it takes the same logging path as a failed grab and ends in the fallback offset.
  std::exception_ptr openError;
  try {
    sampler.emplace(videoURL, platform::FrameSampler::Options{}, platform::currentStopToken());
  } catch (const std::exception&) {
    openError = std::current_exception();
  }
  // The crop track is read once; its frame size is the first grabbed frame's.
  std::optional<CropTransform> transform;

  std::vector<Candidate> recorded;
  for (const double offset : offsets) {
    // Stands outside the try blocks, so a cancellation leaves the function instead of being logged
    // as one more failed frame.
    platform::checkCancellation();
    std::optional<platform::FrameSampler::DecodedFrame> frame;
    try {
      if (openError) std::rethrow_exception(openError);
      frame.emplace(render_engine::grabFrame(*sampler, render_engine::stillTime(clipStart + offset)));
    } catch (const std::exception& e) {
      log().error("ThumbnailFrameSelector: frame grab failed @%.*fs \u2014 %s", 2, offset, platform::localizedDescription(e));
      continue;
    }
    if (!transform) transform = render_engine::stillCropTransform(cropTrackURL, frame->displaySize(), nullptr);
    std::optional<platform::VideoFrame> crop;
    try {
      // The frame was grabbed at clipStart + offset, but the crop is looked up at offset alone,
      // since the track counts from the clip's start. The width is derived from the height at
      // 9:16, so renderStill needs no second pass.
      crop = render_engine::renderStill(*frame, *transform, render_engine::stillTime(offset),
                                        platform::graphics::Size{maxSize.height * 1080.0 / 1920.0, maxSize.height});
    } catch (const std::exception&) {
      crop.reset();
    }
    if (!crop || crop->width <= 0 || crop->height <= 0) continue;
    const double luma = edgeLuma(*crop);
    FrameQualitySignals signals;
    try {
      signals = analyzer_.analyze(*crop);
    } catch (const std::exception& e) {
      log().error("ThumbnailFrameSelector: vision analyze failed @%.*fs \u2014 %s", 2, offset,
                  platform::localizedDescription(e));
      continue;
    }
    recorded.push_back(Candidate{offset, FramingThumbnail::classify(signals, luma)});
  }

  if (recorded.empty()) {
    log().error("ThumbnailFrameSelector: all %ld candidates failed to decode/analyze \u2014 falling back to legacy offset "
                "(framing unverified)",
                static_cast<long>(offsets.size()));
    return Selection{FramingThumbnail::legacyOffsetFraction * span, std::nullopt};
  }
  const bool anyClean = std::any_of(recorded.begin(), recorded.end(), [](const Candidate& c) { return c.classification.isClean; });
  // Points into recorded, which must not grow from here on. It is set after the loop, because
  // recorded is not empty and the filter applies only when a clean candidate exists.
  const Candidate* best = nullptr;
  for (const Candidate& c : recorded) {
    if (anyClean && !c.classification.isClean) continue;
    // The strict comparison keeps the earlier offset on a tie. A clean 0.4 beats an unclean 0.9,
    // which the line above has already passed over.
    if (!best || c.classification.score > best->classification.score) best = &c;
  }
  const std::optional<FramingIssue> issue = best->classification.isClean ? std::nullopt : best->classification.issue;
  log().info("ThumbnailFrameSelector: offset=%.*fs issue=%{public}s candidates=%ld", 2, best->offset,
             issue ? std::string(platform::toRaw(*issue)) : std::string("none"), static_cast<long>(recorded.size()));
  return Selection{best->offset, issue};
}

}  // namespace kelvara
