/*
 * Checks face detection by the sample times it computes, the samples it returns and the exact
 * lines it logs. Some tests run the built-in detector on real video; others pass a lambda in its
 * place to record which frames arrive, to fail on a chosen frame or to hold a request while the
 * caller is cancelled. Across them two outcomes are kept apart: a frame that cannot be produced
 * costs one sample and logs an error, whereas a failing request ends the whole detection. Runs
 * with several workers are compared with a run on one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Log/Log.h"
#include "Platform/Vision/VisionImage.h"
#include "VideoEngine/FaceDetectionActor.h"
#include "VideoEngine/FaceDetectionError.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara;
using platform::LogCapture;
using platform::LogLevel;
using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

// At 600 ticks per second a frame of 30 fps video is exactly 20 ticks and a tenth of a second
// exactly 60, so expected times need no rounding.
MediaTime at600(std::int64_t ticks) { return MediaTime(ticks, 600); }
// The second argument is a length, not an end: window600(5880, 300) covers 9.8 s up to 10.3 s.
MediaTimeRange window600(std::int64_t startTicks, std::int64_t durationTicks) {
  return {at600(startTicks), at600(durationTicks)};
}
const MediaTime kTenth = at600(60);

// The entries of the VideoEngine category, as (level, text).
std::vector<std::pair<LogLevel, std::string>> videoEngineLines(const LogCapture& capture) {
  // Other categories are dropped because tests compare the whole list, and a line from another
  // component would break the match.
  std::vector<std::pair<LogLevel, std::string>> lines;
  for (const auto& e : capture.entries()) {
    if (e.subsystem == "com.kelvaraworks" && e.category == "VideoEngine") lines.emplace_back(e.level, e.message);
  }
  return lines;
}

// frame-counter.mp4 shows its frame number in binary: ten 32-pixel columns, white for a set bit.
int frameNumber(const platform::VideoFrame& frame) {
  int n = 0;
  for (int bit = 0; bit < 10; ++bit) {
    // Reads one pixel at the centre of each column, x = 16, 48 and so on to 304, with the lowest
    // bit on the left. White in columns 0, 2, 3 and 5 gives 1 + 4 + 8 + 32 = 45.
    if (frame.pixel(bit * 32 + 16, frame.height / 2)[1] > 128) n |= 1 << bit;
  }
  return n;
}

double centreX(const NormalizedRect& r) { return r.x + r.width / 2; }
double centreY(const NormalizedRect& r) { return r.y + r.height / 2; }

}  // namespace

// --- Sample times ------------------------------------------------------------------------------

TEST(FaceDetectionSampleTimes, ExactRationalStepsBeforeTheEnd) {
  struct Case {
    const char* name;
    MediaTimeRange range;
    MediaTime interval;
    std::vector<MediaTime> expected;
  };
  std::vector<MediaTime> tenths;
  for (int i = 0; i < 10; ++i) tenths.push_back(at600(60 * i));
  // The end of a window is excluded. In the mixed timescale case the window ends at 1/30 + 1 =
  // 31/30, and the step after 21/30 lands exactly there, so three times remain. With an interval
  // of 180 ticks the step after 540 is 720, beyond 600.
  const std::vector<Case> cases = {
      {"one second in tenths: 1.0 s itself is not sampled", window600(0, 600), kTenth, tenths},
      {"an empty window", window600(600, 0), kTenth, {}},
      {"a window shorter than the interval gives its start", window600(0, 30), kTenth, {at600(0)}},
      {"an interval that does not divide the window", window600(0, 600), at600(180),
       {at600(0), at600(180), at600(360), at600(540)}},
      {"timescales mixed: thirds of a second from 1/30 s", {MediaTime(1, 30), MediaTime(1, 1)}, MediaTime(1, 3),
       {MediaTime(1, 30), MediaTime(11, 30), MediaTime(21, 30)}},
      {"a zero interval", window600(0, 600), at600(0), {}},
      {"a negative interval", window600(0, 600), at600(-60), {}},
      {"an invalid interval", window600(0, 600), MediaTime::invalid(), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FaceDetectionActor::sampleTimes(c.range, c.interval), c.expected) << c.name;
  }
  // A 30 s clip from 12 s: 300 times, the last 0.1 s before 42 s, every one exact.
  const auto clip = FaceDetectionActor::sampleTimes(window600(7200, 18000), kTenth);
  // 18000 ticks divided by 60 give 300 times, and the last is 7200 + 299 * 60 = 25140, or 41.9 s.
  ASSERT_EQ(clip.size(), 300u);
  EXPECT_EQ(clip.front(), at600(7200));
  EXPECT_EQ(clip.back(), at600(25140));
  for (std::size_t i = 0; i < clip.size(); ++i) EXPECT_EQ(clip[i], at600(7200 + 60 * static_cast<std::int64_t>(i)));
}

TEST(FaceDetectionActor, AnEmptyWindowReturnsAtOnceWithoutLogging) {
  LogCapture capture;
  const FaceDetectionActor actor;
  // The file does not exist, so any attempt to read frames would log errors. An empty capture
  // shows that the call returns before even its opening line, for an empty window and for a zero
  // interval alike.
  EXPECT_TRUE(actor.detectFaces("/nonexistent/video.mp4", window600(600, 0), kTenth).empty());
  EXPECT_TRUE(actor.detectFaces("/nonexistent/video.mp4", window600(0, 600), at600(0)).empty());
  EXPECT_TRUE(videoEngineLines(capture).empty());
}

// --- Real video --------------------------------------------------------------------------------

TEST(FaceDetectionActor, TheFaceFollowsThePanOfTheTalkingHead) {
  KELVARA_REQUIRE_FIXTURE(path, "talking-head.mp4");
  LogCapture capture;
  // Every 2 s over the 16 s pan: the photograph moves right by 48.75 px/s from x = 120, the
  // face centre sits 396 px into the 900 px photograph.
  const auto samples = FaceDetectionActor().detectFaces(path, window600(0, 9600), at600(1200));
  ASSERT_EQ(samples.size(), 8u);
  double previous = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = 2.0 * static_cast<double>(i);
    EXPECT_EQ(samples[i].time, t);
    ASSERT_EQ(samples[i].faces.size(), 1u) << "t=" << t;
    const NormalizedRect& face = samples[i].faces[0];
    // At t = 4 the expected centre is (120 + 195 + 396) / 1920, about 0.370.
    EXPECT_NEAR(centreX(face), (120 + 48.75 * t + 396) / 1920, 0.03) << "t=" << t;
    // One step moves the face 97.5 px, about 0.051 of the width. Two neighbours could each be off
    // by 0.03 and still change places, so the order is checked separately.
    EXPECT_GT(centreX(face), previous) << "t=" << t;
    previous = centreX(face);
    // The face is in the upper part of the frame: with y measured upward, its centre is high.
    EXPECT_NEAR(centreY(face), 0.73, 0.05) << "t=" << t;
    EXPECT_NEAR(face.height, 0.16, 0.04) << "t=" << t;
  }
  const auto lines = videoEngineLines(capture);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::pair(LogLevel::info, std::string("Face detection: 8 frames to sample")));
  EXPECT_EQ(lines[1], std::pair(LogLevel::info, std::string("Face detection complete: 8 frames, 8 total face detections")));
}

TEST(FaceDetectionActor, TwoFacesGiveTwoBoxesLeftToRightAndBothAreCounted) {
  KELVARA_REQUIRE_FIXTURE(path, "vision-two-faces.mp4");
  LogCapture capture;
  const auto samples = FaceDetectionActor().detectFaces(path, window600(0, 600), at600(150));
  ASSERT_EQ(samples.size(), 4u);
  for (const auto& s : samples) {
    // Must stop the test on a wrong count, because the next lines index both boxes.
    ASSERT_EQ(s.faces.size(), 2u) << s.time;
    EXPECT_LT(centreX(s.faces[0]), 0.5);
    EXPECT_GT(centreX(s.faces[1]), 0.5);
  }
  // The total counts boxes, not frames: four samples with two faces each give 8.
  EXPECT_TRUE(capture.contains("Face detection complete: 4 frames, 8 total face detections"));
}

TEST(FaceDetectionActor, APortraitVideoGivesBoxesOfTheUprightFrame) {
  KELVARA_REQUIRE_FIXTURE(path, "vision-portrait-rotated.mp4");
  // Stored as 1920x1080 turned a quarter; upright, the face is in the upper half of a portrait
  // frame, about 45 % across.
  const auto samples = FaceDetectionActor().detectFaces(path, window600(0, 600), at600(300));
  ASSERT_EQ(samples.size(), 2u);
  for (const auto& s : samples) {
    ASSERT_EQ(s.faces.size(), 1u) << s.time;
    EXPECT_NEAR(centreX(s.faces[0]), 0.45, 0.05);
    // With y measured upward, 0.79 is high in the frame. For the ratio checked next, take a face
    // 270 px square: it is 270 / 1080 = 0.25 wide and 270 / 1920 = 0.141 tall, which is 1.78.
    // Boxes relative to the stored landscape frame would give the inverse, about 0.56.
    EXPECT_NEAR(centreY(s.faces[0]), 0.79, 0.05);
    // A square face is narrower than it is tall in the units of a portrait frame.
    EXPECT_NEAR(s.faces[0].width / s.faces[0].height, 1920.0 / 1080.0, 0.1);
  }
}

TEST(FaceDetectionActor, AFrameWithoutFacesStillCountsAsASample) {
  KELVARA_REQUIRE_FIXTURE(path, "slide.mp4");
  LogCapture capture;
  const auto samples = FaceDetectionActor().detectFaces(path, window600(0, 600), at600(300));
  ASSERT_EQ(samples.size(), 2u);
  // A frame that was examined and showed nobody keeps its time with an empty list, unlike a frame
  // that could not be produced, which has no entry at all.
  EXPECT_EQ(samples[0], (FaceTrackSample{0.0, {}}));
  EXPECT_EQ(samples[1], (FaceTrackSample{0.5, {}}));
  EXPECT_TRUE(capture.contains("Face detection complete: 2 frames, 0 total face detections"));
}

// The frame analysed at each time is the one displayed then (not a nearby keyframe), frames come
// in time order, and the sample keeps the requested time.
TEST(FaceDetectionActor, FramesAreTheExactFramesInTimeOrder) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  std::vector<int> frames;
  std::vector<MediaTime> presented;
  // The lambda appends without a lock and the order of its entries is checked below, so this test
  // depends on requests running one after another.
  const FaceDetectionActor actor([&](const platform::VideoFrame& frame) {
    frames.push_back(frameNumber(frame));
    presented.push_back(frame.presentationTime);
    return std::vector<platform::vision::NormalizedBox>{};
  });
  // 1.5 s to 4.5 s crosses the keyframes at 2 s and 4 s; 30 fps, so time k/10 s is frame 3k.
  const auto samples = actor.detectFaces(path, window600(900, 1800), kTenth);
  ASSERT_EQ(samples.size(), 30u);
  ASSERT_EQ(frames.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    // The window starts at 900 / 600 = 1.5 s, which is frame 45, and the next sample at 1.6 s is
    // frame 48. Falling back to the keyframe at 2 s would give 60 instead.
    EXPECT_EQ(frames[i], 45 + 3 * i);
    // Divides the requested ticks just as the expected value is defined, so the comparison can be
    // exact. The frame's own presentation time must not replace it.
    EXPECT_EQ(samples[i].time, (900 + 60 * i) / 600.0);
    if (i > 0) {
      EXPECT_LT(presented[i - 1], presented[i]);
    }
  }
}

TEST(FaceDetectionActor, ParallelDetectionsEachReadTheirOwnFrames) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  // The lambda keeps a pointer to its Recorder, so an instance must stay where it was built and
  // outlive the detection. Each has its own list, which keeps the two tasks from writing to the
  // same vector.
  struct Recorder {
    std::vector<int> frames;
    FaceDetectionActor actor{[this](const platform::VideoFrame& f) {
      frames.push_back(frameNumber(f));
      return std::vector<platform::vision::NormalizedBox>{};
    }};
  };
  Recorder early, late;
  auto a = platform::spawn([&] { return early.actor.detectFaces(path, window600(0, 1800), kTenth).size(); });
  // Starts at 5 s, hence frame 150, while the other task reads from frame 0. A reading position
  // shared between them would mix the two sequences.
  auto b = platform::spawn([&] { return late.actor.detectFaces(path, window600(3000, 1800), kTenth).size(); });
  // Both results are collected before the lists are read, because the tasks write to them until
  // they end.
  EXPECT_EQ(a.value(), 30u);
  EXPECT_EQ(b.value(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(early.frames[i], 3 * i);
    EXPECT_EQ(late.frames[i], 150 + 3 * i);
  }

  // The real detector shared by parallel calls on one actor agrees with a call on its own.
  KELVARA_REQUIRE_FIXTURE(talking, "talking-head.mp4");
  const FaceDetectionActor actor;
  // Serves as the reference for the two parallel calls. Equality covers the times and the boxes of
  // all 6 samples.
  const auto alone = actor.detectFaces(talking, window600(0, 1800), at600(300));
  auto first = platform::spawn([&] { return actor.detectFaces(talking, window600(0, 1800), at600(300)); });
  auto second = platform::spawn([&] { return actor.detectFaces(talking, window600(0, 1800), at600(300)); });
  EXPECT_EQ(first.value(), alone);
  EXPECT_EQ(second.value(), alone);
}

// --- Failures ----------------------------------------------------------------------------------

TEST(FaceDetectionActor, TimesPastTheEndAreSkippedAndLogged) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");  // 10 s
  LogCapture capture;
  // 9.8 s … 10.2 s: the last frame is shown until 10.0 s (plus the 1/600 s tolerance).
  const auto samples = FaceDetectionActor().detectFaces(path, window600(5880, 300), kTenth);
  // Five times are asked for, 9.8 to 10.2 s. The one at exactly 10.0 s still gets the last frame,
  // and the two after it are dropped without ending the detection.
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].time, 9.8);
  EXPECT_EQ(samples[1].time, 9.9);
  EXPECT_EQ(samples[2].time, 10.0);
  const auto lines = videoEngineLines(capture);
  const std::vector<std::pair<LogLevel, std::string>> expected = {
      {LogLevel::info, "Face detection: 5 frames to sample"},
      {LogLevel::error, "Frame generation failed at 10.10s"},
      {LogLevel::error, "Frame generation failed at 10.20s"},
      {LogLevel::info, "Face detection complete: 3 frames, 0 total face detections"},
  };
  // Comparing the whole list also fixes the order: errors in time order between the opening and
  // closing lines, with the closing line counting only the 3 frames obtained.
  EXPECT_EQ(lines, expected);
}

TEST(FaceDetectionActor, AnUnreadableFileGivesNoSamplesAndOneErrorPerTime) {
  const auto missing = kelvara::testing::makeTempDir() / "missing.mp4";
  std::vector<std::filesystem::path> files = {missing};
  for (const char* name : {"garbage.mp4", "empty.mp4", "audio-only.m4a"}) {
    const auto p = kelvara::testing::fixturesDir() / name;
    // Fixtures that are absent are left out rather than ending the test, since the missing file
    // alone already gives it a case.
    if (std::filesystem::exists(p)) files.push_back(p);
  }
  for (const auto& file : files) {
    LogCapture capture;
    // 900 ticks in steps of 300 give the three times 0, 0.5 and 1.0 s, so each needs an error of
    // its own even though the cause is the same file.
    EXPECT_TRUE(FaceDetectionActor().detectFaces(file, window600(0, 900), at600(300)).empty()) << file;
    const std::vector<std::pair<LogLevel, std::string>> expected = {
        {LogLevel::info, "Face detection: 3 frames to sample"},
        {LogLevel::error, "Frame generation failed at 0.00s"},
        {LogLevel::error, "Frame generation failed at 0.50s"},
        {LogLevel::error, "Frame generation failed at 1.00s"},
        {LogLevel::info, "Face detection complete: 0 frames, 0 total face detections"},
    };
    EXPECT_EQ(videoEngineLines(capture), expected) << file;
  }
}

TEST(FaceDetectionActor, AFailingRequestFailsTheDetection) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  {
    LogCapture capture;
    int calls = 0;
    const FaceDetectionActor actor([&](const platform::VideoFrame&) {
      // Fails on the third of ten planned frames, late enough to show that the two samples already
      // made do not turn the failure into a partial result.
      if (++calls == 3) throw platform::vision::VisionError("detector out of memory");
      return std::vector<platform::vision::NormalizedBox>{};
    });
    try {
      actor.detectFaces(path, window600(0, 600), kTenth);
      FAIL() << "expected FaceDetectionError";
    } catch (const FaceDetectionError& e) {
      EXPECT_EQ(e.kind(), FaceDetectionError::Kind::requestFailed);
      EXPECT_EQ(e.description(), "detector out of memory");
    }
    // No request may follow the one that failed.
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(capture.contains("Face detection complete"));
  }
  // The real detector without its model files.
  auto options = platform::vision::FaceDetectorOptions::videoSampling();
  // Points the built-in detector at a folder made for this test, so its cascade file cannot be
  // found. The description must then name that file.
  options.modelDirectory = kelvara::testing::makeTempDir("no-models");
  try {
    FaceDetectionActor(options).detectFaces(path, window600(0, 600), kTenth);
    FAIL() << "expected FaceDetectionError";
  } catch (const FaceDetectionError& e) {
    EXPECT_EQ(e.kind(), FaceDetectionError::Kind::requestFailed);
    EXPECT_NE(e.description().find("haarcascade_frontalface"), std::string::npos) << e.description();
  }
}

TEST(FaceDetectionActor, CancellationStopsBeforeTheNextFrame) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  LogCapture capture;
  // The two promises fix the order of events: the second request reports that it is running, then
  // waits until the cancel has been issued. Without that wait the detection could reach a third
  // frame first, and the count of 2 would depend on timing.
  std::promise<void> secondFrame;
  std::promise<void> cancelled;
  auto cancelledSeen = cancelled.get_future().share();
  std::atomic<int> calls{0};
  const FaceDetectionActor actor([&](const platform::VideoFrame&) {
    if (++calls == 2) {
      secondFrame.set_value();
      cancelledSeen.wait();
    }
    return std::vector<platform::vision::NormalizedBox>{};
  });
  auto task = platform::spawn([&] { return actor.detectFaces(path, window600(0, 3000), kTenth); });
  secondFrame.get_future().wait();
  task.cancel();
  // Has to come after cancel() and before value(). Released earlier, the request could return
  // before the cancel; never released, it would keep the task from ending.
  cancelled.set_value();
  EXPECT_THROW(task.value(), CancellationError);
  // 3000 ticks in steps of 60 plan 50 frames, so stopping at 2 shows that the cancel is noticed
  // between frames.
  EXPECT_EQ(calls.load(), 2);
  EXPECT_FALSE(capture.contains("Face detection complete"));
}

// --- Parallel requests -------------------------------------------------------------------------

// Requests on several workers give exactly the samples, log lines and failures of one at a time.
TEST(FaceDetectionActorWorkers, ParallelRequestsMatchOneAtATime) {
  KELVARA_REQUIRE_FIXTURE(talking, "talking-head.mp4");
  KELVARA_REQUIRE_FIXTURE(counter, "frame-counter.mp4");
  struct Run {
    std::vector<FaceTrackSample> samples;
    std::vector<std::pair<LogLevel, std::string>> lines;
    std::string failure;
  };
  // Collects everything a caller can observe in one run. When the detection throws, the assignment
  // to samples never happens, so they stay empty and only the failure text and the log lines are
  // left to compare.
  auto run = [](const FaceDetectionActor& actor, const std::filesystem::path& path, MediaTimeRange window) {
    LogCapture capture;
    Run r;
    try {
      r.samples = actor.detectFaces(path, window, kTenth);
    } catch (const FaceDetectionError& e) {
      r.failure = e.description();
    }
    r.lines = videoEngineLines(capture);
    return r;
  };
  // Boxes per frame number, so a request answers the same whichever thread runs it; frame 42
  // (1.4 s) fails the request, times from 10.1 s give no frame.
  const FaceDetectionActor::FaceRequest byFrame = [](const platform::VideoFrame& f) {
    // The answer depends on the frame alone and on no shared counter, so it cannot change with the
    // number of workers or the order in which they finish.
    const int n = frameNumber(f);
    if (n == 42) throw platform::vision::VisionError("frame 42 refused");
    return std::vector<platform::vision::NormalizedBox>(static_cast<std::size_t>(n % 3), {n / 300.0, 0.1, 0.2, 0.3});
  };
  struct Case {
    const char* name;
    // Builds a fresh actor for a given worker count, so that compared runs differ in that number
    // only.
    std::function<FaceDetectionActor(int)> actor;
    std::filesystem::path path;
    MediaTimeRange window;
  };
  const std::vector<Case> cases = {
      {"the real detector", [](int w) { return FaceDetectionActor(platform::vision::FaceDetectorOptions::videoSampling(), w); },
       talking, window600(0, 1800)},
      {"faces per frame and times past the end", [&](int w) { return FaceDetectionActor(byFrame, w); }, counter,
       window600(5580, 600)},
      {"a request failing after frames were handed out", [&](int w) { return FaceDetectionActor(byFrame, w); }, counter,
       window600(0, 1800)},
  };
  for (const auto& c : cases) {
    // The run on one worker is the reference, so the expected values need not be written out for
    // each case.
    const Run alone = run(c.actor(1), c.path, c.window);
    for (int workers : {2, 5}) {
      const Run parallel = run(c.actor(workers), c.path, c.window);
      EXPECT_EQ(parallel.samples, alone.samples) << c.name << ", " << workers << " workers";
      // The order of the lines counts too, so errors for missing frames must come out in time
      // order whichever worker finishes first.
      EXPECT_EQ(parallel.lines, alone.lines) << c.name << ", " << workers << " workers";
      // With several workers, later frames may already be in progress when frame 42 fails. The
      // caller must still see that failure and nothing else.
      EXPECT_EQ(parallel.failure, alone.failure) << c.name << ", " << workers << " workers";
    }
  }
  // The cases show what they claim: faces found, frames missing, a failure with no samples.
  const Run detected = run(cases[0].actor(1), talking, cases[0].window);
  // From here the reference runs are checked themselves, because two runs that both produced
  // nothing would also have matched.
  ASSERT_EQ(detected.samples.size(), 30u);
  EXPECT_EQ(detected.samples[29].faces.size(), 1u);
  const Run pastEnd = run(cases[1].actor(1), counter, cases[1].window);
  // The window asks for ten times, 9.3 to 10.2 s, and the last two lie past the end. That leaves 8
  // samples and four lines: opening, two errors, closing.
  EXPECT_EQ(pastEnd.samples.size(), 8u);
  ASSERT_EQ(pastEnd.lines.size(), 4u);
  EXPECT_EQ(pastEnd.lines[1], std::pair(LogLevel::error, std::string("Frame generation failed at 10.10s")));
  const Run failed = run(cases[2].actor(1), counter, cases[2].window);
  EXPECT_EQ(failed.failure, "frame 42 refused");
  EXPECT_TRUE(failed.samples.empty());
  // Only the opening line is logged, since a failed detection writes no closing line.
  EXPECT_EQ(failed.lines.size(), 1u);
  // A worker count of zero is raised to one.
  EXPECT_EQ(FaceDetectionActor(byFrame, 0).requestWorkers(), 1);
  EXPECT_GE(FaceDetectionActor::defaultRequestWorkers(), 1);
}

TEST(FaceDetectionActorWorkers, CancellationEndsAParallelDetection) {
  KELVARA_REQUIRE_FIXTURE(path, "frame-counter.mp4");
  LogCapture capture;
  std::promise<void> started;
  std::once_flag once;
  std::promise<void> cancelled;
  auto cancelledSeen = cancelled.get_future().share();
  std::atomic<int> calls{0};
  const FaceDetectionActor actor(
      [&](const platform::VideoFrame&) {
        ++calls;
        // Any of the three workers may be first, and setting a promise twice throws, so only one
        // call may signal the start.
        std::call_once(once, [&] { started.set_value(); });
        cancelledSeen.wait();  // every request blocks until the caller has been cancelled
        return std::vector<platform::vision::NormalizedBox>{};
      },
      3);
  auto task = platform::spawn([&] { return actor.detectFaces(path, window600(0, 6000), kTenth); });
  started.get_future().wait();
  task.cancel();
  // Lets all waiting requests go at once, which is why they wait on a shared future. It must
  // precede value(), because the blocked requests cannot finish otherwise.
  cancelled.set_value();
  EXPECT_THROW(task.value(), CancellationError);
  // At most the frames in flight (2 × workers) were handed to requests out of 100.
  EXPECT_LE(calls.load(), 6);
  EXPECT_FALSE(capture.contains("Face detection complete"));
}
