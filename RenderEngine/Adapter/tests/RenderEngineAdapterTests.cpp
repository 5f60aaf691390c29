// The pipeline's renderer over the engine: the options it builds, the cold-open gate, the
// normalisation answer and the still size, with real files; the Render pass through it with one
// clip in flight and with several.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "PipelineKit/Passes/RenderPass.h"
#include "Platform/Files/Files.h"
#include "Platform/Graphics/ImageFiles.h"
#include "RenderEngine/Adapter/RenderEngineAdapter.h"
#include "RenderEngine/Audio/AudioNormalizerError.h"
#include "RenderEngine/tests/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::MediaTime;

// The clip runs from 10 to 40 s, and the quotes in the gate test are placed against that start.
// Tests on real files must move the range into their shorter source.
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

// The two font scales differ (1.2 and 0.8) so that swapping them in makeClipOptions would show up
// in the comparison.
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

// The gate's edge is tested from both sides. 10, 10.5 and their difference are exact in binary
// floating point, so the half-second case does not hang on rounding.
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
    // The built options must carry the gate's answer, so each case is checked through both
    // functions.
    EXPECT_EQ(RenderEngineAdapter::makeClipOptions(candidate(c.coldOpen), options(c.enabled)).enableColdOpen, c.on);
  }
}

TEST(RenderEngineAdapter, ClipOptionsComeFromTheOptionsAndTheCandidate) {
  const RenderClipOptions o = RenderEngineAdapter::makeClipOptions(candidate(std::nullopt), options(true));
  // Fields not set here keep their defaults, and the structs are compared as a whole.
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
  // The samples are all zero: here a track exists but holds no sound, which is the other way to
  // get false besides having no track.
  std::vector<float> silence(48000, 0.0f);
  render_test::writeWav(dir / "silent.wav", 48000, 1, silence);
  RenderEngineAdapter adapter;
  EXPECT_FALSE(adapter.normalizeAudio(noAudio, dir / "a.m4a"));
  EXPECT_FALSE(adapter.normalizeAudio(dir / "silent.wav", dir / "b.m4a"));
  EXPECT_TRUE(adapter.normalizeAudio(speech, dir / "normalized_audio.m4a"));
  // The exact listing shows that the two false answers left no a.m4a or b.m4a behind, and that the
  // successful run left nothing beside its output.
  EXPECT_EQ(render_test::folderEntries(dir), (std::vector<std::string>{"normalized_audio.m4a", "silent.wav"}));
  // The output's folder does not exist, so the writer cannot start. The error's kind must come
  // through the adapter unchanged instead of becoming false.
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
  // The source is only 6 s long, so the clip is moved to 1–3 s. The quote at 3 s starts 2 s after
  // the clip does, which opens the gate.
  RenderCandidate c = candidate(ColdOpen{"q", 3, 4});
  c.startSeconds = 1;
  c.endSeconds = 3;
  // The cold open plays: 1 s of it, then the clip.
  adapter.renderClip(src, c, std::nullopt, std::nullopt, options(true), dir / "clip.mp4");
  const auto facts = render_test::readFileFacts(dir / "clip.mp4");
  EXPECT_EQ(facts.video.width, 1080);
  EXPECT_EQ(facts.video.height, 1920);
  // 1 s of cold open and 2 s of clip make 3 s, which is 90 frames at 30 fps.
  EXPECT_EQ(facts.video.packets, 90);
  const auto first = render_test::framesAt(dir / "clip.mp4", {0}).at(0);
  // The first frame must show the source's picture at 3 s, counter 90 at 30 fps. If the clip came
  // first it would be the picture at 1 s, counter 30. That the packet count is also 90 is a
  // coincidence.
  EXPECT_EQ(render_test::readCounter(first, render_test::centredWindow(640, 360, 1.05), 640, 360), 90);

  const auto issue = adapter.renderFramedThumbnail(src, std::nullopt, dir / "vstill.jpg", 1, 3);
  (void)issue;  // the verdict of a synthetic picture is the analysis's business
  const auto still = platform::graphics::readJpeg(dir / "vstill.jpg");
  EXPECT_EQ(still.width(), 540);
  EXPECT_EQ(still.height(), 960);
  // 600 units at timescale 600 is one second.
  adapter.generateThumbnail(src, MediaTime(600, 600), dir / "thumb.jpg");
  const auto thumb = platform::graphics::readJpeg(dir / "thumb.jpg");
  EXPECT_EQ(thumb.width(), 540);
  // This still keeps the source's shape inside 540 × 960: 640 × 360 scaled to a width of 540 is
  // 303.75 high, rounded to 304. The framed still above fills the whole box instead.
  EXPECT_EQ(thumb.height(), 304);
}

