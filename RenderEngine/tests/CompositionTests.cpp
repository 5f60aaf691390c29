// Clip assembly, the video composition, the template compiler and the cold-open effect: the
// values each produces, on real source files where they read any.

#include <gtest/gtest.h>

#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/Assembly/ClipAssembler.h"
#include "RenderEngine/Assembly/ClipAssemblyError.h"
#include "RenderEngine/Assembly/CompositionBuildError.h"
#include "RenderEngine/Assembly/CompositionBuilder.h"
#include "RenderEngine/Compositing/CompositorInstruction.h"
#include "RenderEngine/RenderEngineService.h"
#include "RenderEngine/Timeline/CinematicEffect.h"
#include "RenderEngine/Timeline/OverlayTimelineBuilder.h"
#include "RenderEngine/Timeline/TemplateCompiler.h"
#include "RenderEngine/tests/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::MediaTime;
using platform::MediaTimeRange;

// Follows the render set-up from source file to finished plan, each test taking one stage.
// Assembly turns a source range and an optional cold open into tracks and sizes; the compiler
// turns an overlay timeline, a crop and an effect into a single instruction; the builder joins
// that instruction to the assembled clip. The last tests take the effect alone, first as numbers
// and then on pixels. Times share a timescale of 600, where a 30 fps frame is 20 ticks, so they
// can be compared exactly. Each log capture must exist before the call whose message it checks.
MediaTime s600(double s) { return MediaTime::fromSeconds(s, 600); }

TEST(ClipAssembler, TheColdOpenPlaysFirstThenTheClip) {
  KELVARA_REQUIRE_FIXTURE(src, "bench-talking-head-60s.mp4");
  platform::LogCapture logs;
  // The second argument is a start and a duration, so the clip is source 10 s to 40 s. The cold
  // open is given by start and end: 14.5 - 12 = 2.5 s, which is added to the 30 s. The quote lies
  // inside the clip, so those source seconds play twice.
  const auto a = ClipAssembler().assemble(src, {s600(10), s600(30)}, ColdOpen{"q", 12.0, 14.5}, std::nullopt);
  EXPECT_EQ(a.duration, s600(32.5));
  ASSERT_TRUE(a.audioTrackID);
  for (const auto type : {CompositionMediaType::video, CompositionMediaType::audio}) {
    const CompositionTrack* track = a.composition.firstTrack(type);
    ASSERT_TRUE(track);
    // Stops here on a wrong count, because the checks below index both segments.
    ASSERT_EQ(track->segments.size(), 2u);
    EXPECT_EQ(track->segments[0].compositionStart, s600(0));
    EXPECT_EQ(track->segments[0].sourceRange, (MediaTimeRange{s600(12), s600(2.5)}));
    EXPECT_EQ(track->segments[1].compositionStart, s600(2.5));
    EXPECT_EQ(track->segments[1].sourceRange, (MediaTimeRange{s600(10), s600(30)}));
    EXPECT_EQ(track->sourcePath, src);
  }
  // Composition time 2.4 s shows source 14.4 s; 2.5 s shows 10 s.
  const CompositionTrack& video = *a.composition.track(a.videoTrackID);
  EXPECT_EQ(video.segmentAt(s600(2.4))->sourceTime(s600(2.4)), s600(14.4));
  // The boundary belongs to the later segment: 10 + (2.5 - 2.5) = 10 s, not the quote's end at
  // 14.5 s.
  EXPECT_EQ(video.segmentAt(s600(2.5))->sourceTime(s600(2.5)), s600(10));
  EXPECT_EQ(a.naturalSize, (platform::graphics::Size{1920, 1080}));
  EXPECT_TRUE(logs.contains("ClipAssembler: assembled clip duration=32.50s, naturalSize=1920x1080, hasAudio=1"));

  // Without a cold open the clip starts at zero.
  const auto plain = ClipAssembler().assemble(src, {s600(10), s600(30)}, std::nullopt, std::nullopt);
  EXPECT_EQ(plain.duration, s600(30));
  EXPECT_EQ(plain.composition.track(plain.videoTrackID)->segments.size(), 1u);
  EXPECT_EQ(plain.composition.track(plain.videoTrackID)->segments[0].compositionStart, s600(0));
}

