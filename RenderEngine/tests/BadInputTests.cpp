// Renders that cannot succeed fail with their errors and leave nothing behind: no output, no
// partial file, no temporary sound. Also inputs that must not fail: a missing crop track, a
// track whose frame rate cannot count frames, a damaged region in the middle of a source.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <fstream>

#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/Assembly/ClipAssemblyError.h"
#include "RenderEngine/Compositing/CompositorError.h"
#include "RenderEngine/RenderEngineService.h"
#include "RenderEngine/Thumbnails/ThumbnailFrameSelector.h"
#include "RenderEngine/tests/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::MediaError;
using platform::MediaTime;

std::filesystem::path counterSource() {
  render_test::SourceSpec spec;
  spec.seconds = 4;
  return render_test::source("counter4", spec);
}

void expectNothingLeft(const std::filesystem::path& dir) {
  EXPECT_TRUE(render_test::folderEntries(dir).empty()) << "left: " << ::testing::PrintToString(render_test::folderEntries(dir));
  for (const auto& name : render_test::folderEntries(platform::files::temporaryDirectory()))
    EXPECT_NE(name.rfind("kelvara-normalized-", 0), 0u) << name;
}

template <class F>
std::exception_ptr failureOf(F&& render) {
  try {
    render();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(BadInput, RangesTheSourceCannotSupplyFailTheAssembly) {
  struct Case {
    const char* name;
    double start, end;
  } cases[] = {{"after the end", 50, 55}, {"past the end", 2, 9}, {"before the start", -1, 2}, {"empty", 2, 2},
               {"backwards", 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = kelvara::testing::makeTempDir("bad");
    const auto error = failureOf([&] {
      RenderEngineService().renderClip(counterSource(), c.start, c.end, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                       RenderClipOptions{}, dir / "clip.mp4");
    });
    ASSERT_TRUE(error);
    try {
      std::rethrow_exception(error);
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::invalidArgument);
      EXPECT_EQ(e.operation(), "insertTimeRange");
    } catch (...) {
      ADD_FAILURE() << platform::localizedDescription(std::current_exception());
    }
    expectNothingLeft(dir);
  }
  // A cold open outside the source fails the same way.
  const auto dir = kelvara::testing::makeTempDir("bad");
  RenderClipOptions options;
  options.enableColdOpen = true;
  EXPECT_THROW(RenderEngineService().renderClip(counterSource(), 1, 3, {}, ColdOpen{"q", 3.5, 6}, {}, std::nullopt,
                                                std::nullopt, options, dir / "clip.mp4"),
               MediaError);
  expectNothingLeft(dir);
}

// Clip bounds no video has (from stored documents): the render and the still fail with a media
// error that says which times, the frame selection returns a finite offset, and nothing is
// left behind. Before, such bounds escaped as bare arithmetic errors (invalid_argument,
// overflow_error) and the selection returned infinity.
// A media error refusing a time that lies outside any video.
void expectOutsideAnyVideo(const std::exception_ptr& error) {
  ASSERT_TRUE(error) << "nothing failed";
  try {
    std::rethrow_exception(error);
  } catch (const MediaError& e) {
    EXPECT_EQ(e.kind(), MediaError::Kind::invalidArgument);
    EXPECT_NE(std::string(e.what()).find("lies outside any video"), std::string::npos) << e.what();
  } catch (...) {
    ADD_FAILURE() << platform::localizedDescription(std::current_exception());
  }
}

TEST(BadInput, ClipTimesNoVideoHasFailWithTheirReason) {
  constexpr double huge = 1e308, inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double start, end;
  } cases[] = {{"the whole double range", -huge, huge}, {"far in the future", 1e18, 1e18 + 30},
               {"not finite", inf, inf},                 {"not a number", std::nan(""), 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = kelvara::testing::makeTempDir("bad");
    const auto error = failureOf([&] {
      RenderEngineService().renderClip(counterSource(), c.start, c.end, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                       RenderClipOptions{}, dir / "clip.mp4");
    });
    expectOutsideAnyVideo(error);

    const auto selection = ThumbnailFrameSelector().selectOffset(counterSource(), std::nullopt, c.start, c.end, {540, 960});
    EXPECT_TRUE(std::isfinite(selection.offsetSeconds)) << selection.offsetSeconds;
    const auto still = failureOf([&] {
      RenderEngineService().renderFramedThumbnail(counterSource(), std::nullopt, dir / "still.jpg", c.start, c.end,
                                                  {540, 960});
    });
    expectOutsideAnyVideo(still);
    expectNothingLeft(dir);
  }
  // A cold open in use is checked the same way.
  const auto dir = kelvara::testing::makeTempDir("bad");
  RenderClipOptions options;
  options.enableColdOpen = true;
  EXPECT_THROW(RenderEngineService().renderClip(counterSource(), 1, 3, {}, ColdOpen{"q", -huge, huge}, {}, std::nullopt,
                                                std::nullopt, options, dir / "clip.mp4"),
               MediaError);
  expectNothingLeft(dir);
}

TEST(BadInput, MissingAndUnreadableSourcesFail) {
  KELVARA_REQUIRE_FIXTURE(garbage, "garbage.mp4");
  KELVARA_REQUIRE_FIXTURE(audioOnly, "audio-only.m4a");
  struct Case {
    std::filesystem::path source;
    bool mediaError;  ///< else the assembly's noVideoTrack
  } cases[] = {{kelvara::testing::scratchRoot() / "missing.mp4", true}, {garbage, true}, {audioOnly, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.filename());
    const auto dir = kelvara::testing::makeTempDir("bad");
    const auto error = failureOf([&] {
      RenderEngineService().renderClip(c.source, 0, 1, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                       RenderClipOptions{}, dir / "clip.mp4");
    });
    ASSERT_TRUE(error);
    try {
      std::rethrow_exception(error);
    } catch (const MediaError& e) {
      EXPECT_TRUE(c.mediaError) << e.what();
    } catch (const ClipAssemblyError& e) {
      EXPECT_FALSE(c.mediaError);
      EXPECT_EQ(e.kind(), ClipAssemblyError::Kind::noVideoTrack);
    }
    expectNothingLeft(dir);
  }
}

TEST(BadInput, CropTracks) {
  const auto dir = kelvara::testing::makeTempDir("bad");
  // A damaged track fails the render with its decoding error.
  const auto damaged = dir / "damaged.json";
  platform::files::writeFileAtomically(damaged, R"({"version":3,"sourceWidth":1920,"keyframes":[)");
  const auto outDir = kelvara::testing::makeTempDir("bad");
  EXPECT_THROW(RenderEngineService().renderClip(counterSource(), 0, 1, {}, std::nullopt, {}, damaged, std::nullopt,
                                                RenderClipOptions{}, outDir / "clip.mp4"),
               platform::JsonError);
  EXPECT_THROW(RenderEngineService().renderClip(counterSource(), 0, 1, {}, std::nullopt, {}, dir / "missing.json",
                                                std::nullopt, RenderClipOptions{}, outDir / "clip.mp4"),
               std::system_error);
  expectNothingLeft(outDir);

  // A track whose rate cannot count frames, or made for another frame size, frames the video
  // centred / in its own size, and says so.
  platform::LogCapture logs;
  const auto slow = dir / "slow.json";
  platform::files::writeFileAtomically(slow, R"({"version":3,"sourceWidth":640,"sourceHeight":360,"sourceFPS":0,
      "smoothingWindow":1,"keyframes":[{"frame":0,"centerX":0.1,"confidence":1,"type":"face"}],"fallbackRanges":[]})");
  const auto other = dir / "other.json";
  platform::files::writeFileAtomically(other, R"({"version":3,"sourceWidth":1920,"sourceHeight":1080,"sourceFPS":30,
      "smoothingWindow":1,"keyframes":[{"frame":0,"centerX":0.5,"confidence":1,"type":"face"}],"fallbackRanges":[]})");
  for (const auto& track : {slow, other}) {
    SCOPED_TRACE(track.filename());
    const auto out = outDir / "clip.mp4";
    RenderEngineService().renderClip(counterSource(), 0, 1, {}, std::nullopt, {}, track, std::nullopt,
                                     RenderClipOptions{}, out);
    const auto frame = render_test::framesAt(out, {12}).at(0);
    EXPECT_EQ(render_test::readCounter(frame, render_test::centredWindow(640, 360), 640, 360), 12);
  }
  EXPECT_TRUE(logs.contains("RenderEngineService: crop track unusable"));
  EXPECT_TRUE(logs.contains("RenderEngineService: crop track made for 1920x1080, video is 640x360"));
}

