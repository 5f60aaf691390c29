// Thumbnails, vertical stills and the frame selection on real media; the selection's choice
// rule with a scripted frame-quality analysis, its framing checks with the built-in one.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Graphics/ImageFiles.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/RenderEngineService.h"
#include "RenderEngine/Thumbnails/ThumbnailError.h"
#include "RenderEngine/Thumbnails/ThumbnailFrameSelector.h"
#include "RenderEngine/Thumbnails/ThumbnailGenerator.h"
#include "RenderEngine/tests/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::MediaTime;
using platform::VideoFrame;
using Size = platform::graphics::Size;

// The 12 s length leaves room for the clips 2–7 s and 2–8 s, while a clip at 40–45 s lies past the
// end and gives the grab failure tested below. The expected counter values are source seconds
// times 30, so second 4 reads 120.
std::filesystem::path counterSource() {
  render_test::SourceSpec spec;
  spec.seconds = 12;
  return render_test::source("counter12", spec);
}

// Repacks the decoded canvas as a VideoFrame so that the colour and counter helpers can read a
// written file like a video frame. Four bytes per pixel and no padding: a 540 wide still gets rows
// of 2160 bytes.
VideoFrame readJpeg(const std::filesystem::path& path) {
  const auto canvas = platform::graphics::readJpeg(path);
  VideoFrame f;
  f.width = canvas.width();
  f.height = canvas.height();
  f.bytesPerRow = canvas.width() * 4;
  f.pixels.resize(static_cast<std::size_t>(f.bytesPerRow) * f.height);
  // Copied row by row because the canvas keeps its own row stride, which need not be width times
  // 4. One block copy would shear the picture wherever the two strides differ.
  for (int row = 0; row < f.height; ++row)
    std::copy_n(canvas.data() + static_cast<std::size_t>(row) * canvas.bytesPerRow(), f.bytesPerRow,
                f.pixels.data() + static_cast<std::size_t>(row) * f.bytesPerRow);
  return f;
}

TEST(Thumbnail, AFrameScaledDownToFitUpright) {
  KELVARA_REQUIRE_FIXTURE(landscape, "talking-head.mp4");
  KELVARA_REQUIRE_FIXTURE(phone, "rotated-phone.mp4");
  struct Case {
    std::filesystem::path video;
    Size maxSize;
    int width, height;
  } cases[] = {{landscape, {480, 270}, 480, 270},
               {landscape, {540, 960}, 540, 304},
               {landscape, {4000, 4000}, 1920, 1080},  // never enlarged
               {phone, {540, 960}, 540, 960}};         // upright
  // The smaller of the two ratios decides the scale. For 540x960 on the 1920x1080 picture that is
  // 540 / 1920 = 0.28125, and 1080 times that is 303.75, which rounds to the expected 304.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video.filename().string() + " " + std::to_string(c.maxSize.width));
    platform::LogCapture logs;
    const auto dir = kelvara::testing::makeTempDir("thumb");
    const auto out = dir / "thumb.jpg";
    ThumbnailGenerator().generateThumbnail(c.video, MediaTime(600, 600), out, c.maxSize);
    const VideoFrame image = readJpeg(out);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_TRUE(logs.contains("ThumbnailGenerator: generated " + std::to_string(c.width) + "x" + std::to_string(c.height)));
    // The folder must hold the finished picture and nothing else, so a temporary file left behind
    // by the write fails here.
    EXPECT_EQ(render_test::folderEntries(dir), std::vector<std::string>{"thumb.jpg"});
  }
  // The phone's red mark is at the top-right once upright.
  const auto out = kelvara::testing::makeTempDir("thumb") / "phone.jpg";
  ThumbnailGenerator().generateThumbnail(phone, MediaTime(0, 600), out, {540, 960});
  // Samples near x 500 of 540 and y 20 of 960. Size alone would not show a picture turned the
  // wrong way round, but the mark's place does.
  const auto mark = render_test::meanColor(readJpeg(out), 500, 20, 20, 20);
  EXPECT_GT(mark.r, 200);
  EXPECT_LT(mark.g, 60);
}

