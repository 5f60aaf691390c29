#include "VideoEngine/FaceDetectionActor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/OrderedParallelMap.h"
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
  // Each frame thread holds pictures of its own; eight keep decoding far ahead of the face
  // requests while holding about half of what FFmpeg's default (up to sixteen) does.
  options.decoderThreads = 8;
  return options;
}

vision::BgraImageView viewOf(const platform::VideoFrame& frame) {
  return {frame.pixels.data(), frame.width, frame.height, static_cast<std::size_t>(frame.bytesPerRow)};
}

// What became of one sample time.
struct Outcome {
  enum class Kind { boxes, noFrame, requestFailed, otherError };
  Kind kind = Kind::noFrame;
  std::vector<vision::NormalizedBox> boxes;
  std::string failure;       // requestFailed: the request's description
  std::exception_ptr error;  // otherError: what the request threw, passed on unchanged
};

// Converts a taken frame and runs the face request on it.
Outcome analyse(const FaceDetectionActor::FaceRequest& request,
                std::optional<platform::FrameSampler::DecodedFrame> frame) {
  Outcome outcome;
  if (!frame) return outcome;
  std::optional<platform::VideoFrame> picture;
  try {
    picture = frame->convert();
  } catch (const platform::MediaError&) {
    return outcome;  // a frame that cannot be converted gives no sample, like one not decoded
  }
  frame.reset();  // release the decoder's buffer before the (longer) request
  try {
    outcome.boxes = request(*picture);
    outcome.kind = Outcome::Kind::boxes;
  } catch (const vision::VisionError& e) {
    outcome.kind = Outcome::Kind::requestFailed;
    outcome.failure = e.what();
  } catch (...) {
    outcome.kind = Outcome::Kind::otherError;
    outcome.error = std::current_exception();
  }
  return outcome;
}

}  // namespace

FaceDetectionActor::FaceDetectionActor(vision::FaceDetectorOptions detectorOptions, int requestWorkers)
    : detectorOptions_(std::move(detectorOptions)), requestWorkers_(std::max(1, requestWorkers)) {
  // The detector is made per frame: construction only borrows an already loaded model, and a
  // model that cannot be loaded then fails the request on the first frame, as any request failure.
  request_ = [options = detectorOptions_](const platform::VideoFrame& frame) {
    return vision::FaceRectangleDetector(options).detect(viewOf(frame));
  };
}

FaceDetectionActor::FaceDetectionActor(FaceRequest request, int requestWorkers)
    : detectorOptions_(vision::FaceDetectorOptions::videoSampling()),
      request_(std::move(request)),
      requestWorkers_(std::max(1, requestWorkers)) {}

int FaceDetectionActor::defaultRequestWorkers() {
  // The face requests are the cost of a detection (decoding takes a fraction of one core), so
  // every processor this process may run on gets one; the cap bounds the frames held at once.
  return static_cast<int>(std::clamp(platform::usableProcessorCount(), 1u, 32u));
}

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

  // Outcomes are used strictly in sample order, whatever order the workers finish in, so the
  // samples, the log lines and the first failure are those of a one-at-a-time pass.
  std::size_t used = 0;  // outcomes consumed, in order
  auto useOutcome = [&](Outcome outcome) {
    const std::size_t index = used++;
    switch (outcome.kind) {
      case Outcome::Kind::noFrame:
        log.error("Frame generation failed at %{public}ss", twoDecimals(times[index].seconds()));
        return;
      case Outcome::Kind::requestFailed: throw FaceDetectionError::requestFailed(outcome.failure);
      case Outcome::Kind::otherError: std::rethrow_exception(outcome.error);
      case Outcome::Kind::boxes: break;
    }
    FaceTrackSample sample;
    sample.time = times[index].seconds();
    sample.faces.reserve(outcome.boxes.size());
    for (const auto& box : outcome.boxes) sample.faces.push_back(NormalizedRect{box.x, box.y, box.width, box.height});
    totalFaces += static_cast<long>(outcome.boxes.size());
    samples.push_back(std::move(sample));
  };

  // Frames are decoded in time order on this thread; the pool converts and searches them. A
  // frame waiting for a worker still holds a full-size decoded picture, so only a few may wait;
  // the rest of the window is slack for outcomes that finish ahead of an earlier, slower one.
  using Taken = std::optional<platform::FrameSampler::DecodedFrame>;  // none: no frame at that time
  std::size_t next = 0;
  auto takeFrame = [&]() -> std::optional<Taken> {
    if (next == times.size()) return std::nullopt;
    const std::size_t index = next++;
    Taken frame;
    try {
      if (!sampler && !unreadable) {
        try {
          sampler.emplace(videoURL, samplerOptions(detectorOptions_), currentStopToken());
        } catch (const platform::MediaError&) {
          unreadable = true;
        }
      }
      if (sampler) frame = sampler->decodedFrameAt(times[index], tolerance);
    } catch (const platform::MediaError&) {
      frame.reset();  // the sampler seeks afresh on the next request
    }
    return frame;
  };
  const auto workers = static_cast<std::size_t>(requestWorkers_);
  platform::OrderedParallelMapOptions options;
  options.workers = workers;
  options.maxInFlight = 2 * workers;
  options.maxWaiting = std::max<std::size_t>(2, workers / 4);
  platform::orderedParallelMap(
      options, takeFrame, [&](Taken&& frame) { return analyse(request_, std::move(frame)); }, useOutcome);

  log.info("Face detection complete: %ld frames, %ld total face detections", static_cast<long>(samples.size()),
           totalFaces);
  return samples;
}

}  // namespace kelvara
