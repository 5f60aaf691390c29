#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/tests/MediaTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara::platform;
using kelvara::platform::testing::decodeFrameCounter;
using kelvara::platform::testing::meanChannel;

namespace {
const MediaTime kTolerance(1, 600);
}

// Every 0.1 s over a window that crosses keyframes (every 2 s) and B-frames: the frame
// displayed at t = k/10 s at 30 fps is frame 3k.
TEST(FrameSampler, SequentialSamplesAreTheFramesDisplayedAtEachTime) {
  for (const char* name : {"frame-counter.mp4", "frame-counter.mkv"}) {
    KELVARA_REQUIRE_FIXTURE(path, name);
    FrameSampler sampler(path);
    EXPECT_EQ(sampler.outputWidth(), 320);
    EXPECT_EQ(sampler.outputHeight(), 240);
    for (int k = 15; k < 55; ++k) {  // 1.5 s .. 5.4 s
      const MediaTime t(60 * k, 600);
      auto frame = sampler.frameAt(t, kTolerance);
      ASSERT_TRUE(frame) << name << " t=" << t.seconds();
      EXPECT_EQ(decodeFrameCounter(*frame), 3 * k) << name << " t=" << t.seconds();
      EXPECT_EQ(frame->presentationTime, MediaTime(3 * k, 30)) << name;
    }
  }
}

// Times between frames get the earlier frame; the tolerance lets a time a hair before a
// frame (29.97 fps frame times are not multiples of 1/600 s) take that frame.
TEST(FrameSampler, TimesBetweenFramesAndTolerance) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter-ntsc.mp4");
  struct Case {
    MediaTime t;
    MediaTime tolerance;
    int frame;
  };
  // Frame n is shown from n·1001/30000 s.
  const Case cases[] = {
      {MediaTime(0, 600), MediaTime::zero(), 0},
      {MediaTime(20, 600), MediaTime::zero(), 0},  // 0.03333 s < 0.03337 s (frame 1)
      {MediaTime(20, 600), kTolerance, 1},
      {MediaTime(1001, 30000), MediaTime::zero(), 1},
      {MediaTime(600, 600), MediaTime::zero(), 29},  // 1 s lies inside frame 29 (0.9676–1.001 s)
      {MediaTime(6006, 6000), MediaTime::zero(), 30},
      {MediaTime(3000, 600), kTolerance, 149},  // 5 s: frame 149 starts 4.9716 s, 150 at 5.005 s
  };
  FrameSampler sampler(path);
  for (const auto& c : cases) {
    auto frame = sampler.frameAt(c.t, c.tolerance);
    ASSERT_TRUE(frame) << c.t.description();
    EXPECT_EQ(decodeFrameCounter(*frame), c.frame) << c.t.description() << " tol " << c.tolerance.description();
  }
}

TEST(FrameSampler, GoingBackOrFarAheadSeeksAgainAndStaysExact) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  FrameSampler sampler(path);
  const int order[] = {250, 10, 11, 200, 61, 59, 299, 0};
  for (int n : order) {
    auto frame = sampler.frameAt(MediaTime(n * 20, 600), kTolerance);
    ASSERT_TRUE(frame) << n;
    EXPECT_EQ(decodeFrameCounter(*frame), n);
  }
}

TEST(FrameSampler, PastTheEndThereIsNoFrame) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  FrameSampler sampler(path);
  auto last = sampler.frameAt(MediaTime(5990, 600), kTolerance);  // 9.983 s: inside frame 299
  ASSERT_TRUE(last);
  EXPECT_EQ(decodeFrameCounter(*last), 299);
  EXPECT_FALSE(sampler.frameAt(MediaTime(10, 1), MediaTime::zero()));
  EXPECT_FALSE(sampler.frameAt(MediaTime(60, 1), kTolerance));
}

TEST(FrameSampler, PortraitVideoComesUpright) {
  KELVARA_REQUIRE_FIXTURE(path, "rotated-phone.mp4");
  FrameSampler sampler(path);
  EXPECT_EQ(sampler.outputWidth(), 1080);
  EXPECT_EQ(sampler.outputHeight(), 1920);
  auto frame = sampler.frameAt(MediaTime(1, 1), kTolerance);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width, 1080);
  ASSERT_EQ(frame->height, 1920);
  // The red mark drawn at the coded top-left is at the top-right once turned clockwise.
  EXPECT_GT(meanChannel(*frame, 2, 1080 - 200, 40, 150, 150), 200);
  EXPECT_LT(meanChannel(*frame, 1, 1080 - 200, 40, 150, 150), 60);
  EXPECT_LT(meanChannel(*frame, 2, 40, 40, 150, 150), 160);  // top-left is grey
  EXPECT_LT(meanChannel(*frame, 2, 1080 - 200, 1920 - 200, 150, 150), 160);
}

TEST(FrameSampler, ScalesDownToTheRequestedBox) {
  KELVARA_REQUIRE_FIXTURE(path, "rotated-phone.mp4");
  FrameSampler::Options options;
  options.maxWidth = 540;
  FrameSampler sampler(path, options);
  auto frame = sampler.frameAt(MediaTime(0, 600), kTolerance);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 540);
  EXPECT_EQ(frame->height, 960);
  EXPECT_GT(meanChannel(*frame, 2, 540 - 100, 20, 75, 75), 200);
}