// Follows one output path through successive renders: untracked, tracked, with a broken track, and
// at full size. The counter burnt into the source tells which frame was taken, and reading it
// through a centred window tells how it was cropped.
TEST(Thumbnail, VerticalStillsAreFramedLikeTheClip) {
  const auto dir = kelvara::testing::makeTempDir("still");
  const auto out = dir / "vstill.jpg";
  platform::LogCapture logs;
  // No offset: 0.4 × the span into the clip 2–7 s, i.e. source 4 s (frame 120), centred crop.
  ThumbnailGenerator().generateVerticalStill(counterSource(), std::nullopt, std::nullopt, out, 2, 7, {540, 960});
  VideoFrame still = readJpeg(out);
  EXPECT_EQ(still.width, 540);
  EXPECT_EQ(still.height, 960);
  // The counter is looked up where a centred 9:16 crop puts it, so a match confirms the time and
  // the framing together.
  EXPECT_EQ(render_test::readCounter(still, render_test::centredWindow(640, 360), 640, 360), 120);
  EXPECT_TRUE(logs.contains("ThumbnailGenerator: vertical still 540x960 (tracked=0)"));
  // Without a track path nothing about a track may be logged, not even a failure to read one.
  EXPECT_FALSE(logs.contains("crop track"));

  // With a track: the keyframe of the offset (counted from the clip's start) frames it; an
  // existing still is replaced and a stale temporary file removed.
  const auto track = dir / "crop_track.json";
  // Two keyframes 30 frames apart, centre first and then the far left, make it visible which one
  // was applied. A window centred on 0.0 would reach past the picture and has to be pushed back
  // inside.
  platform::files::writeFileAtomically(track, R"({"version":3,"sourceWidth":640,"sourceHeight":360,"sourceFPS":30,
      "smoothingWindow":1,"keyframes":[{"frame":0,"centerX":0.5,"confidence":1,"type":"face"},
      {"frame":30,"centerX":0.0,"confidence":1,"type":"face"}],"fallbackRanges":[]})");
  // Planted under the output's name plus ".tmp"; the folder listing further down shows that it is
  // gone after the renders.
  platform::files::writeFileAtomically(dir / "vstill.jpg.tmp", "stale");
  ThumbnailGenerator().generateVerticalStill(counterSource(), track, 0.5, out, 2, 7, {540, 960});
  // Offset 0.5 is source second 2.5, hence counter 75, but track frame 15, which still lies before
  // the keyframe at 30 and is centred. Looking the track up by source frame 75 would already give
  // the left-hand crop.
  EXPECT_EQ(render_test::readCounter(readJpeg(out), render_test::centredWindow(640, 360), 640, 360), 75);
  ThumbnailGenerator().generateVerticalStill(counterSource(), track, 1.5, out, 2, 7, {540, 960});
  still = readJpeg(out);
  EXPECT_EQ(render_test::folderEntries(dir), (std::vector<std::string>{"crop_track.json", "vstill.jpg"}));
  // From 1 s on the window is pushed against the left edge: no counter, only the backdrop.
  for (const int x : {100, 270, 440}) {
    // Three points across the width must all show the backdrop, about 200 red and 60 green. The
    // tolerance of 12 absorbs the small colour shifts of lossy video and JPEG coding.
    const auto c = render_test::meanColor(still, x, 300, 10, 10);
    EXPECT_NEAR(c.r, 200, 12) << x;
    EXPECT_NEAR(c.g, 60, 12) << x;
  }
  EXPECT_TRUE(logs.contains("ThumbnailGenerator: vertical still 540x960 (tracked=1)"));

  // An unreadable track: one error line, the centred crop, still "tracked".
  logs.clear();
  platform::files::writeFileAtomically(track, "{");
  ThumbnailGenerator().generateVerticalStill(counterSource(), track, 1.5, out, 2, 7, {540, 960});
  // The same 1.5 s offset as before now shows the counter again: (2 + 1.5) × 30 = 105. The broken
  // track costs the framing but not the still or its time.
  EXPECT_EQ(render_test::readCounter(readJpeg(out), render_test::centredWindow(640, 360), 640, 360), 105);
  EXPECT_TRUE(logs.contains("ThumbnailGenerator: crop track unreadable, centered crop \u2014 "));
  // The log was cleared before this render, because the earlier tracked render had already logged
  // the same text.
  EXPECT_TRUE(logs.contains("(tracked=1)"));

  // The full-size crop, and a clip whose end is not after its start (taken at its start).
  ThumbnailGenerator().generateVerticalStill(counterSource(), std::nullopt, std::nullopt, out, 3, 3, {1080, 1920});
  // A span of zero makes the default offset 0.4 × 0 = 0, so the frame is that of source second 3,
  // counter 90.
  still = readJpeg(out);
  EXPECT_EQ(still.width, 1080);
  EXPECT_EQ(render_test::readCounter(still, render_test::centredWindow(640, 360), 640, 360), 90);
}