// Forwards to the engine's renderer and holds the first clip's render until a second one has
// started (for at most a minute), so that a run of several in flight really overlaps.
class OverlapWitness final : public RenderProviding {
 public:
  // Keeps only a reference, so the adapter must outlive the witness.
  explicit OverlapWitness(RenderEngineAdapter& inner) : inner_(inner) {}
  bool normalizeAudio(const std::filesystem::path& s, const std::filesystem::path& o) override {
    return inner_.normalizeAudio(s, o);
  }
  void renderClip(const std::filesystem::path& s, const RenderCandidate& c, const std::optional<std::filesystem::path>& t,
                  const std::optional<std::filesystem::path>& a, const RenderOptions& o,
                  const std::filesystem::path& out) override {
    {
      // The lock covers only the counting and waiting. Held during the inner render, it would
      // force the clips to run one after another.
      std::unique_lock lock(mutex_);
      const int me = started_++;
      cv_.notify_all();
      // With one clip at a time no second render can start before the first returns, so waiting
      // would only burn the full minute. Otherwise wait_for gives up the mutex while it waits,
      // which lets the second call in to raise started_. The predicate is also tested before
      // waiting, so an early second start is not missed, and a timeout leaves overlapped_ false.
      if (me == 0 && inner_.clipsAtOnce() > 1) overlapped_ = cv_.wait_for(lock, std::chrono::minutes(1), [&] { return started_ > 1; });
    }
    inner_.renderClip(s, c, t, a, o, out);
  }
  std::size_t clipsAtOnce() const override { return inner_.clipsAtOnce(); }
  void generateThumbnail(const std::filesystem::path& v, MediaTime at, const std::filesystem::path& o) override {
    inner_.generateThumbnail(v, at, o);
  }
  std::optional<FramingIssue> renderFramedThumbnail(const std::filesystem::path& v, const std::optional<std::filesystem::path>& t,
                                                    const std::filesystem::path& o, double start, double end) override {
    return inner_.renderFramedThumbnail(v, t, o, start, end);
  }
  // Takes no lock, so read it after the pass has returned.
  bool overlapped() const { return overlapped_; }

 private:
  RenderEngineAdapter& inner_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int started_ = 0;
  bool overlapped_ = false;
};

// x264's bits depend on its thread count: the encoder's threads must not follow how many clips
// render at once, or the same clips would come out different from one run to the next.
TEST(RenderEngineAdapter, TheRenderPassWritesTheSameBytesWithOneClipOrSeveralInFlight) {
  render_test::SourceSpec spec;
  spec.seconds = 6;
  const auto src = render_test::source("counter6", spec);
  LibraryVideo video;
  video.id = VideoID::random();
  video.title = "overlap";
  video.resolution = VideoResolution{640, 360};
  video.filePath = src.string();
  std::vector<EvaluatePass::EvaluatedCandidate> clips;
  // The ranges are 1.5, 1.5 and 1.2 s long, and the first two share the source from 1.5 to 2.0 s.
  // The clips are built once, outside the loop, so both runs get the same ids.
  for (const auto& [start, end] : {std::pair{0.5, 2.0}, {1.5, 3.0}, {3.0, 4.2}}) {
    EvaluatePass::EvaluatedCandidate c;
    c.clipId = ClipID::random().uuidString();
    c.startSeconds = start;
    c.endSeconds = end;
    c.taglines = {Tagline{"Hook", false}};
    clips.push_back(c);
  }
  RenderOptions look = options(false);
  TranscriptSegment caption;
  // 1.6–2.8 s lies inside the second clip's 1.5–3.0 s, and the cue is filed under that clip's id
  // alone. One of the three clips therefore has caption work the others do not.
  caption.startTime = 1.6;
  caption.endTime = 2.8;
  caption.text = "side by side";
  const RenderPass::CaptionCues cues{{*ClipID::parse(clips[1].clipId), {caption}}};

  std::map<std::size_t, std::vector<std::string>> files;  // clips at once → each clip's file
  // Three equals the number of clips, so the second run may have all of them in flight.
  for (const std::size_t inFlight : {1u, 3u}) {
    SCOPED_TRACE(inFlight);
    RenderEngineService::Options serviceOptions;
    serviceOptions.clipsAtOnce = inFlight;
    RenderEngineAdapter adapter{RenderEngineService(serviceOptions)};
    OverlapWitness renderer(adapter);
    // Each run gets its own empty store, so the second cannot pick up files from the first.
    const ArtifactStore store(kelvara::testing::makeTempDir("overlap"));
    const auto results = RenderPass::run(video, clips, cues, ContentLanguage::english, renderer, store, look, {}, nullptr, nullptr);
    ASSERT_EQ(results.size(), clips.size());
    // Without a proven overlap, equal files would say nothing about rendering in parallel. The run
    // with one clip must report none.
    EXPECT_EQ(renderer.overlapped(), inFlight > 1);
    for (const auto& r : results) {
      ASSERT_TRUE(r.success) << r.error.value_or("");
      // The bytes are kept in memory in the order of the results. The comparison below pairs them
      // by position, so it also relies on both runs returning the clips in the same order.
      files[inFlight].push_back(platform::files::readFile(*r.videoPath));
    }
  }
  ASSERT_EQ(files[1].size(), files[3].size());
  for (std::size_t i = 0; i < files[1].size(); ++i) {
    // Two empty files would compare equal, so emptiness is ruled out first.
    EXPECT_FALSE(files[1][i].empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole video files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(files[1][i] == files[3][i]) << "clip " << i << " differs";
  }
}

}  // namespace
}  // namespace kelvara
