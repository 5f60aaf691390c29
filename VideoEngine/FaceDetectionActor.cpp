#include "VideoEngine/FaceDetectionActor.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

// The frames taken by one detection and their outcomes. With one worker each frame is analysed
// on the calling thread as it is submitted; with more, worker threads analyse up to capacity()
// submitted frames at once. Frames waiting for a worker still hold a full-size decoded picture,
// so only a few may wait (waitForRoom); the rest of the capacity is slack for outcomes that
// finish ahead of an earlier, slower one. The destructor stops the workers after their current
// frame.
class RequestPipeline {
 public:
  RequestPipeline(const FaceDetectionActor::FaceRequest& request, int workers, std::size_t count)
      : request_(request), outcomes_(count), done_(count, false) {
    const int n = std::max(1, workers);
    capacity_ = n == 1 ? 1 : 2 * static_cast<std::size_t>(n);
    maxWaiting_ = std::max<std::size_t>(2, static_cast<std::size_t>(n) / 4);
    if (n > 1) {
      threads_.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    }
  }
  ~RequestPipeline() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      queue_.clear();
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  RequestPipeline(const RequestPipeline&) = delete;
  RequestPipeline& operator=(const RequestPipeline&) = delete;

  /// Submitted frames whose outcomes have not been used may not exceed this.
  std::size_t capacity() const { return capacity_; }

  /// Blocks while the frames waiting for a worker are at their limit (decoding is faster than
  /// the requests, so it need not run further ahead). Throws CancellationError when the calling
  /// task is cancelled first.
  void waitForRoom() {
    if (threads_.empty()) return;
    std::unique_lock lock(mutex_);
    if (!cv_.wait(lock, currentStopToken(), [&] { return queue_.size() < maxWaiting_; })) throw CancellationError();
  }

  void submit(std::size_t index, std::optional<platform::FrameSampler::DecodedFrame> frame) {
    if (threads_.empty() || !frame) {
      Outcome outcome = frame ? analyse(request_, std::move(frame)) : Outcome{};
      std::lock_guard lock(mutex_);
      outcomes_[index] = std::move(outcome);
      done_[index] = true;
      return;
    }
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(Job{index, std::move(*frame)});
    }
    cv_.notify_one();
  }

  bool ready(std::size_t index) {
    std::lock_guard lock(mutex_);
    return done_[index];
  }

  /// The outcome of a submitted frame, once analysed. Throws CancellationError when the calling
  /// task is cancelled first.
  Outcome await(std::size_t index) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait(lock, currentStopToken(), [&] { return static_cast<bool>(done_[index]); })) {
      throw CancellationError();
    }
    return std::move(outcomes_[index]);
  }

 private:
  struct Job {
    std::size_t index;
    platform::FrameSampler::DecodedFrame frame;
  };

  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      cv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (closing_) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      cv_.notify_all();  // room for the next frame
      Outcome outcome = analyse(request_, std::move(job.frame));
      lock.lock();
      outcomes_[job.index] = std::move(outcome);
      done_[job.index] = true;
      cv_.notify_all();
    }
  }

  const FaceDetectionActor::FaceRequest& request_;
  std::size_t capacity_ = 1;
  std::size_t maxWaiting_ = 2;
  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::deque<Job> queue_;
  std::vector<Outcome> outcomes_;
  std::vector<char> done_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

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
  RequestPipeline pipeline(request_, requestWorkers_, times.size());
  auto useOutcome = [&](std::size_t index, Outcome outcome) {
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

  std::size_t used = 0;  // outcomes consumed, in order
  for (std::size_t index = 0; index < times.size(); ++index) {
    checkCancellation();
    while (index - used >= pipeline.capacity()) {
      useOutcome(used, pipeline.await(used));
      ++used;
    }
    pipeline.waitForRoom();
    std::optional<platform::FrameSampler::DecodedFrame> frame;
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
    pipeline.submit(index, std::move(frame));
    while (used <= index && pipeline.ready(used)) {
      useOutcome(used, pipeline.await(used));
      ++used;
    }
  }
  for (; used < times.size(); ++used) useOutcome(used, pipeline.await(used));

  log.info("Face detection complete: %ld frames, %ld total face detections", static_cast<long>(samples.size()),
           totalFaces);
  return samples;
}

}  // namespace kelvara
