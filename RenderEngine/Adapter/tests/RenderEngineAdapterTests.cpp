// The pipeline's renderer over the engine: the options it builds, the cold-open gate, the
// normalisation answer and the still size, with real files.

#include <gtest/gtest.h>

#include "Platform/Files/Files.h"
#include "Platform/Graphics/ImageFiles.h"
#include "RenderEngine/Adapter/RenderEngineAdapter.h"
#include "RenderEngine/Audio/AudioNormalizerError.h"
#include "RenderEngine/tests/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::MediaTime;

RenderCandidate candidate(std::optional<ColdOpen> coldOpen) {
  RenderCandidate c;
  c.clipId = ClipID::random();
  c.startSeconds = 10;
  c.endSeconds = 40;
  c.taglines = {Tagline{"Hook", false}};
  c.coldOpen = std::move(coldOpen);
  c.captionLanguage = ContentLanguage::japanese;
  return c;
}

RenderOptions options(bool coldOpens) {
  RenderOptions o;
  o.outputWidth = 720;  // not read: clips are always 1080 × 1920 at 30 fps
  o.outputHeight = 1280;
  o.fps = 24;
  o.captionStyle = CaptionStylePreset::karaokePerWord;
  o.taglineCardStyle = TaglineCardStylePreset::glassOutlined;
  o.watermarkText = "@me";
  o.accentPalette = AccentPalette::coral();
  o.coldOpenEnabled = coldOpens;
  o.captionFontScale = 1.2;
  o.taglineFontScale = 0.8;
  return o;
}

TEST(RenderEngineAdapter, TheColdOpenGate) {
  struct Case {
    const char* name;
    std::optional<ColdOpen> coldOpen;
    bool enabled;
    bool on;
  } cases[] = {
      {"no cold open", std::nullopt, true, false},
      {"exactly half a second after the start", ColdOpen{"q", 10.5, 13}, true, true},
      {"0.4 s after the start", ColdOpen{"q", 10.4, 13}, true, false},
      {"before the start", ColdOpen{"q", 8, 11}, true, false},
      {"well inside", ColdOpen{"q", 20, 23}, true, true},
      {"cold opens switched off", ColdOpen{"q", 20, 23}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenderEngineAdapter::coldOpenGate(candidate(c.coldOpen), options(c.enabled)), c.on);
    EXPECT_EQ(RenderEngineAdapter::makeClipOptions(candidate(c.coldOpen), options(c.enabled)).enableColdOpen, c.on);
  }
}

TEST(RenderEngineAdapter, ClipOptionsComeFromTheOptionsAndTheCandidate) {
  const RenderClipOptions o = RenderEngineAdapter::makeClipOptions(candidate(std::nullopt), options(true));
  RenderClipOptions expected;
  expected.captionStyle = CaptionStylePreset::karaokePerWord;
  expected.taglineCardStyle = TaglineCardStylePreset::glassOutlined;
  expected.watermarkText = "@me";
  expected.accentPalette = AccentPalette::coral();
  expected.enableColdOpen = false;
  expected.captionFontScale = 1.2;
  expected.taglineCardFontScale = 0.8;  // the options' taglineFontScale
  expected.captionLanguage = ContentLanguage::japanese;  // the candidate's, never the options'
  EXPECT_EQ(o, expected);
}

TEST(RenderEngineAdapter, NothingToNormaliseIsFalseOtherFailuresAreThrown) {
  KELVARA_REQUIRE_FIXTURE(noAudio, "no-audio.mp4");
  KELVARA_REQUIRE_FIXTURE(speech, "audio-only.m4a");
  const auto dir = kelvara::testing::makeTempDir("adapter");
  std::vector<float> silence(48000, 0.0f);
  render_test::writeWav(dir / "silent.wav", 48000, 1, silence);
  RenderEngineAdapter adapter;
  EXPECT_FALSE(adapter.normalizeAudio(noAudio, dir / "a.m4a"));
  EXPECT_FALSE(adapter.normalizeAudio(dir / "silent.wav", dir / "b.m4a"));
  EXPECT_TRUE(adapter.normalizeAudio(speech, dir / "normalized_audio.m4a"));
  EXPECT_EQ(render_test::folderEntries(dir), (std::vector<std::string>{"normalized_audio.m4a", "silent.wav"}));
  try {
    adapter.normalizeAudio(speech, dir / "missing" / "c.m4a");
    ADD_FAILURE() << "normalised";
  } catch (const AudioNormalizerError& e) {
    EXPECT_EQ(e.kind(), AudioNormalizerError::Kind::writerStartFailed);
  }
}

TEST(RenderEngineAdapter, RendersAndStillsThroughTheEngine) {
  render_test::SourceSpec spec;
  spec.seconds = 6;
  const auto src = render_test::source("counter6", spec);
  const auto dir = kelvara::testing::makeTempDir("adapter");
  RenderEngineAdapter adapter;
  RenderCandidate c = candidate(ColdOpen{"q", 3, 4});
  c.startSeconds = 1;
  c.endSeconds = 3;
  // The cold open plays: 1 s of it, then the clip.
  adapter.renderClip(src, c, std::nullopt, std::nullopt, options(true), dir / "clip.mp4");
  const auto facts = render_test::readFileFacts(dir / "clip.mp4");
  EXPECT_EQ(facts.video.width, 1080);
  EXPECT_EQ(facts.video.height, 1920);
  EXPECT_EQ(facts.video.packets, 90);
  const auto first = render_test::framesAt(dir / "clip.mp4", {0}).at(0);
  EXPECT_EQ(render_test::readCounter(first, render_test::centredWindow(640, 360, 1.05), 640, 360), 90);

  const auto issue = adapter.renderFramedThumbnail(src, std::nullopt, dir / "vstill.jpg", 1, 3);
  (void)issue;  // the verdict of a synthetic picture is the analysis's business
  const auto still = platform::graphics::readJpeg(dir / "vstill.jpg");
  EXPECT_EQ(still.width(), 540);
  EXPECT_EQ(still.height(), 960);
  adapter.generateThumbnail(src, MediaTime(600, 600), dir / "thumb.jpg");
  const auto thumb = platform::graphics::readJpeg(dir / "thumb.jpg");
  EXPECT_EQ(thumb.width(), 540);
  EXPECT_EQ(thumb.height(), 304);
}

}  // namespace
}  // namespace kelvara
