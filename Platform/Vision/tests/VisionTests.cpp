/*
 * Checks coordinate conversion, refusal of bad input, face detection, face quality and aesthetics,
 * mostly on fixture pictures. Scores are held to bounds or compared with each other rather than
 * fixed to exact values, so a small change of calibration can pass. For face quality the detector
 * runs first and its box is handed to the quality measure, which means that a detector failure
 * shows up in those tests too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Platform/Vision/FaceRectangleDetector.h"
#include "Platform/Vision/HeuristicAesthetics.h"
#include "Platform/Vision/HeuristicFaceQuality.h"
#include "Platform/Vision/VisionImage.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara::platform::vision;

namespace {

cv::Mat load(const std::filesystem::path& path) { return readImageFile(path); }

// readImageFile loads fixtures with three channels, so the four-channel input path needs this
// conversion. The added alpha is 255.
cv::Mat toBgra(const cv::Mat& bgr) {
  cv::Mat bgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  return bgra;
}

double centreX(const NormalizedBox& b) { return b.x + b.width / 2; }
double centreY(const NormalizedBox& b) { return b.y + b.height / 2; }

}  // namespace

// --- Coordinates -------------------------------------------------------------------------------

TEST(VisionCoordinates, BoxesHaveTheirOriginAtTheBottomLeft) {
  // A 200x100 image; a rectangle at the top-left corner in buffer rows.
  const cv::Rect topLeft(0, 0, 50, 20);
  const NormalizedBox box = normalizedBox(topLeft, 200, 100);
  EXPECT_DOUBLE_EQ(box.x, 0.0);
  EXPECT_DOUBLE_EQ(box.y, 0.8);  // its bottom edge is 20 rows down, 80 % up from the bottom
  EXPECT_DOUBLE_EQ(box.width, 0.25);
  EXPECT_DOUBLE_EQ(box.height, 0.2);
  // The way back is exact because these edges fall on whole pixels, and rounding absorbs any
  // floating-point error.
  EXPECT_EQ(pixelRect(box, 200, 100), topLeft);
  // Boxes reaching past the image are clipped to it.
  EXPECT_EQ(pixelRect(NormalizedBox{0.9, -0.1, 0.3, 0.3}, 200, 100), cv::Rect(180, 80, 20, 20));
  // The box spans columns 300 to 340 of a 200-column image, so the intersection is empty.
  EXPECT_TRUE(pixelRect(NormalizedBox{1.5, 0.5, 0.2, 0.2}, 200, 100).empty());
}

TEST(VisionImageInput, UnusableImagesAreRefused) {
  // Exactly 16x4 BGRA pixels at 64 bytes per row, so each view built on this buffer below is wrong
  // in one field only.
  const std::vector<std::uint8_t> pixels(16 * 4 * 4, 0);
  FaceRectangleDetector detector;
  EXPECT_THROW(detector.detect(BgraImageView{}), VisionError);
  EXPECT_THROW(detector.detect(BgraImageView{pixels.data(), 16, 4, 60}), VisionError);  // rows too short
  EXPECT_THROW(detector.detect(BgraImageView{pixels.data(), 0, 4, 64}), VisionError);
  EXPECT_THROW(detector.detect(cv::Mat()), VisionError);
  // One channel is allowed, so it is the 32-bit float depth that makes this Mat unusable; in the
  // next case the depth is right and the two channels are wrong.
  EXPECT_THROW(detector.detect(cv::Mat(8, 8, CV_32FC1, cv::Scalar(0))), VisionError);
  EXPECT_THROW(HeuristicAesthetics().evaluate(cv::Mat(8, 8, CV_8UC2, cv::Scalar(0))), VisionError);
  EXPECT_THROW(readImageFile(kelvara::testing::makeTempDir() / "missing.png"), VisionError);
}

// The error has to come from the constructors, before any picture is handed in.
TEST(VisionModels, AMissingModelFolderIsAnError) {
  const auto empty = kelvara::testing::makeTempDir("models");
  FaceDetectorOptions options;
  options.modelDirectory = empty;
  // The braces matter: with parentheses the statement would declare a variable called options
  // instead of building a detector from it, and the same goes for empty on the next line.
  EXPECT_THROW(FaceRectangleDetector{options}, VisionError);
  EXPECT_THROW(HeuristicFaceQuality{empty}, VisionError);
}

// --- Face rectangles ---------------------------------------------------------------------------

TEST(FaceRectangleDetector, FindsTheFaceWhereItIs) {
  KELVARA_REQUIRE_FIXTURE(sharpPath, "vision-face-sharp.png");
  const cv::Mat image = load(sharpPath);
  const auto faces = FaceRectangleDetector().detect(image);
  // Fatal on purpose, since the lines below index the first box and would read past an empty
  // vector.
  ASSERT_EQ(faces.size(), 1u);
  // The face sits in the upper middle of the frame: centre about 43 % across, 66 % up.
  EXPECT_NEAR(centreX(faces[0]), 0.43, 0.04);
  EXPECT_NEAR(centreY(faces[0]), 0.66, 0.05);
  EXPECT_NEAR(faces[0].height, 0.34, 0.06);

  // The same picture with a band as tall again below it: the face keeps its pixels, so its box
  // moves up and halves in height in normalised units — y counts upward from the bottom.
  cv::Mat padded;
  // The border sizes come in the order top, bottom, left, right, so the band goes below the
  // picture.
  cv::copyMakeBorder(image, padded, 0, image.rows, 0, 0, cv::BORDER_CONSTANT, cv::Scalar(40, 40, 40));
  const auto moved = FaceRectangleDetector().detect(padded);
  ASSERT_EQ(moved.size(), 1u);
  // With the height doubled, a bottom edge at y lies (1 + y) / 2 up the new frame: 0.49 would
  // become 0.745.
  EXPECT_NEAR(moved[0].y, (faces[0].y + 1.0) / 2.0, 0.02);
  EXPECT_NEAR(moved[0].height, faces[0].height / 2.0, 0.02);
  EXPECT_NEAR(centreX(moved[0]), centreX(faces[0]), 0.02);
}

TEST(FaceRectangleDetector, FaceCountsAcrossFixtures) {
  struct Case {
    const char* file;
    std::size_t faces;
  };
  // (vision-face-masked.png, black glasses over both eyes, is beyond what the cascade is sure to
  // find: see HeuristicFaceQuality's test for it.)
  const Case cases[] = {
      {"vision-face-sharp.png", 1},  {"vision-face-blurred.png", 1},   {"vision-face-small.png", 1},
      {"vision-two-faces.png", 2},   {"vision-talking-head.png", 1},
      {"vision-slide.png", 0},       {"vision-document.png", 0},       {"vision-photo-coffee.png", 0},
      {"vision-photo-cat.png", 0},   {"vision-photo-motorcycle.png", 0}, {"vision-photo-rocket.png", 0},
  };
  // One detector takes all the pictures in turn, so anything it carried over from one picture
  // could show in the counts of the next.
  FaceRectangleDetector detector;
  for (const auto& c : cases) {
    KELVARA_REQUIRE_FIXTURE(path, c.file);
    EXPECT_EQ(detector.detect(load(path)).size(), c.faces) << c.file;
  }
}

TEST(FaceRectangleDetector, TwoFacesComeLeftToRight) {
  KELVARA_REQUIRE_FIXTURE(path, "vision-two-faces.png");
  const auto faces = FaceRectangleDetector().detect(load(path));
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_LT(centreX(faces[0]), 0.5);
  EXPECT_GT(centreX(faces[1]), 0.5);
  // Mirror images: the boxes mirror each other about the vertical centre line.
  EXPECT_NEAR(centreX(faces[0]), 1.0 - centreX(faces[1]), 0.03);
  // Mirroring left to right leaves the rows alone, so the bottom edges are compared directly and
  // not through 1 - y.
  EXPECT_NEAR(faces[0].y, faces[1].y, 0.03);
}

TEST(FaceRectangleDetector, BgraBuffersWithPaddedRowsGiveTheSameBoxes) {
  KELVARA_REQUIRE_FIXTURE(path, "vision-face-small.png");
  const cv::Mat bgr = load(path);
  const cv::Mat bgra = toBgra(bgr);
  // Rows 64 bytes longer than the pixels, the padding filled with noise-free white.
  const std::size_t stride = static_cast<std::size_t>(bgra.cols) * 4 + 64;
  std::vector<std::uint8_t> buffer(stride * static_cast<std::size_t>(bgra.rows), 255);
  // Only the pixels of each row are copied, so the padding stays 255. Code that ignored
  // bytesPerRow would slip by 16 white pixels with every row.
  for (int y = 0; y < bgra.rows; ++y) std::copy_n(bgra.ptr(y), bgra.cols * 4, buffer.data() + stride * y);

  FaceRectangleDetector detector;
  const auto fromMat = detector.detect(bgr);
  const auto fromBuffer = detector.detect(BgraImageView{buffer.data(), bgra.cols, bgra.rows, stride});
  ASSERT_EQ(fromMat.size(), 1u);
  // Compared exactly, through the defaulted == of NormalizedBox: both inputs show the same
  // picture, so no tolerance is allowed.
  EXPECT_EQ(fromBuffer, fromMat);
}

// Runs one const detector from several threads and expects the boxes it gave when called in
// sequence.
TEST(FaceRectangleDetector, ParallelCallsAgreeWithSequentialOnes) {
  const char* files[] = {"vision-face-sharp.png", "vision-two-faces.png", "vision-slide.png", "vision-face-small.png"};
  std::vector<cv::Mat> images;
  for (const char* f : files) {
    KELVARA_REQUIRE_FIXTURE(path, f);
    images.push_back(load(path));
  }
  const FaceRectangleDetector detector;
  std::vector<std::vector<NormalizedBox>> expected;
  // These reference results are complete before the first thread starts, so they are not affected
  // by the parallel calls.
  for (const auto& image : images) expected.push_back(detector.detect(image));

  std::vector<std::future<std::vector<NormalizedBox>>> running;
  // Two rounds over four pictures start eight calls, so the same picture can also be in work twice
  // at once.
  for (int round = 0; round < 2; ++round) {
    for (const auto& image : images) {
      // The async policy rules out deferred calls, which would run one after another inside get().
      // The captured references stay valid because the futures are declared after the detector and
      // the images, and are destroyed, waiting for their threads, before them.
      running.push_back(std::async(std::launch::async, [&detector, &image] { return detector.detect(image); }));
    }
  }
  // The calls were queued picture by picture, so the index modulo 4 finds the picture: call 5
  // belongs to picture 1.
  for (std::size_t i = 0; i < running.size(); ++i) EXPECT_EQ(running[i].get(), expected[i % images.size()]) << i;
}

// --- Face capture quality ----------------------------------------------------------------------

namespace {
// Returns the box only if the detector finds exactly one face. Otherwise it records a failure and
// returns none; ADD_FAILURE is used because the ASSERT macros return without a value and cannot
// stand in a function that returns one.
std::optional<NormalizedBox> onlyFace(const char* file) {
  const auto faces = FaceRectangleDetector().detect(readImageFile(kelvara::testing::fixturesDir() / file));
  if (faces.size() != 1) {
    ADD_FAILURE() << file << ": " << faces.size() << " faces";
    return std::nullopt;
  }
  return faces[0];
}
// Takes the box separately from the picture, so that a box found in one picture can be measured in
// another. A missing box passes through as none.
std::optional<FaceQualityMeasures> qualityOf(const char* file, const std::optional<NormalizedBox>& face) {
  if (!face) return std::nullopt;
  return HeuristicFaceQuality().measure(readImageFile(kelvara::testing::fixturesDir() / file), *face);
}
std::optional<FaceQualityMeasures> qualityOfOnlyFace(const char* file) { return qualityOf(file, onlyFace(file)); }
}  // namespace

TEST(HeuristicFaceQuality, ASharpFrontalFacePassesAndDegradedFacesScoreLower) {
  for (const char* f : {"vision-face-sharp.png", "vision-face-blurred.png", "vision-face-small.png",
                        "vision-face-masked.png", "vision-talking-head.png"}) {
    // The helpers below open the fixtures directly, without this macro, so every file they use has
    // to be listed in this loop.
    KELVARA_REQUIRE_FIXTURE(path, f);
  }
  const auto sharp = qualityOfOnlyFace("vision-face-sharp.png");
  const auto talking = qualityOfOnlyFace("vision-talking-head.png");
  const auto blurred = qualityOfOnlyFace("vision-face-blurred.png");
  const auto small = qualityOfOnlyFace("vision-face-small.png");
  // The masked picture is the sharp one with dark glasses painted on: the face is where the sharp
  // picture's is (the detector itself may not find a face whose eyes are hidden).
  const auto masked = qualityOf("vision-face-masked.png", onlyFace("vision-face-sharp.png"));
  // Checked as a group before anything is dereferenced; a none from the detector step or from the
  // measure ends the test here.
  ASSERT_TRUE(sharp && talking && blurred && small && masked);

  // The clean-frame threshold elsewhere is 0.2.
  EXPECT_GE(sharp->score, 0.5f);
  EXPECT_GE(talking->score, 0.5f);
  EXPECT_LT(blurred->score, 0.2f);
  // By the header's formula, sharpness 0.2 still allows a score up to 0.1 + 0.7 · 0.2 = 0.24, so
  // this does not imply the score check before it.
  EXPECT_LT(blurred->sharpness, 0.2);

  EXPECT_LT(small->score, sharp->score);
  // Ties the lower score to the size term, which the header puts below 1 for boxes under 0.16 of
  // the shorter side.
  EXPECT_LT(small->size, 1.0);
  EXPECT_GE(small->score, 0.2f);  // small but sharp: still a usable face

  EXPECT_LT(masked->score, sharp->score);  // eyes hidden behind dark glasses
  // One eye is tolerated, since the cascade may still fire once on the painted glasses.
  EXPECT_LT(masked->eyesFound, 2);
  EXPECT_EQ(sharp->eyesFound, 2);

  for (const auto& m : {*sharp, *talking, *blurred, *small, *masked}) {
    EXPECT_GE(m.score, 0.0f);
    EXPECT_LE(m.score, 1.0f);
  }
}

TEST(HeuristicFaceQuality, BoxesTooSmallOrOutsideGetNoScore) {
  KELVARA_REQUIRE_FIXTURE(path, "vision-face-sharp.png");
  const cv::Mat image = load(path);  // 1920x1080
  const std::vector<NormalizedBox> faces = {
      {0.34, 0.49, 0.19, 0.34},      // the real face
      {0.5, 0.5, 0.005, 0.005},      // ten pixels wide
      {1.2, 0.2, 0.1, 0.1},          // outside the image
  };
  const auto scores = HeuristicFaceQuality().score(toBgra(image), faces);
  // Boxes without a score keep their place, so scores stay aligned with the faces passed in.
  ASSERT_EQ(scores.size(), 3u);
  ASSERT_TRUE(scores[0].has_value());
  EXPECT_GE(*scores[0], 0.2f);
  // The box rounds to 10 columns by 5 rows at 1920x1080, below the 12-pixel minimum.
  EXPECT_FALSE(scores[1].has_value());
  // Its left edge would be column 2304 of 1920, so nothing is left after clipping.
  EXPECT_FALSE(scores[2].has_value());
}

// --- Aesthetics and utility --------------------------------------------------------------------

TEST(HeuristicAesthetics, SlidesAndDocumentsAreUtilityImagesPhotographsAreNot) {
  struct Case {
    const char* file;
    bool utility;
  };
  const Case cases[] = {
      {"vision-slide.png", true},          {"vision-slide-h264.png", true},      {"vision-document.png", true},
      {"slide.png", true},                 {"vision-face-sharp.png", false},     {"vision-face-blurred.png", false},
      {"vision-talking-head.png", false},  {"vision-two-faces.png", false},      {"vision-photo-coffee.png", false},
      {"vision-photo-cat.png", false},     {"vision-photo-rocket.png", false},   {"vision-photo-motorcycle.png", false},
      {"letterboxed.png", false},
  };
  const HeuristicAesthetics aesthetics;
  for (const auto& c : cases) {
    KELVARA_REQUIRE_FIXTURE(path, c.file);
    // measure is used rather than evaluate because it also gives the shares printed when a case
    // fails.
    const auto m = aesthetics.measure(load(path));
    EXPECT_EQ(m.scores.isUtility, c.utility) << c.file << ": flat " << m.flatShare << ", strong edges "
                                             << m.strongEdgeShare << ", palette " << m.paletteShare;
    EXPECT_GE(m.scores.overallScore, -1.0f) << c.file;
    EXPECT_LE(m.scores.overallScore, 1.0f) << c.file;
    // The sign of the score has to agree with the utility flag, zero counting as utility. The else
    // below pairs with this if, as the macro's own if is already complete.
    if (c.utility) EXPECT_LE(m.scores.overallScore, 0.0f) << c.file;
    else EXPECT_GT(m.scores.overallScore, 0.0f) << c.file;
  }
}

TEST(HeuristicAesthetics, BlurAndDarknessLowerTheScore) {
  KELVARA_REQUIRE_FIXTURE(sharpPath, "vision-face-sharp.png");
  KELVARA_REQUIRE_FIXTURE(blurredPath, "vision-face-blurred.png");
  const HeuristicAesthetics aesthetics;
  const cv::Mat sharp = load(sharpPath);
  const float sharpScore = aesthetics.evaluate(sharp).overallScore;
  // Both comparisons use the sharp score of the same scene, so they test the order of the scores
  // and not their level.
  EXPECT_LT(aesthetics.evaluate(load(blurredPath)).overallScore, sharpScore);
  cv::Mat dim;
  // A type of -1 keeps the 8-bit format; a value of 200 becomes 30.
  sharp.convertTo(dim, -1, 0.15);  // an underexposed copy
  EXPECT_LT(aesthetics.evaluate(dim).overallScore, sharpScore);

  // Featureless frames: no edges to call them screen content, and no appeal.
  for (const auto& value : {cv::Scalar(0, 0, 0), cv::Scalar(128, 128, 128)}) {
    const auto m = aesthetics.measure(cv::Mat(1080, 1920, CV_8UC3, value));
    EXPECT_FALSE(m.scores.isUtility);
    // A uniform frame has no deviation and no gradients, where a ratio could become NaN; a NaN
    // score would fail this comparison as well.
    EXPECT_LT(m.scores.overallScore, -0.3f);
  }
}

TEST(HeuristicAesthetics, BgraAndBgrInputsAgree) {
  KELVARA_REQUIRE_FIXTURE(path, "vision-slide-h264.png");
  const cv::Mat bgr = load(path);
  const cv::Mat bgra = toBgra(bgr);
  const HeuristicAesthetics aesthetics;
  const auto fromBgr = aesthetics.evaluate(bgr);
  // The view borrows bgra's pixels, so bgra must outlive the call. step[0] is the length of a row
  // in bytes, as bytesPerRow expects.
  const auto fromView = aesthetics.evaluate(BgraImageView{bgra.data, bgra.cols, bgra.rows, bgra.step[0]});
  EXPECT_EQ(fromView.isUtility, fromBgr.isUtility);
  EXPECT_FLOAT_EQ(fromView.overallScore, fromBgr.overallScore);
}
