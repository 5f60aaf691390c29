#include "VideoEngine/FaceDetectionActor.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaError.h"
#include "SharedModels/KelvaraLog.h"
#include "VideoEngine/FaceDetectionError.h"

namespace kelvara {
namespace {

using platform::MediaTime;
namespace vision = platform::vision;

std::string twoDecimals(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

// The detector scans a copy whose shorter side is analysisShortSide; decoding straight into a
// box that holds that copy for 16:9 and 9:16 frames saves converting full-size pictures.
platform::FrameSampler::Options samplerOptions(const vision::FaceDetectorOptions& detector) {
  platform::FrameSampler::Options options;
  const int box = static_cast<int>(std::ceil(detector.analysisShortSide * 16.0 / 9.0));
  options.maxWidth = box;
  options.maxHeight = box;
  return options;
}

vision::BgraImageView viewOf(const platform::VideoFrame& frame) {
  return {frame.pixels.data(), frame.width, frame.height, static_cast<std::size_t>(frame.bytesPerRow)};
}

}  // namespace

FaceDetectionActor::FaceDetectionActor(vision::FaceDetectorOptions detectorOptions)
    : detectorOptions_(std::move(detectorOptions)) {
  // The detector is made per frame: construction only borrows an already loaded model, and a
  // model that cannot be loaded then fails the request on the first frame, as any request failure.
  request_ = [options = detectorOptions_](const platform::VideoFrame& frame) {
    return vision::FaceRectangleDetector(options).detect(viewOf(frame));
  };
}

FaceDetectionActor::FaceDetectionActor(FaceRequest request)
    : detectorOptions_(vision::FaceDetectorOptions::videoSampling()), request_(std::move(request)) {}

std::vector<MediaTime> FaceDetectionActor::sampleTimes(const platform::MediaTimeRange& timeRange,
                                                       const MediaTime& interval) {
  std::vector<MediaTime> times;
  if (!timeRange.start.isValid() || !timeRange.duration.isValid() || !interval.isValid()) return times;
  if (interval <= MediaTime::zero()) return times;
  const MediaTime end = timeRange.end();
  for (MediaTime t = timeRange.start; t < end; t += interval) times.push_back(t);
  return times;
}

std::vector<FaceTrackSample> FaceDetectionActor::detectFaces(const std::filesystem::path& videoURL,
                                                             const platform::MediaTimeRange& timeRange,
                                                             const MediaTime& interval) const {
  const std::vector<MediaTime> times = sampleTimes(timeRange, interval);
  if (times.empty()) return {};
  const platform::Logger& log = KelvaraLog::videoEngine();
  log.info("Face detection: %ld frames to sample", static_cast<long>(times.size()));

  const MediaTime tolerance(1, 600);
  std::optional<platform::FrameSampler> sampler;
  bool unreadable = false;  // the file could not be opened: every time fails the same way
  std::vector<FaceTrackSample> samples;
  samples.reserve(times.size());
  long totalFaces = 0;

  for (const MediaTime& time : times) {
    checkCancellation();
    std::optional<platform::VideoFrame> frame;
    try {
      if (!sampler && !unreadable) {
        try {
          sampler.emplace(videoURL, samplerOptions(detectorOptions_), currentStopToken());
        } catch (const platform::MediaError&) {
          unreadable = true;
        }
      }
      if (sampler) frame = sampler->frameAt(time, tolerance);
    } catch (const platform::MediaError&) {
      frame.reset();  // the sampler seeks afresh on the next request
    }
    if (!frame) {
      log.error("Frame generation failed at %{public}ss", twoDecimals(time.seconds()));
      continue;
    }

    std::vector<vision::NormalizedBox> boxes;
    try {
      boxes = request_(*frame);
    } catch (const vision::VisionError& e) {
      throw FaceDetectionError::requestFailed(e.what());
    }
    FaceTrackSample sample;
    sample.time = time.seconds();
    sample.faces.reserve(boxes.size());
    for (const auto& box : boxes) sample.faces.push_back(NormalizedRect{box.x, box.y, box.width, box.height});
    totalFaces += static_cast<long>(boxes.size());
    samples.push_back(std::move(sample));
  }

  log.info("Face detection complete: %ld frames, %ld total face detections", static_cast<long>(samples.size()),
           totalFaces);
  return samples;
}

}  // namespace kelvara