// Every failure shares one folder, so the final listing covers all of them at once. Grab errors
// arrive as MediaError from the platform layer, render and write errors as ThumbnailError with a
// kind.
TEST(Thumbnail, StillFailures) {
  const auto dir = kelvara::testing::makeTempDir("still");
  // A frame that cannot be grabbed: its error, nothing written.
  EXPECT_THROW(ThumbnailGenerator().generateVerticalStill(counterSource(), std::nullopt, 0, dir / "a.jpg", 40, 45, {540, 960}),
               platform::MediaError);
  EXPECT_THROW(ThumbnailGenerator().generateThumbnail(kelvara::testing::scratchRoot() / "missing.mp4", MediaTime(0, 600),
                                                      dir / "b.jpg", {540, 960}),
               platform::MediaError);
  // An empty crop cannot be rendered.
  try {
    // The frame at second 0 can be grabbed, so the failure comes from the 0x0 target and not from
    // the source. A try block is used instead of EXPECT_THROW because the kind has to be checked
    // as well.
    ThumbnailGenerator().generateVerticalStill(counterSource(), std::nullopt, 0, dir / "c.jpg", 0, 1, {0, 0});
    ADD_FAILURE() << "written";
  } catch (const ThumbnailError& e) {
    EXPECT_EQ(e.kind(), ThumbnailError::Kind::writeFailed);
  }
  // No file can be created in a folder that does not exist.
  try {
    ThumbnailGenerator().writeJPEG(platform::graphics::Canvas(8, 8), dir / "missing" / "d.jpg");
    ADD_FAILURE() << "written";
  } catch (const ThumbnailError& e) {
    EXPECT_EQ(e.kind(), ThumbnailError::Kind::destinationCreationFailed);
  }
  // Also shows that the "missing" folder was not created on the way to the last failure.
  EXPECT_TRUE(render_test::folderEntries(dir).empty());
}

// A frame-quality analysis that answers from a script, one entry per analysed frame: the number
// of faces, their capture quality, the aesthetics score and the utility flag; or a failure.
struct Scripted {
  int faces = 1;
  // Given to each of the frame's faces alike.
  float quality = 0.5f;
  float aesthetic = 0;
  bool utility = false;
  // Makes the face request throw, so the other values of such an entry are never used.
  bool fails = false;
};

// The face request picks the script entry and stores it in a shared slot, which the other two
// requests read. It therefore has to run first for each frame, and frames have to be analysed one
// after another, since the slot itself has no lock. The counter belongs to the caller, who can
// read or reset it.
FrameQualityAnalyzer scriptedAnalyzer(std::vector<Scripted> script, std::shared_ptr<std::atomic<int>> calls) {
  auto current = std::make_shared<Scripted>();
  FrameQualityAnalyzer::Requests r;
  // The count goes up before the possible throw, so failed frames are counted too and the next
  // frame moves on to the next entry. The index wraps, so a script of one entry answers for every
  // frame.
  r.faceRectangles = [script, calls, current](const cv::Mat&) {
    const int i = (*calls)++;
    *current = script.at(static_cast<std::size_t>(i) % script.size());
    if (current->fails) throw std::runtime_error("vision request failed");
    // All faces share one box in the middle of the picture, so a count of three gives three
    // identical boxes.
    return std::vector<platform::vision::NormalizedBox>(static_cast<std::size_t>(current->faces),
                                                       platform::vision::NormalizedBox{0.4, 0.4, 0.2, 0.2});
  };
  r.faceCaptureQuality = [current](const cv::Mat&, std::span<const platform::vision::NormalizedBox> faces) {
    return std::vector<std::optional<float>>(faces.size(), current->quality);
  };
  r.aesthetics = [current](const cv::Mat&) {
    return platform::vision::AestheticsScores{current->aesthetic, current->utility};
  };
  return FrameQualityAnalyzer(r);
}

