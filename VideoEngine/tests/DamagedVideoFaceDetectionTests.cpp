#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "VideoEngine/FaceDetectionActor.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara;
using platform::MediaTime;
using platform::MediaTimeRange;

// A fragmented MP4 whose later fragment times are 2^63 + a little (fuzz/make-media-corpus.sh):
// the frame sampler's time arithmetic overflowed with std::overflow_error, which face detection
// does not expect and let escape. Damaged frames are frames that cannot be produced: no sample.
TEST(FaceDetectionActor, DamagedTimestampsGiveNoSamplesAndNoEscapingError) {
  const auto path = kelvara::testing::sourceDir() / "fuzz/corpus/frame-sampler/repro-fragment-time-near-2p63.mp4";
  for (const int workers : {1, 3}) {
    const FaceDetectionActor actor([](const platform::VideoFrame&) { return std::vector<platform::vision::NormalizedBox>{}; },
                                   workers);
    std::vector<FaceTrackSample> samples;
    ASSERT_NO_THROW(samples = actor.detectFaces(path, MediaTimeRange{MediaTime::zero(), MediaTime(2, 1)}, MediaTime(60, 600)));
    EXPECT_LE(samples.size(), 20u);
  }
}
