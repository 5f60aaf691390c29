// Face samples to crop tracks (the Discover pass's on-device half).

#include <gtest/gtest.h>

#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/tests/PassTestSupport.h"

namespace kelvara {
namespace {

using Sample = DiscoverPass::CropCenterSample;

// Samples every 3 frames (0.1 s at 30 fps) with these centres.
std::vector<Sample> centres(const std::vector<double>& xs) {
  std::vector<Sample> out;
  // Sample i lands on frame 3 * i, and the numbering runs on across joined parts: after ten
  // samples (frames 0 to 27) the next one is frame 30, the start expected for a confirmed move.
  for (std::size_t i = 0; i < xs.size(); ++i) out.push_back({static_cast<std::int64_t>(3 * i), xs[i]});
  return out;
}

std::vector<double> repeat(double x, int n) { return std::vector<double>(static_cast<std::size_t>(n), x); }

// Flattens the runs before centres() numbers them, so a part's frames depend on the lengths of the
// parts ahead of it.
std::vector<double> join(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

CropKeyframe face(std::int64_t frame, double centre) { return {frame, centre, 0.9, CropKeyframeType::face}; }

TEST(CropKeyframes, ConfirmationAndMerging) {
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    std::vector<CropKeyframe> expected;
  };
  // Three samples are the fewest that yield a keyframe, and a move takes five in a row at the new
  // place. The broken excursion has seven samples at 0.7, but the 0.95 after the third splits them
  // into runs of three and four, so neither counts. In the 0.38 / 0.5 / 0.62 row the three samples
  // at 0.5 are never confirmed; the first sample of the confirmed run is index 6, hence frame 18.
  const Case cases[] = {
      {"two samples give no keyframes", centres({0.3, 0.3}), {}},
      {"a steady face: one keyframe at frame 0", centres(repeat(0.3, 10)), {face(0, 0.3)}},
      {"four samples elsewhere never move the crop", centres(join({repeat(0.3, 10), repeat(0.7, 4), repeat(0.3, 10)})),
       {face(0, 0.3)}},
      {"five samples elsewhere move it, from the first of them", centres(join({repeat(0.3, 10), repeat(0.7, 5)})),
       {face(0, 0.3), face(30, 0.7)}},
      {"a confirmed move followed by more samples there", centres(join({repeat(0.3, 10), repeat(0.7, 12)})),
       {face(0, 0.3), face(30, 0.7)}},
      {"an excursion that breaks off restarts the pending run",
       centres(join({repeat(0.3, 6), repeat(0.7, 3), {0.95}, repeat(0.7, 4), repeat(0.3, 3)})), {face(0, 0.3)}},
      // 0.61 is confirmed as a move from 0.5; then 0.55 pulls that run's median to 0.55, within
      // 0.1 of 0.5, so the two runs merge into one keyframe.
      {"neighbouring medians within 0.1 merge", centres(join({repeat(0.5, 3), repeat(0.61, 5), repeat(0.55, 6)})),
       {face(0, 0.55)}},
      {"medians further apart stay two keyframes", centres(join({repeat(0.38, 3), repeat(0.5, 3), repeat(0.62, 6)})),
       {face(0, 0.38), face(18, 0.62)}},
      {"an even count takes the mean of the two middle values", centres({0.2, 0.3, 0.3, 0.2}), {face(0, 0.25)}},
      {"non-finite centres are dropped", {{0, 0.4}, {3, std::nan("")}, {6, 0.4}, {9, INFINITY}, {12, 0.4}}, {face(0, 0.4)}},
      {"samples are ordered by frame first", {{9, 0.4}, {0, 0.4}, {3, 0.4}}, {face(0, 0.4)}},
  };
  for (const auto& c : cases) EXPECT_EQ(DiscoverPass::cropKeyframes(c.samples), c.expected) << c.name;
}

TEST(CropKeyframes, MergeUsesTheKeptSegmentsMedianAfterEarlierMerges) {
  const std::vector<DiscoverPass::CropCenterSegment> segments{{0, {0.50}}, {30, {0.58}}, {60, {0.63, 0.63, 0.63}}};
  // 0.58 joins 0.50 (median 0.54); 0.63 lies within 0.1 of 0.54, though not of 0.50.
  const auto merged = DiscoverPass::mergeSegments(segments);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].startFrame, 0);
  // The merged segment keeps the earliest start and all five centres, because its median is taken
  // again from them as further segments join.
  EXPECT_EQ(merged[0].centers, (std::vector<double>{0.50, 0.58, 0.63, 0.63, 0.63}));
}