TEST(ClipAssembler, SoundFromASeparateFileAndSourcesWithoutPicturesOrSound) {
  KELVARA_REQUIRE_FIXTURE(src, "talking-head.mp4");
  KELVARA_REQUIRE_FIXTURE(silentFile, "no-audio.mp4");
  KELVARA_REQUIRE_FIXTURE(speech, "audio-only.m4a");
  KELVARA_REQUIRE_FIXTURE(phone, "rotated-phone.mp4");
  platform::LogCapture logs;
  // The sound comes from the given file, on the source's timeline.
  const auto withFile = ClipAssembler().assemble(src, {s600(1), s600(2)}, std::nullopt, speech);
  EXPECT_EQ(withFile.composition.track(*withFile.audioTrackID)->sourcePath, speech);
  // A separate file without sound: no audio, even though the source has some.
  const auto mute = ClipAssembler().assemble(src, {s600(1), s600(2)}, std::nullopt, silentFile);
  EXPECT_FALSE(mute.audioTrackID);
  EXPECT_EQ(mute.composition.firstTrack(CompositionMediaType::audio), nullptr);
  EXPECT_TRUE(logs.contains("ClipAssembler: source video has no audio track"));
  // No picture: noVideoTrack.
  try {
    ClipAssembler().assemble(speech, {s600(1), s600(2)}, std::nullopt, std::nullopt);
    // Reached only if nothing was thrown; without it a missing failure would pass unnoticed.
    ADD_FAILURE() << "assembled";
  } catch (const ClipAssemblyError& e) {
    EXPECT_EQ(e, ClipAssemblyError::noVideoTrack());
  }
  // A quarter-turned source keeps its transform and reports the size before it.
  const auto turned = ClipAssembler().assemble(phone, {s600(0), s600(1)}, std::nullopt, std::nullopt);
  EXPECT_EQ(turned.naturalSize, (platform::graphics::Size{1920, 1080}));
  EXPECT_EQ(turned.displaySize(), (platform::graphics::Size{1080, 1920}));
  EXPECT_NE(turned.preferredTransform, platform::AffineTransform{});
  // The default crop works on the displayed size, after the turn, so width and height are swapped
  // against naturalSize.
  const CropTransform centred = RenderEngineService::defaultCropTransform(turned);
  EXPECT_EQ(centred.sourceWidth(), 1080);
  EXPECT_EQ(centred.sourceHeight(), 1920);
  // One keyframe at zero is enough, since a centre is held until the next keyframe.
  EXPECT_EQ(centred.keyframes(), (std::vector<CropTransform::Keyframe>{{s600(0), 0.5}}));
}

TEST(CompositionBuilder, OneInstructionBuildsAndNoneFails) {
  KELVARA_REQUIRE_FIXTURE(src, "talking-head.mp4");
  const auto a = ClipAssembler().assemble(src, {s600(1), s600(2)}, std::nullopt, std::nullopt);
  platform::LogCapture logs;
  // The instruction has to name the video track assembly created and cover the clip from zero to
  // its full duration. The two zero times at the end belong to the cold-open effect, which is
  // absent here.
  auto instructions = TemplateCompiler().compile({}, RenderEngineService::defaultCropTransform(a), std::nullopt,
                                                 a.videoTrackID, {s600(0), a.duration}, s600(0), s600(0));
  const auto c = CompositionBuilder().build(a, instructions, 30, 1080, 1920);
  EXPECT_EQ(c.videoComposition.frameDuration, MediaTime(1, 30));
  EXPECT_EQ(c.videoComposition.renderWidth, 1080);
  EXPECT_EQ(c.videoComposition.renderHeight, 1920);
  EXPECT_TRUE(c.videoComposition.customVideoCompositor);
  // The builder passes the assembled audio track on under the same ID.
  EXPECT_EQ(c.audioTrackID, a.audioTrackID);
  EXPECT_TRUE(logs.contains("CompositionBuilder: built composition outputSize=1080x1920, fps=30, instructions=1"));
  try {
    // The same clip as above, so the empty list alone causes the failure.
    CompositionBuilder().build(a, {}, 30, 1080, 1920);
    ADD_FAILURE() << "built";
  } catch (const CompositionBuildError& e) {
    EXPECT_EQ(e, CompositionBuildError::noInstructions());
  }
}

