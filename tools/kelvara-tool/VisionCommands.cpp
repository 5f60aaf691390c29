// Commands over the on-device vision: face sampling of a video and the framing signals of a
// still image.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Vision/FaceRectangleDetector.h"
#include "Platform/Vision/HeuristicAesthetics.h"
#include "Platform/Vision/HeuristicFaceQuality.h"
#include "SharedModels/Clips/FramingThumbnail.h"
#include "SharedModels/Clips/NormalizedRect.h"
#include "VideoEngine/FaceDetectionActor.h"
#include "VideoEngine/FrameQualityAnalyzer.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

using platform::Json;
namespace vision = platform::vision;

// {"faceTrackSamples":[{"time":s,"faces":[box…]}…]}: the samples of [start, end) every
// --interval seconds, as the per-clip vision analysis asks.
int facesCommand(const Invocation& in) {
  const double start = in.get<double>("--start");
  const double end = in.get<double>("--end");
  if (end < start) throw UsageError("--end must not be before --start");
  const double interval = in.get<double>("--interval");
  const auto& video = in.get<std::string>("video");
  // The detector skips frames it cannot produce, so a missing or unreadable file would give an
  // empty, successful result; opening the file first reports it as the failure it is.
  platform::probeAsset(video);

  const platform::MediaTimeRange range{platform::MediaTime::fromSeconds(start, 600),
                                       platform::MediaTime::fromSeconds(end - start, 600)};
  const auto samples = FaceDetectionActor().detectFaces(video, range,
                                                        platform::MediaTime::fromSeconds(interval, 600));
  Json list = Json::array();
  for (const auto& s : samples) list.push_back(s.toJson());
  printJson({{"faceTrackSamples", list}});
  return 0;
}

// Mean luma (0–1, Rec. 709 weights) of the brighter of the left and right edge bands, as the
// thumbnail selector measures it.
double edgeBandLuma(const cv::Mat& bgr) {
  const int band = std::max(1, static_cast<int>(std::lround(bgr.cols * FramingThumbnail::edgeBandFraction)));
  auto meanLuma = [&](const cv::Rect& r) {
    const cv::Scalar m = cv::mean(bgr(r));
    return (0.0722 * m[0] + 0.7152 * m[1] + 0.2126 * m[2]) / 255.0;
  };
  return std::max(meanLuma(cv::Rect(0, 0, band, bgr.rows)), meanLuma(cv::Rect(bgr.cols - band, 0, band, bgr.rows)));
}

// The framing signals of one image, the verdict of the framing classification, and the measures
// behind the heuristic scores. --mean-luma overrides the edge luma measured here.
int frameQualityCommand(const Invocation& in) {
  const cv::Mat image = vision::readImageFile(in.get<std::string>("image"));
  const auto givenLuma = in.find<double>("--mean-luma");
  const double luma = givenLuma ? *givenLuma : edgeBandLuma(image);

  const FrameQualitySignals signals = FrameQualityAnalyzer().analyze(image);
  const FrameClassification verdict = FramingThumbnail::classify(signals, luma);

  Json faces = Json::array();
  const vision::HeuristicFaceQuality quality;
  for (const auto& box : vision::FaceRectangleDetector().detect(image)) {
    Json face = NormalizedRect{box.x, box.y, box.width, box.height}.toJson();
    if (const auto m = quality.measure(image, box)) {
      face["quality"] = {{"score", m->score},        {"sharpness", m->sharpness}, {"eyesFound", m->eyesFound},
                         {"eyes", m->eyes},          {"size", m->size},           {"exposure", m->exposure}};
    }
    faces.push_back(face);
  }
  const auto a = vision::HeuristicAesthetics().measure(image);
  Json classification = {{"isClean", verdict.isClean}, {"score", verdict.score}};
  if (verdict.issue) {
    classification["issue"] = toRaw(*verdict.issue);
    classification["warningText"] = warningText(*verdict.issue);
  }
  const Json out = {
      {"signals",
       {{"faceCount", signals.faceCount},
        {"bestFaceCaptureQuality", signals.bestFaceCaptureQuality},
        {"aestheticOverall", signals.aestheticOverall},
        {"isUtility", signals.isUtility}}},
      {"meanLuma", luma},
      {"classification", classification},
      {"measures",
       {{"faces", faces},
        {"aesthetics",
         {{"flatShare", a.flatShare},
          {"strongEdgeShare", a.strongEdgeShare},
          {"paletteShare", a.paletteShare},
          {"sharpness", a.sharpness},
          {"exposure", a.exposure},
          {"contrast", a.contrast},
          {"colourfulness", a.colourfulness}}}}},
  };
  printJson(out);
  return 0;
}

KELVARA_TOOL_COMMAND({
    .name = "faces",
    .summary = "Find the faces in a video's frames sampled over a time range",
    .parameters = {argument("video", "the video file"),
                   option("--start", seconds(), "SECONDS", "start of the range").required(),
                   option("--end", seconds(), "SECONDS", "end of the range, itself excluded; not before --start").required(),
                   option("--interval", positiveSeconds(), "SECONDS", "time between samples").byDefault("0.1")},
    .output = R"({"faceTrackSamples": [{"time": seconds, "faces": [face box, …]}, …]})",
    .run = facesCommand,
});

KELVARA_TOOL_COMMAND({
    .name = "frame-quality",
    .summary = "The framing signals of a still image, the framing verdict and the measures behind them",
    .parameters = {argument("image", "the image file (PNG, JPEG, …)"),
                   option("--mean-luma", number(), "L", "edge luma (0-1) to classify with instead of the measured one")},
    .output = R"({"signals", "meanLuma", "classification", "measures": {"faces": [face box with "quality", …], "aesthetics"}})",
    .run = frameQualityCommand,
});

}  // namespace
}  // namespace kelvara::tool
