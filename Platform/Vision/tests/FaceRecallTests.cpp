// Face recall on composed 1080p video (tests/fixtures/make-faces.sh): faces of a known size and
// place, sampled every 0.1 s and decoded at the size face sampling uses, and frames without faces.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/Media/FrameSampler.h"
#include "Platform/Vision/FaceRectangleDetector.h"
#include "Platform/Vision/VisionImage.h"
#include "Platform/Vision/internal/FaceBoxes.h"
#include "tests/support/FaceRecallClips.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara::platform::vision;
namespace recall = kelvara::testing::facerecall;
using kelvara::platform::FrameSampler;
using kelvara::platform::MediaTime;

namespace {

struct ClipScore {
  int samples = 0;
  int found = 0;
  int expected = 0;
  int strayFrames = 0;  // frames with a box that matches no face
  double recall() const { return expected > 0 ? static_cast<double>(found) / expected : 0.0; }
};

// Each 0.1 s sample of a clip, decoded into the box face sampling decodes into (the detector's
// analysis copy for 16:9 and 9:16 frames), through the detector.
ClipScore sampleClip(const std::filesystem::path& path, const std::string& kind, int faceHeight,
                     const FaceDetectorOptions& options) {
  FrameSampler::Options decode;
  const int box = static_cast<int>(std::ceil(options.analysisShortSide * 16.0 / 9.0));
  decode.maxWidth = box;
  decode.maxHeight = box;
  FrameSampler sampler(path, decode);
  const FaceRectangleDetector detector(options);
  ClipScore score;
  for (int i = 0; i < recall::kSamples; ++i) {
    const auto frame = sampler.frameAt(MediaTime(60 * i, 600), MediaTime(1, 600));
    if (!frame) continue;
    ++score.samples;
    const auto boxes = detector.detect(BgraImageView{frame->pixels.data(), frame->width, frame->height,
                                                     static_cast<std::size_t>(frame->bytesPerRow)});
    const auto faces = faceHeight > 0 ? recall::faceCentres(kind, faceHeight, i / 10.0) : std::vector<recall::Centre>{};
    const auto s = recall::scoreFrame(faces, faceHeight, boxes);
    score.found += s.found;
    score.expected += s.expected;
    score.strayFrames += s.stray > 0 ? 1 : 0;
  }
  return score;
}

struct RecallCase {
  const char* kind;
  int faceHeight;  // px in the 1080p frame
};

void PrintTo(const RecallCase& c, std::ostream* os) { *os << c.kind << ", " << c.faceHeight << " px"; }

std::string caseName(const ::testing::TestParamInfo<RecallCase>& info) {
  return std::string(info.param.kind) + "_" + std::to_string(info.param.faceHeight) + "px";
}

}  // namespace

// --- Faces in sampled video --------------------------------------------------------------------

class FaceRecall : public ::testing::TestWithParam<RecallCase> {};

// A face from 60 px tall (5.5 % of the frame height) is found in at least 95 % of the samples,
// wherever it is in the frame, with hardly a box anywhere else.
TEST_P(FaceRecall, AFaceIsFoundInNearlyEverySample) {
  const RecallCase c = GetParam();
  KELVARA_REQUIRE_FIXTURE(path, recall::clipFile(c.kind, c.faceHeight));
  const ClipScore score = sampleClip(path, c.kind, c.faceHeight, FaceDetectorOptions::videoSampling());
  ASSERT_EQ(score.samples, recall::kSamples);
  EXPECT_GE(score.recall(), 0.95) << score.found << " of " << score.expected << " faces";
  EXPECT_LE(score.strayFrames, 2) << "frames with a box away from the faces";
}

INSTANTIATE_TEST_SUITE_P(
    Clips, FaceRecall,
    ::testing::Values(RecallCase{"plain", 60}, RecallCase{"plain", 70}, RecallCase{"plain", 155},
                      // A bright face in a dark frame, and a darkened face.
                      RecallCase{"dark", 60}, RecallCase{"dark", 120}, RecallCase{"darker", 60},
                      RecallCase{"lowcon", 60},
                      // The head alone over shelves and clutter.
                      RecallCase{"busy", 60}, RecallCase{"busy", 120},
                      // Two people side by side: both faces count.
                      RecallCase{"two", 60}, RecallCase{"two", 80}),
    caseName);

class FaceRecallFaceFree : public ::testing::TestWithParam<std::string> {};

// Moving pictures without a face: a test pattern, a fractal zoom, scrolling text.
TEST_P(FaceRecallFaceFree, NoFaceInAnySample) {
  KELVARA_REQUIRE_FIXTURE(path, recall::faceFreeClipFile(GetParam()));
  const ClipScore score = sampleClip(path, "none", 0, FaceDetectorOptions::videoSampling());
  EXPECT_EQ(score.samples, recall::kSamples);
  EXPECT_EQ(score.strayFrames, 0);
}