TEST(TemplateCompiler, OneInstructionWithTheTimelineAsItIs) {
  platform::LogCapture logs;
  // Only the windows of this box matter here; nothing is painted, so its default colour has no
  // effect.
  const auto box = std::make_shared<render_test::BoxOverlay>(0, 0, 1, 1, platform::graphics::Pixel{});
  const OverlayTimeline timeline{OverlayTimelineBuilder::buildBlock({
      OverlayTimelineBuilder::buildExpression({box, s600(1), s600(3)}),
      OverlayTimelineBuilder::buildOptional(std::nullopt),
      OverlayTimelineBuilder::buildOptional(OverlayTimelineBuilder::Entries{{box, s600(2), s600(4)}}),
      OverlayTimelineBuilder::buildEitherSecond({{box, s600(50), s600(60)}}),  // outside: kept, never shown
  })};
  const CropTransform crop = CropTransform::centered(1920, 1080);
  // Track 7 is an arbitrary ID, chosen so that the check below can tell it was passed through.
  const auto compiled = TemplateCompiler().compile(timeline, crop, std::nullopt, 7, {s600(0), s600(10)}, s600(0), s600(0));
  ASSERT_EQ(compiled.size(), 1u);
  // The compiler hands back the general instruction type; the chain and the overlays are reachable
  // only through the concrete one.
  const auto* instruction = dynamic_cast<const CompositorInstruction*>(compiled[0].get());
  ASSERT_TRUE(instruction);
  EXPECT_EQ(instruction->timeRange(), (MediaTimeRange{s600(0), s600(10)}));
  EXPECT_EQ(instruction->requiredSourceTrackIDs(), (std::vector<std::int64_t>{7}));
  EXPECT_EQ(instruction->filterChain().cropTransform, crop);
  EXPECT_FALSE(instruction->filterChain().coldOpenEffect);
  // One entry from the expression, none from the empty optional, one from the filled optional and
  // one from the second branch. They are flattened in the order written, which the start times
  // below confirm.
  ASSERT_EQ(instruction->overlayEntries().size(), 3u);
  EXPECT_EQ(instruction->overlayEntries()[1].startTime, s600(2));
  EXPECT_EQ(instruction->overlayEntries()[2].startTime, s600(50));
  // At 2.5 s the windows 1 to 3 s and 2 to 4 s are both open, while the one at 50 s is not.
  EXPECT_EQ(instruction->activeOverlays(s600(2.5)).size(), 2u);  // overlapping windows both draw
  EXPECT_TRUE(logs.contains("TemplateCompiler: compiling 3 overlay entries, duration=10.00s"));

  // With the cold-open effect, and with no entries at all.
  const auto withEffect = TemplateCompiler().compile({}, crop, CinematicEffect::coldOpenDefault, 1, {s600(0), s600(5)},
                                                     s600(1.6), s600(2));
  const auto* effectInstruction = dynamic_cast<const CompositorInstruction*>(withEffect[0].get());
  EXPECT_TRUE(effectInstruction->overlayEntries().empty());
  // The preset supplies the colour values, the 12 frames and the 1.05 scale. The two times given
  // to the compiler become the start of the ramp and the end of the push-in.
  EXPECT_EQ(effectInstruction->filterChain().coldOpenEffect,
            FrameFilterChain::ColdOpenEffect(0.65, 1.0, 0.93, 1.0, 12, s600(1.6), 1.05, s600(2)));
}

