#pragma once
// Samples a video at a fixed interval inside a time window and finds the faces in each frame.
//
// Contract
// - detectFaces(videoURL, timeRange, interval): sample times are timeRange.start,
//   start + interval, start + 2·interval, … while earlier than timeRange.end(), added exactly as
//   rational times; the end itself is never sampled. A non-positive interval or an empty window
//   gives an empty list at once (no log line).
// - Each time gets the frame displayed at it, within 1/600 s, upright as displayed. The video is
//   opened once per call and decoded forward from one seek; frames are taken strictly in time
//   order. With more than one request worker, the colour conversion and face request of up to
//   2 × workers taken frames are in flight at once, at most `requestWorkers` of them running, on
//   the shared worker pool inside the calling task's context (platform::orderedParallelMap); the
//   samples, their order and the log lines are exactly those of one frame at a time.
// - Frames are decoded scaled down to what the detector scans (by default the video-sampling
//   settings of FaceDetectorOptions: faces from 5 % of the shorter side); boxes are normalised,
//   so they do not depend on that size.
// - A sample's `time` is the requested time in seconds (not the delivered frame's), its faces
//   are the detector's boxes in the detector's order (left to right), normalised to the upright
//   frame with the origin at the lower-left corner and y upward. A frame without faces gives a
//   sample with no faces.
// - A frame that cannot be produced (outside the video, undecodable, an unreadable or missing
//   file) is logged and gives no sample; detection goes on.
//   A failing face request throws FaceDetectionError::requestFailed and drops every sample.
//   Cancellation of the calling task is checked before each frame and throws
//   kelvara::CancellationError.
//
// Threads: detectFaces blocks its caller; calls on one actor may run in parallel (each has its
// own decoder, their requests share the worker pool, and each request borrows its own
// classifier). The actor keeps nothing between calls. Nothing of a call runs after it returns or
// throws; cancellation waits only for the requests already running.

#include <filesystem>
#include <functional>
#include <vector>

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/Vision/FaceRectangleDetector.h"
#include "SharedModels/Clips/FaceTrackSample.h"

namespace kelvara {

class FaceDetectionActor {
 public:
  /// The face-rectangle request run on each frame: the boxes of an upright frame, or
  /// platform::vision::VisionError. With one request worker it is called on the detecting
  /// thread, one frame at a time; with more, several frames at once on worker-pool threads (and
  /// on the detecting thread while the pool is busy with other work).
  using FaceRequest = std::function<std::vector<platform::vision::NormalizedBox>(const platform::VideoFrame&)>;

  /// `detectorOptions` tune the face detector (analysis size, smallest face, model folder);
  /// `requestWorkers` (>= 1; smaller values count as 1) is how many frames are converted and
  /// searched at once.
  explicit FaceDetectionActor(
      platform::vision::FaceDetectorOptions detectorOptions = platform::vision::FaceDetectorOptions::videoSampling(),
      int requestWorkers = defaultRequestWorkers());
  /// Runs `request` in place of the face detector (diagnostics and tests). It must be safe to
  /// call from several threads at once when `requestWorkers` > 1.
  explicit FaceDetectionActor(FaceRequest request, int requestWorkers = 1);

  /// Workers used by default: the processors this process may run on, at most 32.
  static int defaultRequestWorkers();
  int requestWorkers() const { return requestWorkers_; }

  std::vector<FaceTrackSample> detectFaces(const std::filesystem::path& videoURL,
                                           const platform::MediaTimeRange& timeRange,
                                           const platform::MediaTime& interval) const;

  /// The sample times of a window at an interval (see the contract); empty when the interval is
  /// not positive, the window is empty or a time is invalid.
  static std::vector<platform::MediaTime> sampleTimes(const platform::MediaTimeRange& timeRange,
                                                      const platform::MediaTime& interval);

 private:
  platform::vision::FaceDetectorOptions detectorOptions_;
  FaceRequest request_;
  int requestWorkers_ = 1;
};

}  // namespace kelvara
