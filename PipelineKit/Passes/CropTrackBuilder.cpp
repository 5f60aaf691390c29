// DiscoverPass's crop tracks: the largest face of each sample to a steady horizontal centre.

#include <algorithm>
#include <cmath>

#include "PipelineKit/Passes/DiscoverPass.h"

namespace kelvara {
namespace {

// Follows the largest face through a clip's samples and reduces its horizontal centres to a few
// keyframes. buildCropTrack turns sample times into frame indices, records the stretches without
// faces and hands the centres to cropKeyframes, which groups them into runs and joins similar
// neighbours through mergeSegments. Each run is represented by its median, so a single stray
// centre hardly shifts the crop.
constexpr double kSimilarCentres = 0.1;  // a centre this close to a run's median belongs to it
constexpr std::size_t kConfirmingSamples = 5;
constexpr double kKeyframeConfidence = 0.9;
constexpr std::int64_t kFallbackWidth = 1920;
constexpr std::int64_t kFallbackHeight = 1080;

// Takes its values by copy, so the sort leaves the run's own order alone. With an even count the
// two middle values are averaged: 0.4, 0.5, 0.7, 0.8 gives 0.6.
double median(std::vector<double> values) {
  if (values.empty()) return 0.5;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

bool near(double x, double m) { return std::abs(x - m) <= kSimilarCentres; }

std::int64_t frameIndex(double time, double clipStart, double fps) {
  const double f = std::round((time - clipStart) * fps);  // halves away from zero
  // Written as a negation so that NaN also ends at frame 0; a test for f <= 0 would let it through
  // to the integer cast.
  if (!(f > 0)) return 0;
  return f >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(f);
}

}  // namespace

std::vector<DiscoverPass::CropCenterSegment> DiscoverPass::mergeSegments(const std::vector<CropCenterSegment>& segments) {
  std::vector<CropCenterSegment> kept;
  for (const auto& s : segments) {
    if (!kept.empty() && near(median(s.centers), median(kept.back().centers))) {
      // The joined run keeps the earlier start frame. A confirmed run can drift back after its
      // move: five centres at 0.62 followed by six at 0.56 have median 0.56, close enough to join
      // a run at 0.50 before it.
      kept.back().centers.insert(kept.back().centers.end(), s.centers.begin(), s.centers.end());
    } else {
      kept.push_back(s);
    }
  }
  return kept;
}

std::vector<CropKeyframe> DiscoverPass::cropKeyframes(const std::vector<CropCenterSample>& samples) {
  std::vector<CropCenterSample> usable;
  for (const auto& s : samples) {
    if (std::isfinite(s.centerX)) usable.push_back(s);
  }
  std::stable_sort(usable.begin(), usable.end(),
                   [](const CropCenterSample& a, const CropCenterSample& b) { return a.frame < b.frame; });
  if (usable.size() < 3) return {};

  // A move of the face opens a pending run; it replaces the current run only once it has held
  // for five samples, so a short excursion never moves the crop.
  std::vector<CropCenterSegment> closed;
  // The first run starts at frame 0 even if the first face appears later, so the first keyframe
  // covers the clip's opening.
  CropCenterSegment current{0, {usable.front().centerX}};
  std::optional<CropCenterSegment> pending;
  auto confirmPending = [&] {
    closed.push_back(std::move(current));
    current = std::move(*pending);
    pending.reset();
  };
  for (std::size_t i = 1; i < usable.size(); ++i) {
    const double x = usable[i].centerX;
    if (near(x, median(current.centers))) {
      current.centers.push_back(x);
      // A single sample back near the current run discards the pending one, and its count starts
      // over.
      pending.reset();
    } else if (pending && near(x, median(pending->centers))) {
      pending->centers.push_back(x);
      if (pending->centers.size() >= kConfirmingSamples) confirmPending();
    } else {
      // Keeps the frame of the first moved sample, so a confirmed keyframe dates from the start of
      // the move, not from its fifth sample.
      pending = CropCenterSegment{usable[i].frame, {x}};
    }
  }
  if (pending && pending->centers.size() >= kConfirmingSamples) confirmPending();
  closed.push_back(std::move(current));

  std::vector<CropKeyframe> keyframes;
  for (const auto& s : mergeSegments(closed)) {
    keyframes.push_back(CropKeyframe{s.startFrame, median(s.centers), kKeyframeConfidence, CropKeyframeType::face});
  }
  return keyframes;
}

CropTrack DiscoverPass::buildCropTrack(const std::vector<FaceTrackSample>& samples, const LibraryVideo& video, double fps,
                                       double clipStart) {
  CropTrack track;
  track.version = 3;
  track.sourceWidth = video.resolution ? video.resolution->width : kFallbackWidth;
  track.sourceHeight = video.resolution ? video.resolution->height : kFallbackHeight;
  track.sourceFPS = 30.0;
  track.smoothingWindow = 0;

  std::vector<CropCenterSample> centres;
  std::optional<std::int64_t> faceless;  // start of the open fallback range
  std::int64_t lastFrame = 0;
  for (const auto& sample : samples) {
    const std::int64_t frame = frameIndex(sample.time, clipStart, fps);
    lastFrame = frame;
    if (sample.faces.empty()) {
      if (!faceless) faceless = frame;
      continue;
    }
    if (faceless) {
      // Faceless samples at frames 30 and 45 and a face at 60 give the range 30 to 59. The max
      // keeps the end from falling before the start when both samples round to the same frame.
      track.fallbackRanges.push_back(FallbackRange{*faceless, std::max(*faceless, frame - 1)});
      faceless.reset();
    }
    const NormalizedRect* largest = &sample.faces.front();
    for (const auto& face : sample.faces) {
      if (face.width * face.height > largest->width * largest->height) largest = &face;
    }
    centres.push_back(CropCenterSample{frame, largest->x + largest->width / 2.0});
  }
  if (faceless) track.fallbackRanges.push_back(FallbackRange{*faceless, lastFrame});
  track.keyframes = cropKeyframes(centres);
  return track;
}

}  // namespace kelvara