FaceTrackSample sampleAt(double time, std::vector<NormalizedRect> faces) { return {time, std::move(faces)}; }
// x is the left edge, so the centre is x + width / 2; the default height keeps areas in proportion
// to the widths.
NormalizedRect box(double x, double width, double height = 0.2) { return {x, 0.4, width, height}; }

TEST(CropTrackBuilder, FramesFacesAndFallbackRanges) {
  const double start = 100.0;
  std::vector<FaceTrackSample> samples;
  for (int f = 0; f < 30; f += 3) samples.push_back(sampleAt(start + f / 30.0, {box(0.125, 0.25)}));  // centre 0.25
  // Faceless samples at frames 30 to 60 open a fallback range at 30; the face at frame 63 ends it
  // on the frame before, 62.
  for (int f = 30; f <= 60; f += 3) samples.push_back(sampleAt(start + f / 30.0, {}));
  samples.push_back(sampleAt(start + 63 / 30.0, {box(0.125, 0.25)}));
  // These two open a second range at 66 that no face closes, so it ends on the final sample's
  // frame, 69.
  samples.push_back(sampleAt(start + 66 / 30.0, {}));
  samples.push_back(sampleAt(start + 69 / 30.0, {}));

  const CropTrack track = DiscoverPass::buildCropTrack(samples, testing::videoWithoutFile(), 30, start);
  EXPECT_EQ(track.version, 3);
  EXPECT_EQ(track.sourceFPS, 30.0);
  EXPECT_EQ(track.smoothingWindow, 0);
  EXPECT_EQ(track.fallbackRanges, (std::vector<FallbackRange>{{30, 62}, {66, 69}}));
  EXPECT_EQ(track.keyframes, (std::vector<CropKeyframe>{face(0, 0.25)}));
}

TEST(CropTrackBuilder, FrameIndicesLargestFaceAndSourceSize) {
  // 1.0 s after the start is frame 30; 0.005 s before it is frame 0; halves round away from zero.
  const auto fallbackOf = [](double faceless, double withFace) {
    // The faceless sample opens a range and the face closes it one frame before its own index, so
    // a single range exposes the rounding of both times.
    const std::vector<FaceTrackSample> s{sampleAt(faceless, {}), sampleAt(withFace, {box(0.1, 0.2)})};
    return DiscoverPass::buildCropTrack(s, testing::videoWithoutFile(), 30, 10.0).fallbackRanges.at(0);
  };
  // 9.995 gives -0.15, which becomes frame 0; 11.0 gives frame 30, so the range ends at 29.
  EXPECT_EQ(fallbackOf(9.995, 11.0), (FallbackRange{0, 29}));
  EXPECT_EQ(fallbackOf(10.25, 10.75), (FallbackRange{8, 22}));  // frames 7.5 and 22.5

  // Two faces of equal area: the first listed; a larger one anywhere in the list wins.
  std::vector<FaceTrackSample> faces;
  // The first two boxes tie at area 0.05 with centres 0.25 and 0.625; the narrower third has area
  // 0.025.
  for (int i = 0; i < 3; ++i) faces.push_back(sampleAt(10 + i * 0.1, {box(0.125, 0.25), box(0.5, 0.25), box(0.5, 0.125)}));
  EXPECT_EQ(DiscoverPass::buildCropTrack(faces, testing::videoWithoutFile(), 30, 10).keyframes,
            (std::vector<CropKeyframe>{face(0, 0.25)}));
  // Height 0.25 makes the area 0.0625, which beats 0.05 from the last place in the list and moves
  // the centre to 0.5 + 0.125 = 0.625.
  for (auto& s : faces) s.faces.push_back(box(0.5, 0.25, 0.25));
  EXPECT_EQ(DiscoverPass::buildCropTrack(faces, testing::videoWithoutFile(), 30, 10).keyframes,
            (std::vector<CropKeyframe>{face(0, 0.625)}));

  LibraryVideo unsized = testing::videoWithoutFile();
  unsized.resolution.reset();
  // No samples are needed here: the source size comes from the video's resolution, or is 1920 x
  // 1080 when that is unset.
  const CropTrack fallbackSize = DiscoverPass::buildCropTrack({}, unsized, 30, 0);
  EXPECT_EQ(fallbackSize.sourceWidth, 1920);
  EXPECT_EQ(fallbackSize.sourceHeight, 1080);
  LibraryVideo portrait = testing::videoWithoutFile();
  portrait.resolution = VideoResolution{1080, 1920};
  EXPECT_EQ(DiscoverPass::buildCropTrack({}, portrait, 30, 0).sourceWidth, 1080);
}

}  // namespace
}  // namespace kelvara
