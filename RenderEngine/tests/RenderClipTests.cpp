// Real renders through the clip render service: generated sources with a frame number in every
// frame and the fixtures' crop patterns, checked with libav (format) and by probing decoded
// frames (framing, cold open, colour ramp, overlay windows). Overlays here are the tests' own.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/Compositing/CompositorError.h"
#include "RenderEngine/Compositing/FrameFilterChain.h"
#include "RenderEngine/RenderEngineService.h"
#include "RenderEngine/tests/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

namespace kelvara {
namespace {

using platform::MediaTime;
using platform::VideoFrame;
using render_test::meanColor;
using render_test::Rgb;

// A service whose overlays are the given entries (the same for every clip).
RenderEngineService serviceWith(std::vector<OverlayTimelineEntry> entries = {}, std::size_t workers = 0) {
  RenderEngineService::Options options;
  options.overlayEntries = [entries](auto&&...) { return entries; };
  options.exportOptions.workers = workers;
  return RenderEngineService(options);
}

std::vector<std::string> temporaryAudioLeft() {
  std::vector<std::string> out;
  for (const auto& name : render_test::folderEntries(platform::files::temporaryDirectory()))
    if (name.rfind("kelvara-normalized-", 0) == 0) out.push_back(name);
  return out;
}

bool near(const Rgb& c, double r, double g, double b, double tolerance) {
  return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

::testing::AssertionResult colorNear(const VideoFrame& f, int x, int y, double r, double g, double b, double tol = 24) {
  const Rgb c = meanColor(f, x - 4, y - 4, 9, 9);
  if (near(c, r, g, b, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") got (" << c.r << ", " << c.g << ", " << c.b
                                       << "), expected about (" << r << ", " << g << ", " << b << ")";
}

const render_test::SourceSpec& counterSpec() {
  static const render_test::SourceSpec spec = [] {
    render_test::SourceSpec s;
    s.seconds = 12;
    return s;
  }();
  return spec;
}

TEST(RenderClip, ARealClipInTheExportFormat) {
  KELVARA_REQUIRE_FIXTURE(src, "bench-talking-head-60s.mp4");
  const auto out = kelvara::testing::makeTempDir("render") / "clip.mp4";
  RenderClipOptions options;
  options.enableColdOpen = true;
  // Cold open 12.0–14.5 s in front of the clip 10–40 s: 2.5 + 30 s.
  serviceWith().renderClip(src, 10, 40, {}, ColdOpen{"quote", 12.0, 14.5}, {}, std::nullopt, std::nullopt, options, out);
  const auto facts = render_test::readFileFacts(out);
  ASSERT_TRUE(facts.opened);
  EXPECT_EQ(facts.streams, 2);
  EXPECT_EQ(facts.video.codec, "h264");
  EXPECT_EQ(facts.video.profile, FF_PROFILE_H264_HIGH);
  EXPECT_EQ(facts.video.pixelFormat, "yuv420p");
  EXPECT_EQ(facts.video.width, 1080);
  EXPECT_EQ(facts.video.height, 1920);
  EXPECT_EQ(facts.video.frameRateNum * 1, 30 * facts.video.frameRateDen);
  EXPECT_EQ(facts.video.packets, 975);  // 32.5 s at 30 fps
  EXPECT_EQ(facts.video.primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(facts.video.transfer, AVCOL_TRC_BT709);
  EXPECT_EQ(facts.video.matrix, AVCOL_SPC_BT709);
  EXPECT_EQ(facts.video.range, AVCOL_RANGE_MPEG);
  EXPECT_EQ(facts.audio.codec, "aac");
  EXPECT_EQ(facts.audio.sampleRate, 48000);
  EXPECT_EQ(facts.audio.channels, 1);  // the normalised sound
  // Faststart: the index before the media data.
  const auto moov = std::find(facts.topLevelBoxes.begin(), facts.topLevelBoxes.end(), "moov");
  const auto mdat = std::find(facts.topLevelBoxes.begin(), facts.topLevelBoxes.end(), "mdat");
  ASSERT_NE(moov, facts.topLevelBoxes.end());
  EXPECT_LT(moov, mdat);
  EXPECT_EQ(render_test::folderEntries(out.parent_path()), std::vector<std::string>{"clip.mp4"});
  EXPECT_TRUE(temporaryAudioLeft().empty());
}

TEST(RenderClip, TheCropFollowsTheTrack) {
  KELVARA_REQUIRE_FIXTURE(src, "crop-pattern.mp4");
  const auto dir = kelvara::testing::makeTempDir("render");
  // Centred on the red square (x 400–520) for the first half second, then on the green one.
  const auto track = dir / "crop_track.json";
  platform::files::writeFileAtomically(track, R"({"version":3,"sourceWidth":1920,"sourceHeight":1080,"sourceFPS":30,
      "smoothingWindow":5,"keyframes":[{"frame":0,"centerX":0.23958333,"confidence":1,"type":"face"},
      {"frame":15,"centerX":0.76041667,"confidence":1,"type":"face"}],"fallbackRanges":[]})");
  const auto out = dir / "clip.mp4";
  serviceWith().renderClip(src, 0, 1, {}, std::nullopt, {}, track, std::nullopt, RenderClipOptions{}, out);
  const auto frames = render_test::framesAt(out, {5, 14, 15, 25});
  // Red square: source (400…520, 300…420) → output x 428…652, y 512…736 while centred on it.
  EXPECT_TRUE(colorNear(frames[0], 540, 624, 230, 30, 40));
  EXPECT_TRUE(colorNear(frames[1], 540, 624, 230, 30, 40));
  EXPECT_TRUE(colorNear(frames[2], 540, 624, 128, 128, 128));  // held centre: the switch is exact
  // Green square: source (1400…1520, 700…820) → output y 1259…1483.
  EXPECT_TRUE(colorNear(frames[2], 540, 1371, 30, 200, 40));
  EXPECT_TRUE(colorNear(frames[3], 540, 1371, 30, 200, 40));
  EXPECT_TRUE(colorNear(frames[0], 540, 1371, 128, 128, 128));
}

// The extent of the white circle along one row or column through a point.
int whiteRun(const VideoFrame& f, int x, int y, bool horizontal) {
  auto white = [&](int px, int py) {
    const std::uint8_t* p = f.pixel(px, py);
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  };
  int a = 0, b = 0;
  if (horizontal) {
    while (x - a - 1 >= 0 && white(x - a - 1, y)) ++a;
    while (x + b + 1 < f.width && white(x + b + 1, y)) ++b;
  } else {
    while (y - a - 1 >= 0 && white(x, y - a - 1)) ++a;
    while (y + b + 1 < f.height && white(x, y + b + 1)) ++b;
  }
  return a + b + 1;
}

TEST(RenderClip, RotatedAndAnamorphicSourcesComeOutUprightAndRound) {
  struct Case {
    const char* file;
    double diameter;  ///< of the circle in the output
    int redX, redY;   ///< a point inside the red square in the output
  } cases[] = {
      // Upright 1080×1920 (stored sideways): the centred crop is 1/1.05 of the frame.
      {"crop-pattern-portrait.mp4", 300 * 1.05, 183, 246},
      // 1440×1080 with 4:3 pixels shows 1920×1080: the circle stays round.
      {"crop-pattern-anamorphic.mp4", 400 * 1920 / (1080 / 1.05), -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto src = kelvara::testing::fixturesDir() / c.file;
    if (!std::filesystem::exists(src)) GTEST_SKIP() << "fixture missing: " << src;
    const auto out = kelvara::testing::makeTempDir("render") / "clip.mp4";
    serviceWith().renderClip(src, 0, 0.5, {}, std::nullopt, {}, std::nullopt, std::nullopt, RenderClipOptions{}, out);
    const auto frame = render_test::framesAt(out, {3}).at(0);
    ASSERT_EQ(frame.width, 1080);
    ASSERT_EQ(frame.height, 1920);
    const int across = whiteRun(frame, 540, 960, true), down = whiteRun(frame, 540, 960, false);
    EXPECT_NEAR(across, c.diameter, 8);
    EXPECT_NEAR(down, c.diameter, 8);
    if (c.redX >= 0) {
      EXPECT_TRUE(colorNear(frame, c.redX, c.redY, 230, 30, 40));
    }
  }
  // The phone recording: its red mark at the top-right once upright.
  KELVARA_REQUIRE_FIXTURE(phone, "rotated-phone.mp4");
  const auto out = kelvara::testing::makeTempDir("render") / "phone.mp4";
  serviceWith().renderClip(phone, 0, 0.5, {}, std::nullopt, {}, std::nullopt, std::nullopt, RenderClipOptions{}, out);
  const auto frame = render_test::framesAt(out, {3}).at(0);
  EXPECT_TRUE(colorNear(frame, 1000, 100, 255, 0, 0, 40));
  EXPECT_TRUE(colorNear(frame, 80, 100, 128, 128, 128, 24));
  EXPECT_TRUE(colorNear(frame, 1000, 1800, 128, 128, 128, 24));
}

TEST(RenderClip, TheColdOpenPlaysItsOwnMomentFirstWithPushInAndColourRamp) {
  const auto src = render_test::source("counter12", counterSpec());
  const auto out = kelvara::testing::makeTempDir("render") / "clip.mp4";
  RenderClipOptions options;
  options.enableColdOpen = true;
  // Clip 2–8 s with the cold open 5–7 s in front: composition 0–2 s shows 5–7 s, then 2–8 s.
  serviceWith().renderClip(src, 2, 8, {}, ColdOpen{"q", 5, 7}, {}, std::nullopt, std::nullopt, options, out);
  EXPECT_EQ(render_test::readFileFacts(out).video.packets, 240);
  const auto zoomed = render_test::centredWindow(640, 360, 1.05);
  const auto plain = render_test::centredWindow(640, 360);
  struct Case {
    int frame;
    int sourceFrame;
  } cases[] = {{0, 150}, {30, 180}, {59, 209}, {60, 60}, {61, 61}, {150, 150}, {239, 239}};
  std::vector<int> numbers;
  for (const auto& c : cases) numbers.push_back(c.frame);
  numbers.insert(numbers.end(), {47, 48, 59, 60});
  const auto frames = render_test::framesAt(out, numbers);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& window = cases[i].frame < 60 ? zoomed : plain;
    EXPECT_EQ(render_test::readCounter(frames[i], window, 640, 360), cases[i].sourceFrame) << "frame " << cases[i].frame;
  }
  // The colour ramp: from 1.6 s (frame 48) saturation 0.65 and brightness −0.07, climbing back
  // over 12 frames; untouched before and once the clip proper begins.
  const std::size_t k = std::size(cases);
  const Rgb before = meanColor(frames[k], 20, 1780, 60, 60);
  auto expected = [&](double sat, double bright) {
    const double luma = 0.2125 * before.r + 0.7154 * before.g + 0.0721 * before.b;
    auto f = [&](double c) { return std::clamp(luma + sat * (c - luma) + bright * 255, 0.0, 255.0); };
    return Rgb{f(before.r), f(before.g), f(before.b)};
  };
  const Rgb rampStart = expected(0.65, -0.07);
  const Rgb rampEnd = expected(0.65 + 0.35 * 11 / 12, -0.07 + 0.07 * 11 / 12);
  EXPECT_TRUE(near(before, 200, 60, 40, 10)) << before.r << " " << before.g << " " << before.b;
  EXPECT_TRUE(colorNear(frames[k + 1], 50, 1810, rampStart.r, rampStart.g, rampStart.b, 6));
  EXPECT_TRUE(colorNear(frames[k + 2], 50, 1810, rampEnd.r, rampEnd.g, rampEnd.b, 6));
  EXPECT_TRUE(colorNear(frames[k + 3], 50, 1810, before.r, before.g, before.b, 6));
}

TEST(RenderClip, OverlaysShowInTheirWindowsInListOrder) {
  const auto src = render_test::source("counter12", counterSpec());
  const auto out = kelvara::testing::makeTempDir("render") / "clip.mp4";
  const auto red = std::make_shared<render_test::BoxOverlay>(100, 1500, 300, 200, platform::graphics::Pixel{0, 0, 255, 255});
  const auto blue = std::make_shared<render_test::BoxOverlay>(250, 1500, 300, 200, platform::graphics::Pixel{255, 0, 0, 255});
  serviceWith({{red, MediaTime(600, 600), MediaTime(1200, 600)}, {blue, MediaTime(900, 600), MediaTime(1800, 600)}})
      .renderClip(src, 0, 3.5, {}, std::nullopt, {}, std::nullopt, std::nullopt, RenderClipOptions{}, out);
  // Frame rows: y up 1500…1700 is raster rows 220…420.
  const auto f = render_test::framesAt(out, {29, 30, 44, 45, 59, 60, 89, 90});
  const int row = 320;
  EXPECT_FALSE(colorNear(f[0], 150, row, 255, 0, 0));  // before the window
  EXPECT_TRUE(colorNear(f[1], 150, row, 255, 0, 0));   // start inclusive
  EXPECT_FALSE(colorNear(f[2], 300, row, 0, 0, 255));
  EXPECT_TRUE(colorNear(f[3], 300, row, 0, 0, 255));  // the later entry covers the earlier one
  EXPECT_TRUE(colorNear(f[3], 150, row, 255, 0, 0));
  EXPECT_TRUE(colorNear(f[4], 150, row, 255, 0, 0));
  EXPECT_FALSE(colorNear(f[5], 150, row, 255, 0, 0));  // end exclusive
  EXPECT_TRUE(colorNear(f[5], 300, row, 0, 0, 255));
  EXPECT_TRUE(colorNear(f[6], 300, row, 0, 0, 255));
  EXPECT_FALSE(colorNear(f[7], 300, row, 0, 0, 255));
}

std::string fileBytes(const std::filesystem::path& path) { return platform::files::readFile(path); }

TEST(RenderClip, TheFileIsTheSameWhateverTheNumberOfWorkers) {
  const auto src = render_test::source("counter12", counterSpec());
  const auto dir = kelvara::testing::makeTempDir("render");
  std::vector<OverlayTimelineEntry> entries{
      {std::make_shared<render_test::CachedPatchOverlay>(1), MediaTime(0, 600), MediaTime(1800, 600)},
      {std::make_shared<render_test::BoxOverlay>(0, 0, 1080, 100, platform::graphics::Pixel{20, 20, 20, 128}),
       MediaTime(300, 600), MediaTime(1500, 600)},
  };
  RenderClipOptions options;
  options.enableColdOpen = true;
  std::string first;
  for (const std::size_t workers : {1u, 4u, 7u}) {
    SCOPED_TRACE(workers);
    const auto out = dir / ("clip-" + std::to_string(workers) + ".mp4");
    serviceWith(entries, workers)
        .renderClip(src, 1, 3, {}, ColdOpen{"q", 1.5, 2.5}, {}, std::nullopt, std::nullopt, options, out);
    const std::string bytes = fileBytes(out);
    if (first.empty()) {
      first = bytes;
    } else {
      EXPECT_TRUE(bytes == first) << "differs from the one-worker file";
    }
  }
  // The engine's own overlays (cached caption states, cards, the cold open's dressing) too.
  TranscriptSegment line;
  line.startTime = 1.2;
  line.endTime = 2.8;
  line.text = "Every word in its turn";
  line.tokens = {{"Every", 1.2, 1.5}, {"word", 1.5, 1.9}, {"in", 1.9, 2.1}, {"its", 2.1, 2.4}, {"turn", 2.4, 2.8}};
  options.watermarkText = "@kelvara";
  std::string firstReal;
  for (const std::size_t workers : {1u, 5u}) {
    SCOPED_TRACE(workers);
    const auto out = dir / ("real-" + std::to_string(workers) + ".mp4");
    RenderEngineService::Options serviceOptions;
    serviceOptions.exportOptions.workers = workers;
    RenderEngineService(serviceOptions)
        .renderClip(src, 1, 3, {Tagline{"Hook", true}}, ColdOpen{"q", 1.5, 2.5}, {line}, std::nullopt, std::nullopt,
                    options, out);
    const std::string bytes = fileBytes(out);
    if (firstReal.empty()) {
      firstReal = bytes;
    } else {
      EXPECT_TRUE(bytes == firstReal) << "differs from the one-worker file";
    }
  }
}

TEST(RenderClip, SilentAndMissingSoundRenderWithoutNormalising) {
  platform::LogCapture logs;
  render_test::SourceSpec silent = counterSpec();
  silent.seconds = 3;
  silent.amplitude = 0;
  render_test::SourceSpec mute = silent;
  mute.channels = 0;
  struct Case {
    const char* name;
    const render_test::SourceSpec* spec;
    bool hasAudio;
  } cases[] = {{"silent", &silent, true}, {"mute", &mute, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    const auto src = render_test::source(c.name, *c.spec);
    const auto out = kelvara::testing::makeTempDir("render") / "clip.mp4";
    serviceWith().renderClip(src, 0.5, 2.5, {}, std::nullopt, {}, std::nullopt, std::nullopt, RenderClipOptions{}, out);
    EXPECT_TRUE(logs.contains("RenderEngineService: source audio unavailable for normalization; continuing without "
                              "normalized audio"));
    const auto facts = render_test::readFileFacts(out);
    EXPECT_EQ(facts.video.packets, 60);
    EXPECT_EQ(facts.audio.present, c.hasAudio);
    if (c.hasAudio) {
      int rate = 0, channels = 0;
      const auto samples = render_test::decodeAudio(out, rate, channels);
      float peak = 0;
      for (float s : samples) peak = std::max(peak, std::abs(s));
      EXPECT_EQ(peak, 0.0f);  // no volume was applied to silence
      EXPECT_NEAR(static_cast<double>(samples.size()) / channels / rate, 2.0, 0.05);
    }
  }
  EXPECT_TRUE(temporaryAudioLeft().empty());
}

TEST(RenderClip, QuietSourceSoundGetsTheFallbackVolumeWhenNotNormalised) {
  // A source whose sound cannot be normalised (the temporary folder does not exist) is played
  // with the volume 0.891 / peak of the whole source.
  render_test::SourceSpec quiet = counterSpec();
  quiet.seconds = 3;
  quiet.amplitude = 0.25;
  const auto src = render_test::source("quiet", quiet);
  const auto out = kelvara::testing::makeTempDir("render") / "clip.mp4";
  const std::string previous = platform::files::temporaryDirectory().string();
  ::setenv("TMPDIR", (kelvara::testing::scratchRoot() / "no-such-folder").c_str(), 1);
  platform::LogCapture logs;
  try {
    serviceWith().renderClip(src, 0.5, 2.5, {}, std::nullopt, {}, std::nullopt, std::nullopt, RenderClipOptions{}, out);
  } catch (...) {
    ::setenv("TMPDIR", previous.c_str(), 1);
    throw;
  }
  ::setenv("TMPDIR", previous.c_str(), 1);
  EXPECT_TRUE(logs.contains("RenderEngineService: audio normalization failed, using source audio"));
  // Peaks of the source's sound (all of it, and the part the clip plays) and of the clip's.
  int rate = 0, channels = 0;
  const auto source = render_test::decodeAudio(src, rate, channels);
  float sourcePeak = 0, rangePeak = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    sourcePeak = std::max(sourcePeak, std::abs(source[i]));
    const double t = static_cast<double>(i / channels) / rate;
    if (t >= 0.6 && t < 2.5) rangePeak = std::max(rangePeak, std::abs(source[i]));
  }
  const auto samples = render_test::decodeAudio(out, rate, channels);
  EXPECT_EQ(channels, 1);
  float peak = 0;
  for (std::size_t i = static_cast<std::size_t>(rate) / 10; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
  EXPECT_NEAR(peak, rangePeak * 0.891 / sourcePeak, 0.04) << "source peak " << sourcePeak;
  EXPECT_GT(peak, 0.6);  // raised, not left at 0.25
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

// Pixels of the marked-word colour (gold, #FFD700) in raster rows [top, bottom).
struct GoldPixels {
  int count = 0;
  double meanX = 0;
  int lowestRow = -1;
};
GoldPixels goldIn(const VideoFrame& f, int top, int bottom) {
  GoldPixels g;
  double sumX = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < f.width; ++x) {
      const std::uint8_t* p = f.pixel(x, y);
      if (p[2] > 200 && p[1] > 170 && p[0] < 90) {
        ++g.count;
        sumX += x;
        g.lowestRow = std::max(g.lowestRow, y);
      }
    }
  if (g.count > 0) g.meanX = sumX / g.count;
  return g;
}

TEST(RenderClip, TheEnginesOverlaysAtTheirPlacesAndTimes) {
  const auto src = render_test::source("counter12", counterSpec());
  const auto out = kelvara::testing::makeTempDir("render") / "clip.mp4";
  RenderClipOptions options;
  options.enableColdOpen = true;
  options.taglineCardStyle = TaglineCardStylePreset::titleBarSlim;
  options.accentPalette = AccentPalette::gold();
  options.watermarkText = "@kelvara";
  // Clip 2–8 s with the cold open 5–7 s: the clip proper from composition 2 s. One caption line
  // at source 3–5 s (composition 3–5 s), three words.
  TranscriptSegment line;
  line.startTime = 3;
  line.endTime = 5;
  line.text = "Alpha Beta Gamma";
  line.tokens = {{"Alpha", 3.0, 3.5}, {"Beta", 3.5, 4.0}, {"Gamma", 4.0, 5.0}};
  RenderEngineService().renderClip(src, 2, 8, {Tagline{"Hook", true}}, ColdOpen{"q", 5, 7}, {line}, std::nullopt,
                                   std::nullopt, options, out);
  const auto f = render_test::framesAt(out, {4, 30, 51, 60, 70, 96, 108, 135, 160, 215});
  // Letterbox bars (#0A0A0A, 154 high) in the cold open once slid in; not before, not after.
  EXPECT_TRUE(colorNear(f[1], 540, 60, 10, 10, 10, 8));
  EXPECT_TRUE(colorNear(f[1], 540, 140, 10, 10, 10, 8));
  EXPECT_TRUE(colorNear(f[1], 540, 1860, 10, 10, 10, 8));
  // Four frames in they are half in: 77 of 154 rows show, coming from outside the frame.
  EXPECT_TRUE(colorNear(f[0], 540, 20, 10, 10, 10, 8));
  EXPECT_FALSE(colorNear(f[0], 540, 140, 10, 10, 10, 30));
  EXPECT_TRUE(colorNear(f[4], 540, 60, 200, 60, 40, 12));
  // The flash: white at 0.15 exactly at the boundary (frame 60), nothing 9 frames before.
  const Rgb flashed = meanColor(f[3], 530, 1390, 20, 20), after = meanColor(f[4], 530, 1390, 20, 20);
  EXPECT_NEAR(flashed.g - after.g, 0.15 * (255 - after.g), 8);
  EXPECT_NEAR(flashed.r - after.r, 0.15 * (255 - after.r), 8);
  // The title bar card (#141414 at 0.9) from 2 s to 7 s, 120 below the top.
  const Rgb card = meanColor(f[5], 520, 128, 40, 6);
  EXPECT_LT(card.r, 60) << card.r;
  EXPECT_TRUE(colorNear(f[9], 540, 130, 200, 60, 40, 14));  // ended at 7 s
  // The caption: the spoken word in gold, moving along the line; gone after the line.
  const GoldPixels alpha = goldIn(f[5], 1920 - 400, 1920 - 90);   // 3.2 s: "Alpha"
  const GoldPixels beta = goldIn(f[6], 1920 - 400, 1920 - 90);    // 3.6 s: "Beta"
  const GoldPixels gamma = goldIn(f[7], 1920 - 400, 1920 - 90);   // 4.5 s: "Gamma"
  EXPECT_GT(alpha.count, 300);
  EXPECT_GT(beta.count, 300);
  EXPECT_GT(gamma.count, 300);
  EXPECT_LT(alpha.meanX, beta.meanX);
  EXPECT_LT(beta.meanX, gamma.meanX);
  EXPECT_EQ(goldIn(f[8], 1920 - 400, 1920 - 90).count, 0);  // 5.33 s: the line has ended
  // The box's bottom lies 110 above the frame's bottom, the text 16 inside it.
  EXPECT_GE(gamma.lowestRow, 1920 - 126 - 14);
  EXPECT_LE(gamma.lowestRow, 1920 - 110);
}

}  // namespace
}  // namespace kelvara
