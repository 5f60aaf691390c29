// Commands over the on-device vision: face sampling of a video and the framing signals of a
// still image.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Platform/Json/Json.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Vision/FaceRectangleDetector.h"
#include "Platform/Vision/HeuristicAesthetics.h"
#include "Platform/Vision/HeuristicFaceQuality.h"
#include "SharedModels/Clips/FramingThumbnail.h"
#include "VideoEngine/FaceDetectionActor.h"
#include "VideoEngine/FrameQualityAnalyzer.h"
#include "tools/kelvara-tool/Command.h"

namespace kelvara::tool {
namespace {

using platform::Json;
namespace vision = platform::vision;

double parseNumber(const std::string& text, const std::string& what) {
  const auto value = wholeNumber<double>(text);
  if (!value) throw UsageError(what + " must be a number, got \"" + text + "\"");
  return *value == 0 ? 0.0 : *value;
}

double requiredSeconds(const Args& args, const std::string& name) {
  const auto text = option(args, name);
  if (!text) throw UsageError("missing " + name + " <seconds>");
  const double value = parseNumber(*text, name);
  if (value < 0) throw UsageError(name + " must not be negative");
  return value;
}

Json boxJson(const vision::NormalizedBox& b) {
  return {{"x", b.x}, {"y", b.y}, {"width", b.width}, {"height", b.height}};
}

// {"faceTrackSamples":[{"time":s,"faces":[{"x","y","width","height"}…]}…]}: the samples of
// [start, end) every --interval seconds (default 0.1), as the per-clip vision analysis asks.
int facesCommand(const Args& args) {
  const Args rest = positionals(args, {"--start", "--end", "--interval"});
  if (rest.size() != 1) throw UsageError("expected exactly one video file");
  const double start = requiredSeconds(args, "--start");
  const double end = requiredSeconds(args, "--end");
  if (end < start) throw UsageError("--end must not be before --start");
  const double interval = option(args, "--interval") ? parseNumber(*option(args, "--interval"), "--interval") : 0.1;
  if (interval <= 0) throw UsageError("--interval must be positive");

  const platform::MediaTimeRange range{platform::MediaTime::fromSeconds(start, 600),
                                       platform::MediaTime::fromSeconds(end - start, 600)};
  const auto samples =
      FaceDetectionActor().detectFaces(rest[0], range, platform::MediaTime::fromSeconds(interval, 600));
  Json list = Json::array();
  for (const auto& s : samples) list.push_back(s.toJson());
  printJson(platform::json::write(Json{{"faceTrackSamples", list}}, true));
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
int frameQualityCommand(const Args& args) {
  const Args rest = positionals(args, {"--mean-luma"});
  if (rest.size() != 1) throw UsageError("expected exactly one image file");
  const cv::Mat image = vision::readImageFile(rest[0]);
  const double luma = option(args, "--mean-luma") ? parseNumber(*option(args, "--mean-luma"), "--mean-luma")
                                                  : edgeBandLuma(image);

  const FrameQualitySignals signals = FrameQualityAnalyzer().analyze(image);
  const FrameClassification verdict = FramingThumbnail::classify(signals, luma);

  Json faces = Json::array();
  const vision::HeuristicFaceQuality quality;
  for (const auto& box : vision::FaceRectangleDetector().detect(image)) {
    Json face = {{"box", boxJson(box)}};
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
  printJson(platform::json::write(out, true));
  return 0;
}

KELVARA_TOOL_COMMAND("faces", "<video> --start S --end E [--interval I]", facesCommand);
KELVARA_TOOL_COMMAND("frame-quality", "<image> [--mean-luma L]", frameQualityCommand);

}  // namespace
}  // namespace kelvara::tool