TEST(ColdOpenEffect, RampAndPushIn) {
  // The ramp starts at 1.6 s and lasts 12 frames at 30 per second, 0.4 s, so it ends at 2.0 s
  // together with the push-in window.
  const auto effect = CinematicEffect::coldOpenDefault.makeColdOpenEffect(s600(1.6), s600(2));
  struct Case {
    double t;
    // Empty means the effect returns no controls at that time. Brightness is an offset around
    // zero, so a factor of 0.93 appears as 0.93 - 1 = -0.07.
    std::optional<double> saturation, brightness;
  } cases[] = {
      {1.5, std::nullopt, std::nullopt},
      {1.6, 0.65, -0.07},  // the ramp's first frame: exactly the start values
      {1.6 + 11.0 / 30, 0.65 + 0.35 * 11 / 12, 0.93 + 0.07 * 11 / 12 - 1},  // 0.9708…, −0.0058…
      {2.0, std::nullopt, std::nullopt},  // n = 12: untouched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const auto controls = effect.colorControls(s600(c.t));
    // Presence must agree before the values are compared, so the branch below can rely on the
    // expected ones being set.
    ASSERT_EQ(controls.has_value(), c.saturation.has_value());
    if (controls) {
      EXPECT_NEAR(controls->saturation, *c.saturation, 1e-12);
      EXPECT_NEAR(controls->brightness, *c.brightness, 1e-12);
    }
  }
  // The same frame against a written-out number, independent of the formula in the table: 0.65 +
  // 0.35 * 11 / 12 = 0.97083.
  EXPECT_NEAR(effect.colorControls(s600(1.6 + 11.0 / 30))->saturation, 0.9708, 1e-4);
  // The push-in narrows the window about its centre until the window end, not at it.
  const platform::CropRect window{100, 50, 210, 420};
  // Both sides are divided by 1.05: 210 becomes 200 and 420 becomes 400. Half of each loss goes to
  // the origin: 100 + 5 = 105 and 50 + 10 = 60.
  const auto pushed = effect.pushedIn(window, s600(1.99), 1920, 1080);
  EXPECT_NEAR(pushed.width, 200, 1e-9);
  EXPECT_NEAR(pushed.height, 400, 1e-9);
  EXPECT_NEAR(pushed.x, 105, 1e-9);
  EXPECT_NEAR(pushed.y, 60, 1e-9);
  // The end time is exclusive, so at exactly 2 s the window comes back unchanged.
  EXPECT_EQ(effect.pushedIn(window, s600(2), 1920, 1080), window);
  // A scale of 1.0 leaves the window exactly as it was, even at a time inside the push-in.
  const FrameFilterChain::ColdOpenEffect flat(0.65, 1, 0.93, 1, 12, s600(0), 1.0, s600(2));
  EXPECT_EQ(flat.pushedIn(window, s600(1), 1920, 1080), window);
}

TEST(ColdOpenEffect, ColourControlsOnPixels) {
  platform::VideoFrame f;
  f.width = 3;
  f.height = 1;
  // Three pixels of four bytes, with no padding at the end of the row.
  f.bytesPerRow = 12;
  f.pixels = {40, 60, 200, 255, 255, 255, 255, 255, 0, 0, 0, 255};  // BGRA: a red, white, black
  applyColorControls(f, 0.65, -0.07);
  // The red pixel's luma is 42.5 + 42.924 + 2.884 = 88.308. The weights add up to 1, so a grey
  // pixel's luma is its own value and saturation cannot shift it.
  const double luma = 0.2125 * 200 + 0.7154 * 60 + 0.0721 * 40;
  // Saturation pulls a channel towards luma, then brightness shifts it by a share of 255. For 200
  // this gives 88.308 + 0.65 * 111.692 - 17.85, about 143.06. The tolerance of 1 below covers
  // rounding to a byte.
  auto expect = [&](double c) { return std::clamp(luma + 0.65 * (c - luma) - 0.07 * 255, 0.0, 255.0); };
  EXPECT_NEAR(f.pixels[2], expect(200), 1);
  EXPECT_NEAR(f.pixels[1], expect(60), 1);
  EXPECT_NEAR(f.pixels[0], expect(40), 1);
  EXPECT_NEAR(f.pixels[4], 255 - 0.07 * 255, 1);  // grey stays grey, only darker
  // Black would land at -17.85; it must stop at 0 and not wrap round to a bright byte.
  EXPECT_EQ(f.pixels[8], 0);                       // clamped at black
  // Alpha takes no part in the colour change.
  EXPECT_EQ(f.pixels[3], 255);
  // Saturation 1 and brightness 0 change nothing.
  const auto before = f.pixels;
  // Compared byte for byte, so even a rounding step of one would show.
  applyColorControls(f, 1, 0);
  EXPECT_EQ(f.pixels, before);
}

}  // namespace
}  // namespace kelvara