TEST(BadInput, ASourceCutShortPartWayFailsWithoutOutput) {
  KELVARA_REQUIRE_FIXTURE(truncated, "truncated-faststart.mp4");
  const auto dir = kelvara::testing::makeTempDir("bad");
  // Its index promises 17 s; the data ends about half-way.
  const auto error = failureOf([&] {
    RenderEngineService().renderClip(truncated, 4, 14, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                     RenderClipOptions{}, dir / "clip.mp4");
  });
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const CompositorError& e) {
    EXPECT_EQ(e.code(), CompositorError::Code::missingSourceFrame);
  } catch (...) {
    ADD_FAILURE() << platform::localizedDescription(std::current_exception());
  }
  expectNothingLeft(dir);
}

TEST(BadInput, ASourceThatVanishesDuringTheRender) {
  // The source is cut down to its first bytes while frames are being composed.
  const auto src = kelvara::testing::makeTempDir("vanish") / "source.mp4";
  render_test::SourceSpec spec;
  spec.seconds = 6;
  render_test::writeSource(src, spec);
  std::atomic<bool> cut{false};
  auto hook = std::make_shared<render_test::HookOverlay>([&](MediaTime t) {
    if (t >= MediaTime(10, 30) && !cut.exchange(true)) std::filesystem::resize_file(src, 4096);
  });
  RenderEngineService::Options options;
  options.overlayEntries = [hook](auto&&...) {
    return std::vector<OverlayTimelineEntry>{{hook, MediaTime(0, 600), MediaTime(6 * 600, 600)}};
  };
  const auto dir = kelvara::testing::makeTempDir("bad");
  const auto error = failureOf([&] {
    RenderEngineService(options).renderClip(src, 0, 6, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                            RenderClipOptions{}, dir / "clip.mp4");
  });
  EXPECT_TRUE(cut.load());
  ASSERT_TRUE(error);
  // The frames the decoder can no longer read are missing to the compositor.
  EXPECT_EQ(platform::localizedDescription(error), "Missing source frame");
  expectNothingLeft(dir);
}

TEST(BadInput, ADamagedRegionInTheMiddleDoesNotStopTheRender) {
  KELVARA_REQUIRE_FIXTURE(corrupt, "corrupt-middle.mp4");
  const auto dir = kelvara::testing::makeTempDir("bad");
  const auto out = dir / "clip.mp4";
  RenderEngineService().renderClip(corrupt, 5, 11, {}, std::nullopt, {}, std::nullopt, std::nullopt, RenderClipOptions{},
                                   out);
  EXPECT_EQ(render_test::readFileFacts(out).video.packets, 180);
  EXPECT_EQ(render_test::folderEntries(dir), std::vector<std::string>{"clip.mp4"});
}

}  // namespace
}  // namespace kelvara