// The seven candidates sit at 0.1 + 0.8 × i / 6 of the span. In the 6 s clip, index 1 is at 1.4 s,
// index 2 at 2.2 s and index 3 at 3.0 s, which is how an expected offset names a script entry.
TEST(FrameSelection, TheChoiceRule) {
  const Scripted clean{1, 0.3f, -1, false};           // score 1.3
  const Scripted utility{1, 1.0f, 1, true};           // 1.5, unclean (on-screen text)
  const Scripted crowd{3, 0.9f, 1, false};            // 0.9 − 1 + 0.5 = 0.4 (multi-person)
  // The noted sums fit capture quality, plus 1 for one face or minus 1 for several, plus
  // (aesthetics + 1) / 4. Here that is 0.1 + 1 + 1.2 / 4 = 1.4, just below the 1.5 of the utility
  // frame.
  const Scripted blurred{1, 0.1f, 0.2f, false};       // 0.1 + 1 + 0.3 = 1.4 (low quality)
  const Scripted blurredTie{1, 0.1f, 0.2f, false};
  struct Case {
    const char* name;
    std::vector<Scripted> script;
    double offset;  ///< of the 6 s span
    std::optional<FramingIssue> issue;
  } cases[] = {
      {"a clean frame beats unclean ones with higher scores",
       {utility, utility, utility, clean, utility, utility, utility}, 3.0, std::nullopt},
      {"the best clean frame", {clean, Scripted{1, 0.9f, 0, false}, clean, clean, clean, clean, clean}, 6 * (0.1 + 0.8 / 6), std::nullopt},
      {"all unclean: the highest score and its issue", {crowd, crowd, utility, crowd, blurred, crowd, crowd}, 6 * (0.1 + 0.8 * 2 / 6),
       FramingIssue::onScreenText},
      {"ties go to the earliest", {crowd, blurred, crowd, blurredTie, crowd, crowd, crowd}, 6 * (0.1 + 0.8 / 6),
       FramingIssue::lowQuality},
      {"frames whose analysis fails are left out",
       {Scripted{.fails = true}, crowd, Scripted{.fails = true}, Scripted{.fails = true}, Scripted{.fails = true},
        Scripted{.fails = true}, Scripted{.fails = true}},
       6 * (0.1 + 0.8 / 6), FramingIssue::multiPerson},
      {"no frame analysed: the legacy offset, unchecked", {Scripted{.fails = true}}, 0.4 * 6, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LogCapture logs;
    // A fresh counter for each case, because it also selects the script entry: the first candidate
    // must meet entry 0.
    auto calls = std::make_shared<std::atomic<int>>(0);
    const auto selection = ThumbnailFrameSelector(scriptedAnalyzer(c.script, calls))
                               .selectOffset(counterSource(), std::nullopt, 2, 8, {540, 960});
    EXPECT_NEAR(selection.offsetSeconds, c.offset, 1e-9);  // from the clip's start
    EXPECT_EQ(selection.issue, c.issue);
    // All seven are analysed whatever the outcome: a clean frame does not end the search early,
    // and a failure is neither retried nor skipped in the count.
    EXPECT_EQ(calls->load(), 7);
  }
}

TEST(FrameSelection, LogLinesAndTheCasesWithoutFrames) {
  platform::LogCapture logs;
  auto calls = std::make_shared<std::atomic<int>>(0);
  const auto analyzer = scriptedAnalyzer({Scripted{.fails = true}}, calls);
  ThumbnailFrameSelector(analyzer).selectOffset(counterSource(), std::nullopt, 2, 8, {540, 960});
  EXPECT_TRUE(logs.contains("ThumbnailFrameSelector: vision analyze failed @0.60s \u2014 "));
  EXPECT_TRUE(logs.contains("ThumbnailFrameSelector: all 7 candidates failed to decode/analyze \u2014 falling back to "
                            "legacy offset (framing unverified)"));

  // An unreadable video: seven grab failures, then the legacy offset.
  logs.clear();
  // The legacy offset is 0.4 of the span, 0.4 × 30 = 12, and counts from the clip's start, so it
  // is not 112.
  const auto selection = ThumbnailFrameSelector(analyzer).selectOffset(kelvara::testing::scratchRoot() / "missing.mp4",
                                                                       std::nullopt, 100, 130, {540, 960});
  EXPECT_DOUBLE_EQ(selection.offsetSeconds, 12);
  EXPECT_FALSE(selection.issue);
  int grabLines = 0;
  // The comparison adds 1 for each matching entry and 0 otherwise; one line is expected per
  // candidate.
  for (const auto& e : logs.entries()) grabLines += e.message.find("frame grab failed @") != std::string::npos;
  EXPECT_EQ(grabLines, 7);

  // No span: offset 0, nothing opened or logged.
  logs.clear();
  // The first selection in this test already counted its frames, so the counter is reset before
  // checking that an empty span analyses none.
  calls->store(0);
  EXPECT_EQ(ThumbnailFrameSelector(analyzer).selectOffset(counterSource(), std::nullopt, 5, 5, {540, 960}),
            (ThumbnailFrameSelector::Selection{0, std::nullopt}));
  EXPECT_EQ(calls->load(), 0);
  EXPECT_TRUE(logs.entries().empty());

  // Cancelled before the first grab.
  platform::Task<ThumbnailFrameSelector::Selection> task([&] {
    while (!platform::isCancelled()) std::this_thread::yield();
    // Reached only once the cancellation has arrived, so the outcome does not depend on which
    // thread is faster. The selection must then end as a cancellation and not fall back to the
    // legacy offset as it does for failed frames.
    return ThumbnailFrameSelector(analyzer).selectOffset(counterSource(), std::nullopt, 2, 8, {540, 960});
  });
  task.cancel();
  EXPECT_FALSE(task.result().ok());
  EXPECT_TRUE(platform::isCancellation(task.result().error()));
}

TEST(FrameSelection, DarkSideStripsMeanBlackBars) {
  // The picture inside the 9:16 window has black strips along both sides.
  render_test::SourceSpec spec;
  spec.seconds = 2;
  spec.channels = 0;
  // Blackens everything outside the middle 84 % of the window's width. Three bytes per pixel are
  // written, which leaves the fourth as it was.
  spec.draw = [](int, VideoFrame& f) {
    const auto w = render_test::centredWindow(f.width, f.height);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        if (x < w.x + 0.08 * w.width || x > w.x + 0.92 * w.width) std::fill_n(f.pixel(x, y), 3, 0);
  };
  const auto src = render_test::source("pillarboxed", spec);
  auto calls = std::make_shared<std::atomic<int>>(0);
  // One sharp face and no utility flag give the scripted analysis nothing to object to, so the
  // issue can come only from the pixels.
  const auto selection = ThumbnailFrameSelector(scriptedAnalyzer({Scripted{1, 0.9f, 0.5f, false}}, calls))
                             .selectOffset(src, std::nullopt, 0, 2, {540, 960});
  EXPECT_EQ(selection.issue, FramingIssue::letterboxed);
  // The strip measure itself.
  VideoFrame frame;
  frame.width = 100;
  frame.height = 10;
  frame.bytesPerRow = 400;
  // 400 bytes × 10 rows, all 255: a white picture to start from.
  frame.pixels.assign(4000, 255);
  EXPECT_DOUBLE_EQ(ThumbnailFrameSelector::edgeLuma(frame), 1.0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 6; ++x) std::fill_n(frame.pixel(x, y), 3, 0);
  // The left six columns are black, yet the result stays 1.0: the brighter side decides, so a dark
  // object at one edge does not count as a bar.
  EXPECT_DOUBLE_EQ(ThumbnailFrameSelector::edgeLuma(frame), 1.0);  // one dark side is not enough
  for (int y = 0; y < 10; ++y)
    for (int x = 94; x < 100; ++x) std::fill_n(frame.pixel(x, y), 3, 0);
  // Six black columns on each side of 100 bring the measure to exactly 0, so it looks no further
  // in than 6 % of the width. The 8 % bars of the video above cover that with some margin.
  EXPECT_DOUBLE_EQ(ThumbnailFrameSelector::edgeLuma(frame), 0.0);
}

// Runs selection and still together through the service. Both cases write to the same path, so the
// second also replaces the first one's picture.
TEST(FrameSelection, WithTheBuiltInAnalysis) {
  KELVARA_REQUIRE_FIXTURE(slide, "slide.mp4");
  KELVARA_REQUIRE_FIXTURE(portrait, "vision-portrait-rotated.mp4");
  const auto dir = kelvara::testing::makeTempDir("framed");
  struct Case {
    std::filesystem::path video;
    std::optional<FramingIssue> issue;
  } cases[] = {{slide, FramingIssue::onScreenText}, {portrait, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video.filename());
    const auto out = dir / "vstill.jpg";
    // The issue is returned as information and does not stop the render: the slide is reported for
    // its text, and its still is nevertheless expected at full size.
    EXPECT_EQ(RenderEngineService().renderFramedThumbnail(c.video, std::nullopt, out, 0, 0.9, {540, 960}), c.issue);
    const VideoFrame still = readJpeg(out);
    EXPECT_EQ(still.width, 540);
    EXPECT_EQ(still.height, 960);
  }
}

}  // namespace
}  // namespace kelvara
