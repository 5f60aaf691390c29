// Face recall and cost of the face detector.
//
// "Recall/<clip>" samples one face-recall clip of tests/fixtures/make-faces.sh (4 s of 1080p,
// 40 samples at 0.1 s) through FaceDetectionActor with the video-sampling settings, exactly as
// the crop tracks do, and reports the share of faces found ("recall"), the boxes that match no
// face ("stray") and the frames with such a box ("stray_frames"). The face clips come in
// face heights of 50 to 155 px, on a plain or dark backdrop, darkened, at low contrast, over a
// busy background and two side by side; "none-*" clips have no face.
//
// "Detect/<frame>/<settings>/threads:<n>" times one detect() call on one frame: a 960x540 copy
// (what face sampling decodes) for the video-sampling settings, the 1920x1080 frame for the
// still-image defaults. threads:1 runs OpenCV on the calling thread only (the cost per frame of
// one core), threads:0 lets it use its worker pool.
//
// The media comes from KELVARA_FIXTURES_DIR or the build folder's fixtures/.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Platform/Vision/FaceRectangleDetector.h"
#include "Platform/Vision/VisionImage.h"
#include "VideoEngine/FaceDetectionActor.h"
#include "benchmarks/BenchFixtures.h"
#include "tests/support/FaceRecallClips.h"

namespace {

namespace recall = kelvara::testing::facerecall;
namespace vision = kelvara::platform::vision;
using kelvara::FaceDetectionActor;
using kelvara::platform::MediaTime;
using kelvara::platform::MediaTimeRange;

void sampleClip(benchmark::State& state, const std::string& file, const std::string& kind, int faceHeight) {
  const auto path = kelvara::bench::fixture(file.c_str());
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(("fixture missing: " + path.string() + " (run tests/fixtures/make-fixtures)").c_str());
    return;
  }
  const FaceDetectionActor actor(vision::FaceDetectorOptions::videoSampling());
  const MediaTimeRange clip{MediaTime(0, 600), MediaTime(2400, 600)};
  int found = 0, expected = 0, stray = 0, strayFrames = 0, samples = 0;
  for (auto _ : state) {
    const auto result = actor.detectFaces(path, clip, MediaTime(60, 600));
    found = expected = stray = strayFrames = 0;
    samples = static_cast<int>(result.size());
    for (const auto& s : result) {
      std::vector<vision::NormalizedBox> boxes;
      for (const auto& f : s.faces) boxes.push_back({f.x, f.y, f.width, f.height});
      const auto centres = faceHeight > 0 ? recall::faceCentres(kind, faceHeight, s.time) : std::vector<recall::Centre>{};
      const auto score = recall::scoreFrame(centres, faceHeight, boxes);
      found += score.found;
      expected += score.expected;
      stray += score.stray;
      strayFrames += score.stray > 0 ? 1 : 0;
    }
  }
  state.counters["samples"] = samples;
  if (expected > 0) state.counters["recall"] = static_cast<double>(found) / expected;
  state.counters["stray"] = stray;
  state.counters["stray_frames"] = strayFrames;
}

cv::Mat frameOf(const char* file, bool videoSize) {
  const cv::Mat image = vision::readImageFile(kelvara::bench::fixture(file));
  if (!videoSize) return image;
  cv::Mat small;
  cv::resize(image, small, cv::Size(960, 540), 0, 0, cv::INTER_AREA);
  return small;
}

void detectOnce(benchmark::State& state, const char* file, bool video) {
  if (!std::filesystem::exists(kelvara::bench::fixture(file))) {
    state.SkipWithError((std::string("fixture missing: ") + file).c_str());
    return;
  }
  const cv::Mat frame = frameOf(file, video);
  const vision::FaceRectangleDetector detector(video ? vision::FaceDetectorOptions::videoSampling()
                                                     : vision::FaceDetectorOptions());
  const int before = cv::getNumThreads();
  cv::setNumThreads(static_cast<int>(state.range(0)) == 1 ? 1 : -1);
  std::size_t faces = 0;
  for (auto _ : state) {
    const auto boxes = detector.detect(frame);
    faces = boxes.size();
    benchmark::DoNotOptimize(boxes.data());
  }
  cv::setNumThreads(before);
  state.counters["faces"] = static_cast<double>(faces);
}

const int registered = [] {
  for (const char* kind : {"plain", "dark", "darker", "lowcon", "busy", "two"}) {
    for (int size : {50, 60, 70, 80, 100, 120, 155}) {
      const std::string file = recall::clipFile(kind, size);
      benchmark::RegisterBenchmark(("Recall/" + file.substr(14, file.size() - 18)).c_str(),
                                   [file, kind = std::string(kind), size](benchmark::State& s) { sampleClip(s, file, kind, size); })
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const char* name : {"testsrc", "mandelbrot", "page"}) {
    const std::string file = recall::faceFreeClipFile(name);
    benchmark::RegisterBenchmark((std::string("Recall/none-") + name).c_str(),
                                 [file](benchmark::State& s) { sampleClip(s, file, "none", 0); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  struct Frame {
    const char* name;
    const char* file;
  };
  for (const Frame& f : {Frame{"face60", "vision-face-60px.png"}, Frame{"busy", "vision-face-busy.png"},
                         Frame{"talking-head", "vision-talking-head.png"}, Frame{"slide", "vision-slide.png"}}) {
    for (bool video : {true, false}) {
      benchmark::RegisterBenchmark((std::string("Detect/") + f.name + (video ? "/video-960x540" : "/still-1920x1080")).c_str(),
                                   [file = f.file, video](benchmark::State& s) { detectOnce(s, file, video); })
          ->ArgName("threads")
          ->Arg(1)
          ->Arg(0)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
