/*
 * Checks the analyzer at two levels. The first two tests replace its three requests with scripted
 * ones that log their names, which pins the order of the calls, the choice of the best score and
 * the way an error leaves the analysis. The last two use the built-in requests on picture files
 * and on a frame decoded from a video, and pass the resulting signals on to
 * FramingThumbnail::classify, so they also depend on that classifier's thresholds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Media/FrameSampler.h"
#include "Platform/Vision/VisionImage.h"
#include "SharedModels/Clips/FramingThumbnail.h"
#include "VideoEngine/FrameQualityAnalyzer.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara;
namespace vision = kelvara::platform::vision;

namespace {

// Requests that record the order they ran in and answer from a script.
struct ScriptedRequests {
  // A name is added before its request can throw, so a failing request still appears as the last
  // entry.
  std::vector<std::string> calls;
  // Serves twice: as the answer of the face request and as the list the quality request must be
  // given.
  std::vector<vision::NormalizedBox> faces;
  // An empty optional stands for a face that got no score, which is not the same as a score of 0.
  std::vector<std::optional<float>> scores;
  vision::AestheticsScores aesthetics{0.25f, false};
  std::string failing;  // the request that throws, if any

  // The three lambdas capture this, so the analyzer may only be used while this object lives and
  // stays where it is; a copy of the struct would not receive the calls.
  FrameQualityAnalyzer analyzer() {
    FrameQualityAnalyzer::Requests r;
    r.faceRectangles = [this](const cv::Mat&) {
      run("faces");
      return faces;
    };
    r.faceCaptureQuality = [this](const cv::Mat&, std::span<const vision::NormalizedBox> given) {
      run("quality");
      // std::span has no equality operator, so the boxes are copied into a vector to compare them.
      // The check fails the test without stopping the analysis.
      EXPECT_EQ(std::vector<vision::NormalizedBox>(given.begin(), given.end()), faces);
      return scores;
    };
    r.aesthetics = [this](const cv::Mat&) {
      run("aesthetics");
      return aesthetics;
    };
    return FrameQualityAnalyzer(r);
  }
  // Records first and throws second; the other order would lose the failing request from the list.
  void run(const std::string& name) {
    calls.push_back(name);
    if (name == failing) throw vision::VisionError(name + " failed");
  }
};

// 90 rows by 160 columns. The scripted requests ignore the pixels, so only the built-in ones would
// care about the content.
const cv::Mat kFrame(90, 160, CV_8UC4, cv::Scalar(50, 60, 70, 255));
const vision::NormalizedBox kBox{0.4, 0.5, 0.1, 0.2};

}  // namespace

TEST(FrameQualityAnalyzer, RequestsRunInOrderAndTheBestScoreWins) {
  struct Case {
    const char* name;
    std::size_t faces;
    std::vector<std::optional<float>> scores;
    std::vector<std::string> calls;
    float best;
  };
  // In the three-score row the highest value, 0.7, stands in the middle, so taking the first or
  // the last score would fail. The row with an empty score before 0.4 shows that a gap does not
  // end the search.
  const std::vector<Case> cases = {
      {"no face: no quality request, quality 0", 0, {}, {"faces", "aesthetics"}, 0.0f},
      {"three faces: the highest score", 3, {0.3f, 0.7f, 0.5f}, {"faces", "quality", "aesthetics"}, 0.7f},
      {"faces without scores give 0", 3, {std::nullopt, std::nullopt, std::nullopt},
       {"faces", "quality", "aesthetics"}, 0.0f},
      {"unscored faces are passed over", 2, {std::nullopt, 0.4f}, {"faces", "quality", "aesthetics"}, 0.4f},
  };
  for (const auto& c : cases) {
    ScriptedRequests script;
    script.faces.assign(c.faces, kBox);
    script.scores = c.scores;
    // Both values differ from the script's defaults of 0.25 and false, so a result that ignored
    // this answer would show up.
    script.aesthetics = {-0.6f, true};
    const FrameQualitySignals signals = script.analyzer().analyze(kFrame);
    EXPECT_EQ(script.calls, c.calls) << c.name;
    EXPECT_EQ(signals.faceCount, static_cast<std::int64_t>(c.faces)) << c.name;
    EXPECT_EQ(signals.bestFaceCaptureQuality, c.best) << c.name;
    // Aesthetics are taken as they come, whatever the faces.
    EXPECT_EQ(signals.aestheticOverall, -0.6f) << c.name;
    EXPECT_TRUE(signals.isUtility) << c.name;
  }
}

TEST(FrameQualityAnalyzer, TheFirstFailingRequestEndsTheAnalysis) {
  struct Case {
    const char* failing;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"faces", {"faces"}},
      {"quality", {"faces", "quality"}},
      {"aesthetics", {"faces", "quality", "aesthetics"}},
  };
  for (const auto& c : cases) {
    ScriptedRequests script;
    // One face is needed here: without it the quality request is skipped and the "quality" row
    // would have nothing to fail.
    script.faces = {kBox};
    script.scores = {0.9f};
    script.failing = c.failing;
    try {
      script.analyzer().analyze(kFrame);
      // Reached only if analyze returned normally. An exception of another type is not caught
      // below and fails the test through the framework.
      ADD_FAILURE() << c.failing << ": no error";
    } catch (const vision::VisionError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.failing) + " failed");  // unchanged
    }
    EXPECT_EQ(script.calls, c.calls) << c.failing;
  }
}

// The built-in requests on real pictures, through the framing classification (bright edges).
TEST(FrameQualityAnalyzer, RealFramesGetTheFramingVerdictsTheyDeserve) {
  struct Case {
    const char* file;
    std::int64_t faces;
    std::optional<FramingIssue> issue;  // none: clean
  };
  // The face count alone does not settle the verdict: with no face, the slides count as on-screen
  // text but the two photos as low quality, and a single face may be clean or low quality.
  const Case cases[] = {
      {"vision-face-sharp.png", 1, std::nullopt},
      {"vision-talking-head.png", 1, std::nullopt},
      {"vision-face-small.png", 1, std::nullopt},
      {"vision-face-blurred.png", 1, FramingIssue::lowQuality},
      {"vision-two-faces.png", 2, FramingIssue::multiPerson},
      {"vision-slide.png", 0, FramingIssue::onScreenText},
      {"vision-slide-h264.png", 0, FramingIssue::onScreenText},
      {"vision-document.png", 0, FramingIssue::onScreenText},
      {"slide.png", 0, FramingIssue::onScreenText},
      {"vision-photo-coffee.png", 0, FramingIssue::lowQuality},
      {"vision-photo-motorcycle.png", 0, FramingIssue::lowQuality},
  };
  const FrameQualityAnalyzer analyzer;
  for (const auto& c : cases) {
    KELVARA_REQUIRE_FIXTURE(path, c.file);
    const FrameQualitySignals signals = analyzer.analyze(vision::readImageFile(path));
    EXPECT_EQ(signals.faceCount, c.faces) << c.file;
    const FrameClassification verdict = FramingThumbnail::classify(signals, 0.5);
    // The signals go into the message because a wrong verdict can come from any of the three, and
    // the picture's name alone would not tell which.
    EXPECT_EQ(verdict.issue, c.issue) << c.file << ": quality " << signals.bestFaceCaptureQuality << ", aesthetic "
                                      << signals.aestheticOverall << ", utility " << signals.isUtility;
    EXPECT_EQ(verdict.isClean, !c.issue.has_value()) << c.file;
  }
}

TEST(FrameQualityAnalyzer, AnalysesDecodedVideoFrames) {
  KELVARA_REQUIRE_FIXTURE(path, "talking-head.mp4");
  platform::FrameSampler sampler(path);
  const auto frame = sampler.frameAt(platform::MediaTime(8, 1), platform::MediaTime(1, 600));
  // Fatal, since the frame is dereferenced on the next line.
  ASSERT_TRUE(frame);
  const FrameQualitySignals signals = FrameQualityAnalyzer().analyze(*frame);
  EXPECT_EQ(signals.faceCount, 1);
  // The bound is the classifier's own constant, so this check follows it when the threshold is
  // tuned.
  EXPECT_GE(signals.bestFaceCaptureQuality, FramingThumbnail::minFaceCaptureQuality);
  EXPECT_FALSE(signals.isUtility);
  EXPECT_TRUE(FramingThumbnail::classify(signals, 0.3).isClean);
}