INSTANTIATE_TEST_SUITE_P(Clips, FaceRecallFaceFree, ::testing::Values("testsrc", "mandelbrot", "page"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// --- Stills ------------------------------------------------------------------------------------

// One frame of the clips at 2 s, found with the still-image defaults and the video settings.
TEST(FaceRecallStills, SmallDarkerBusyAndPairedFacesAreFoundWhereTheyAre) {
  struct Case {
    const char* file;
    const char* kind;
    int faceHeight;
  };
  const Case cases[] = {
      {"vision-face-60px.png", "plain", 60},
      {"vision-face-darker.png", "darker", 80},
      {"vision-face-busy.png", "busy", 80},
      {"vision-two-faces-80px.png", "two", 80},
  };
  for (const FaceDetectorOptions& options : {FaceDetectorOptions(), FaceDetectorOptions::videoSampling()}) {
    const FaceRectangleDetector detector(options);
    for (const auto& c : cases) {
      KELVARA_REQUIRE_FIXTURE(path, c.file);
      const auto boxes = detector.detect(readImageFile(path));
      const auto faces = recall::faceCentres(c.kind, c.faceHeight, 2.0);
      const auto score = recall::scoreFrame(faces, c.faceHeight, boxes);
      EXPECT_EQ(score.found, score.expected) << c.file << ", analysis " << options.analysisShortSide;
      EXPECT_EQ(boxes.size(), faces.size()) << c.file << ", analysis " << options.analysisShortSide;
    }
  }
}

// Frames people mistake for faces least, and a cascade most: patterns, text, textures, a painterly
// picture, and photographs without people.
TEST(FaceRecallStills, NoFaceOnPatternsTextTexturesOrPaintings) {
  const char* files[] = {
      "vision-nonface-smpte.png",  "vision-nonface-testsrc.png",         "vision-nonface-chessboard.png",
      "vision-nonface-page.png",   "vision-nonface-text.png",            "vision-nonface-painted-coffee.png",
      "vision-nonface-hubble.png", "vision-nonface-painted-rocket.png",  "vision-nonface-tissue.png",
      "vision-nonface-gravel.png", "vision-nonface-brick.png",           "vision-slide.png",
      "vision-slide-h264.png",     "vision-document.png",                "slide.png",
      "vision-photo-coffee.png",   "vision-photo-cat.png",               "vision-photo-motorcycle.png",
      "vision-photo-rocket.png",
  };
  for (const FaceDetectorOptions& options : {FaceDetectorOptions(), FaceDetectorOptions::videoSampling()}) {
    const FaceRectangleDetector detector(options);
    for (const char* f : files) {
      KELVARA_REQUIRE_FIXTURE(path, f);
      EXPECT_TRUE(detector.detect(readImageFile(path)).empty()) << f << ", analysis " << options.analysisShortSide;
    }
  }
}

// The second cascade's check drops a false face the first one reports steadily: a bottle on the
// shelf behind the busy-background face, seen with a coarser one-pass scan.
TEST(FaceRecallStills, TheSecondCascadeDropsAFalseFaceOnTheShelf) {
  KELVARA_REQUIRE_FIXTURE(path, "vision-face-busy.png");
  const cv::Mat image = readImageFile(path);
  FaceDetectorOptions options;
  options.scaleStep = 1.15;
  options.minimumFaceFraction = 0.045;
  options.confirmFaces = false;
  const auto unconfirmed = FaceRectangleDetector(options).detect(image);
  options.confirmFaces = true;
  const auto confirmed = FaceRectangleDetector(options).detect(image);
  const auto face = recall::faceCentres("busy", 80, 2.0);
  ASSERT_EQ(unconfirmed.size(), 2u) << "the false box this test is about is no longer reported";
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(recall::scoreFrame(face, 80, confirmed).found, 1);
}

// --- Duplicate boxes ---------------------------------------------------------------------------

TEST(FaceBoxDuplicates, OnlySimilarSizedOverlappingBoxesAreMerged) {
  struct Case {
    const char* name;
    std::vector<cv::Rect> boxes;
    std::vector<cv::Rect> kept;
  };
  const cv::Rect face(100, 100, 60, 60);
  const Case cases[] = {
      {"a second, offset report of the face", {cv::Rect(108, 104, 56, 56), face}, {face}},
      {"a real face inside a large false box", {cv::Rect(60, 60, 200, 200), face}, {cv::Rect(60, 60, 200, 200), face}},
      {"a face just over two thirds of the box around it",
       {cv::Rect(90, 90, 88, 88), face}, {cv::Rect(90, 90, 88, 88)}},
      {"a face just under two thirds of the box around it",
       {cv::Rect(90, 90, 91, 91), face}, {cv::Rect(90, 90, 91, 91), face}},
      {"similar boxes that barely overlap", {face, cv::Rect(140, 100, 60, 60)}, {face, cv::Rect(140, 100, 60, 60)}},
      {"two faces side by side", {face, cv::Rect(400, 100, 60, 60)}, {face, cv::Rect(400, 100, 60, 60)}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::dropNestedDuplicates(c.boxes), c.kept) << c.name;
}