TEST(FrameSampler, RefusesFilesWithoutAVideoTrack) {
  struct Case {
    const char* name;
    MediaError::Kind kind;
  };
  for (const Case c : {Case{"audio-only.m4a", MediaError::Kind::noVideoTrack}, Case{"cover-art.m4a", MediaError::Kind::noVideoTrack},
                       Case{"garbage.mp4", MediaError::Kind::openFailed}, Case{"empty.mp4", MediaError::Kind::openFailed},
                       Case{"truncated.mp4", MediaError::Kind::openFailed}}) {
    KELVARA_REQUIRE_FIXTURE(path, c.name);
    try {
      FrameSampler sampler(path);
      ADD_FAILURE() << c.name << " opened";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
    }
  }
}

// Damaged media data never crashes; the sampler delivers what it can decode.
TEST(FrameSampler, DamagedFilesYieldFramesOrNothing) {
  for (const char* name : {"truncated-faststart.mp4", "corrupt-middle.mp4"}) {
    KELVARA_REQUIRE_FIXTURE(path, name);
    FrameSampler sampler(path, FrameSampler::Options{.maxWidth = 320});
    int delivered = 0;
    for (int k = 0; k < 170; k += 5) {
      try {
        if (sampler.frameAt(MediaTime(60 * k, 600), kTolerance)) ++delivered;
      } catch (const MediaError&) {
      }
    }
    EXPECT_GT(delivered, 0) << name;
  }
}

// Files found by fuzzing (fuzz/corpus/frame-sampler; fuzz/make-media-corpus.sh says how each
// was made). Only frames, nothing, or MediaError may come out, whatever the timestamps say.
TEST(FrameSampler, TimestampsNear2To63AreMediaErrorsAtWorst) {
  // Fragment times of 2^63 + a little read as timestamps near -2^63: the time arithmetic of a
  // request after such a frame overflowed (std::overflow_error, which face detection let
  // escape).
  const auto path = kelvara::testing::sourceDir() / "fuzz/corpus/frame-sampler/repro-fragment-time-near-2p63.mp4";
  FrameSampler sampler(path);
  for (const MediaTime t : {MediaTime(0, 600), MediaTime(20, 600), MediaTime(300, 600), MediaTime(9000, 600), MediaTime(120, 600),
                            MediaTime(1, 1)}) {
    for (const bool decoded : {false, true}) {
      try {
        if (decoded) (void)sampler.decodedFrameAt(t, kTolerance);
        else (void)sampler.frameAt(t, kTolerance);
      } catch (const MediaError&) {
      }
    }
  }
}

TEST(FrameSampler, ColourDescriptionsOutsideTheKnownValuesStillConvert) {
  // MPEG-4 Part 2 stores any 8-bit matrix; this one says 200 (no such matrix): the usual
  // guess for untagged video applies.
  const auto path = kelvara::testing::sourceDir() / "fuzz/corpus/frame-sampler/repro-mpeg4-colour-matrix-200.m4v";
  FrameSampler sampler(path);
  const auto frame = sampler.frameAt(MediaTime::zero());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(frame->height, 48);
}

TEST(FrameSampler, StopTokenCancelsSampling) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  std::stop_source stop;
  FrameSampler sampler(path, {}, stop.get_token());
  ASSERT_TRUE(sampler.frameAt(MediaTime(0, 1)));
  stop.request_stop();
  EXPECT_THROW(sampler.frameAt(MediaTime(1, 1)), kelvara::CancellationError);
}

TEST(FrameSampler, IndependentSamplersRunInParallel) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      FrameSampler sampler(path, FrameSampler::Options{.decoderThreads = 1});
      for (int n = i * 60; n < i * 60 + 60; n += 3)
        if (auto f = sampler.frameAt(MediaTime(n, 30), kTolerance); !f || decodeFrameCounter(*f) != n) ++mismatches[i];
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Frames taken decoded and converted later on other threads, after the sampler is gone, are
// the very pictures frameAt gives.
TEST(FrameSampler, DecodedFramesConvertElsewhereToTheSamePictures) {
  struct Case {
    const char* name;
    FrameSampler::Options options;
  };
  FrameSampler::Options scaled;
  scaled.maxWidth = 540;
  for (const auto& [name, options] : {Case{"frame-counter.mp4", {}}, Case{"rotated-phone.mp4", scaled}}) {
    KELVARA_REQUIRE_FIXTURE(path, name);
    std::vector<VideoFrame> expected;
    std::vector<FrameSampler::DecodedFrame> decoded;
    {
      FrameSampler direct(path, options);
      FrameSampler deferred(path, options);
      for (int k = 0; k < 18; ++k) {  // 0 .. 1.7 s: both files are at least 2 s long
        const MediaTime t(60 * k, 600);
        auto frame = direct.frameAt(t, kTolerance);
        auto later = deferred.decodedFrameAt(t, kTolerance);
        ASSERT_TRUE(frame && later) << name << " t=" << t.seconds();
        EXPECT_EQ(later->presentationTime(), frame->presentationTime) << name;
        expected.push_back(std::move(*frame));
        decoded.push_back(std::move(*later));
      }
      EXPECT_FALSE(deferred.decodedFrameAt(MediaTime(3600, 1), kTolerance)) << name;
    }
    std::vector<VideoFrame> converted(decoded.size());
    std::vector<std::thread> threads;
    for (std::size_t first = 0; first < 3; ++first) {
      threads.emplace_back([&, first] {
        for (std::size_t i = first; i < decoded.size(); i += 3) converted[i] = decoded[i].convert();
      });
    }
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(converted[i].width, expected[i].width) << name << " #" << i;
      EXPECT_EQ(converted[i].height, expected[i].height) << name << " #" << i;
      EXPECT_EQ(converted[i].presentationTime, expected[i].presentationTime) << name << " #" << i;
      EXPECT_TRUE(converted[i].pixels == expected[i].pixels) << name << " #" << i;
    }
  }
}
