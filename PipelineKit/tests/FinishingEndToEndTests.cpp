// The end of a run over a real analysis, through the real render engine: the talking-head fixture
// analysed by the real passes (FFmpeg, PocketSphinx, OpenCV, SQLite, the stand-in over HTTP),
// then the enhancement pass, the caption build, the Render pass and a re-render, rendered by the
// engine behind its RenderProviding adapter. The engine's overlay timeline is watched through its
// own hook, so the tests see what each clip's card and captions say.

#include <gtest/gtest.h>

#ifdef KELVARA_HAS_RENDER_ADAPTER

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "PipelineKit/Analysis/AnalyzeVideo.h"
#include "PipelineKit/Analysis/FinishVideo.h"
#include "PipelineKit/Passes/CloudEnhancePass.h"
#include "PipelineKit/Passes/RenderPass.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/Services/CaptionService.h"
#include "PipelineKit/Services/ClipRenderService.h"
#include "PipelineKit/tests/EnhancementTestSupport.h"
#include "Platform/Files/Files.h"
#include "Platform/Graphics/ImageFiles.h"
#include "Platform/Media/MediaAsset.h"
#include "RenderEngine/Adapter/RenderEngineAdapter.h"
#include "RenderEngine/Overlays/SubtitleOverlay.h"
#include "RenderEngine/Overlays/TaglineCardOverlay.h"
#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "tests/support/ScopedEnv.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using FileName = ArtifactStore::FileName;

// What the engine's overlay timeline held for each render, in render order.
struct Timelines {
  struct Render {
    std::vector<std::string> cardTexts;
    std::vector<std::string> captionTexts;
    RenderClipOptions options;
  };
  std::mutex mutex;
  std::vector<Render> renders;

  // The returned options hold a hook that captures `this`, so this object must stay in place and
  // outlive every engine built from them.
  RenderEngineService::Options engineOptions() {
    RenderEngineService::Options o;
    o.overlayEntries = [this](const std::vector<Tagline>& taglines, const std::optional<ColdOpen>& coldOpen,
                              const std::vector<TranscriptSegment>& captions, double clipStart, platform::MediaTime duration,
                              const RenderClipOptions& options) {
      // The entries come from the engine's own builder and are returned unchanged, so watching
      // them does not alter what is rendered.
      auto entries = RenderEngineService::makeOverlayEntries(taglines, coldOpen, captions, clipStart, duration, options);
      Render seen;
      seen.options = options;
      for (const auto& e : entries) {
        // Both kinds of card feed the same list, so a test can check the card's text whatever
        // class the chosen style produces.
        if (const auto* card = dynamic_cast<const TaglineCardOverlay*>(e.overlay.get())) seen.cardTexts.push_back(card->fields().text);
        if (const auto* title = dynamic_cast<const TitleCardOverlay*>(e.overlay.get())) seen.cardTexts.push_back(title->fields().text);
        if (const auto* line = dynamic_cast<const SubtitleOverlay*>(e.overlay.get())) seen.captionTexts.push_back(line->fields().text);
      }
      // The lock covers only the append; `seen` is local until then.
      std::lock_guard lock(mutex);
      renders.push_back(std::move(seen));
      return entries;
    };
    return o;
  }
};

class FinishingEndToEnd : public ::testing::Test {
 protected:
  // The analysis runs once for the whole suite because it is the costly part. An early return
  // leaves cloud_ null, which is what SetUp looks at to skip each test.
  static void SetUpTestSuite() {
    if (!standin::StandinProcess::available()) return;
    const fs::path fixture = testing::fixturesDir() / "talking-head.mp4";
    if (!fs::exists(fixture)) return;
    cloud_ = new testing::CloudSession();
    baseURL_ = new testing::ScopedEnv("KELVARA_CLOUD_BASE_URL", cloud_->server.baseURL());
    const CoreContainer core(testing::coreOptions(cloud_->registration));
    const auto services = core.analysisServices();
    const auto analysis = analyzeVideo({fixture, PassType::evaluate, ContentLanguage::english, PipelineConfig(30, 3)}, services);
    // Copied to the heap because `core` and its services end with this function, while the tests
    // need the record later.
    video_ = new LibraryVideo(*findLibraryVideo(analysis.videoId, *services.database));
    analysedFolder_ = new fs::path(analysis.artifactFolder);
  }
  // Deletes in the reverse order of creation, so the address override goes before the server it
  // points to. After a skipped set-up all four are null and the deletes do nothing.
  static void TearDownTestSuite() {
    delete analysedFolder_;
    delete video_;
    delete baseURL_;
    delete cloud_;
  }

  void SetUp() override {
    if (!cloud_) GTEST_SKIP() << "needs kelvara-cloud-standin and the talking-head fixture";
    video = *video_;
    // Every test works on its own copy of the analysed folder, so the files one test writes or
    // replaces never reach the other.
    fs::copy(*analysedFolder_, store.directory(video.id), fs::copy_options::recursive);
    client = cloud_->client();
  }

  fs::path folder() const { return store.directory(video.id); }
  TranscribePass::Output transcript() const { return store.read<TranscribePass::Output>(FileName::pass2Transcript, video.id); }

  static testing::CloudSession* cloud_;
  static testing::ScopedEnv* baseURL_;
  static LibraryVideo* video_;
  static fs::path* analysedFolder_;

  // This x264 preset gives up compression for speed; the tests check sizes, rates and texts, not
  // picture quality.
  testing::ScopedEnv preset{"KELVARA_X264_PRESET", "ultrafast"};
  ArtifactStore store{testing::makeTempDir("artifacts")};
  LibraryVideo video;
  std::shared_ptr<LLMServiceClient> client;
  // Must stay declared above `renderer`: members are built in order and destroyed in reverse, and
  // the renderer's hook points into this object.
  Timelines timelines;
  RenderEngineAdapter renderer{RenderEngineService(timelines.engineOptions())};
};

testing::CloudSession* FinishingEndToEnd::cloud_ = nullptr;
testing::ScopedEnv* FinishingEndToEnd::baseURL_ = nullptr;
LibraryVideo* FinishingEndToEnd::video_ = nullptr;
fs::path* FinishingEndToEnd::analysedFolder_ = nullptr;

// Enhance, caption, render, as a run ends: each clip's captions say the words the transcript
// timed inside its window and start on them; the rendered card shows the enhanced tagline and
// the rendered captions are the caption cues; the files are finished 1080 × 1920, 30 fps clips
// with sound and stills of at most 540 × 960, and nothing temporary is left.
TEST_F(FinishingEndToEnd, ARunEndsWithTheEnhancedTaglinesAndTheCaptionsInTheRenderedClips) {
  const auto evaluated = store.read<EvaluatePass::Output>(FileName::pass4Evaluated, video.id).evaluatedCandidates;
  ASSERT_FALSE(evaluated.empty());
  const std::string runId = JobID::random().uuidString();
  std::vector<std::string> cloudErrors;
  std::mutex m;
  const auto enhanced = CloudEnhancePass::run(video, evaluated, client, store, runId, [&](const std::string& e) {
    // The lock keeps the list intact should the pass report errors from more than one thread.
    std::lock_guard lock(m);
    cloudErrors.push_back(e);
  });
  ASSERT_TRUE(enhanced);
  EXPECT_TRUE(cloudErrors.empty());

  // The Render step: captions again (every file reused), then the pass.
  const auto clips = clipsOfTheRun(video.id, store);
  ASSERT_EQ(clips.size(), evaluated.size());
  const auto words = transcript();
  std::vector<CaptionService::ClipWindow> windows;
  for (const auto& c : clips) windows.push_back({*ClipID::parse(c.clipId), c.startSeconds, c.endSeconds});
  // Wraps the same client, so a punctuation request made while building the captions would show up
  // in the count checked below.
  auto counting = std::make_shared<testing::CountingService>(client);
  const auto cues = CaptionService::buildCaptions(windows, words.language, words.segments, counting, store, video.id, runId);
  EXPECT_EQ(counting->punctuationCalls, 0);

  // The lookup below compares doubles exactly, so a cue must carry the very start time of a token,
  // not one worked out to be close to it. It also means cue times run on the transcript's clock
  // and not from the clip's start.
  std::set<double> tokenStarts;
  for (const auto& s : words.segments) {
    for (const auto& t : s.tokens) tokenStarts.insert(t.startTime);
  }
  for (const auto& w : windows) {
    SCOPED_TRACE(w.clipId.uuidString());
    const auto& clipCues = cues.at(w.clipId);
    ASSERT_FALSE(clipCues.empty());
    std::vector<std::string> spoken, said;
    for (const auto& s : words.segments) {
      for (const auto& t : s.tokens) {
        // Any overlap counts, with strict bounds. For a window from 10 to 20, a token from 9.8 to
        // 10.2 is in, while one ending at exactly 10 or starting at exactly 20 is out.
        if (t.startTime < w.endSeconds && t.endTime > w.startSeconds) {
          // Both sides go through plainWords, so restored punctuation and capitals make no
          // difference: "Don't," and "don't" both become "dont". A token of ASCII punctuation
          // alone adds nothing.
          for (const auto& x : testing::plainWords(t.text)) spoken.push_back(x);
        }
      }
    }
    for (const auto& cue : clipCues) {
      for (const auto& x : testing::plainWords(cue.text)) said.push_back(x);
      EXPECT_TRUE(tokenStarts.contains(cue.startTime)) << cue.text << " starts at " << cue.startTime;
    }
    // Comparing whole sequences catches a word that is dropped, repeated or out of order.
    EXPECT_EQ(said, spoken);
  }

  RenderOptions options;
  options.taglineCardStyle = TaglineCardStylePreset::stickerBouncy;
  options.accentPalette = AccentPalette::gold();
  options.coldOpenEnabled = true;
  std::vector<RenderResult> reported;
  const auto results = RenderPass::run(video, clips, cues, words.language, renderer, store, options, {}, nullptr,
                                       [&](const RenderResult& r) { reported.push_back(r); });
  ASSERT_EQ(results.size(), clips.size());
  // The callback must deliver the same results in the same order as the return value.
  EXPECT_EQ(reported, results);

  // The loop pairs clips, results, renders and enhanced records by index, so the counts are
  // asserted first; the record's clip id is checked as well.
  ASSERT_EQ(timelines.renders.size(), clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    SCOPED_TRACE(clips[i].clipId);
    const ClipID id = *ClipID::parse(clips[i].clipId);
    ASSERT_TRUE(results[i].success) << results[i].error.value_or("");
    const auto& record = enhanced->enhancedCandidates[i];
    ASSERT_EQ(record.clipId, clips[i].clipId);
    ASSERT_FALSE(record.improvedTaglines.empty());
    // The one-element list also rules out a second card in the same clip.
    EXPECT_EQ(timelines.renders[i].cardTexts, std::vector<std::string>{record.improvedTaglines.front().text});
    std::vector<std::string> lines;
    for (const auto& cue : cues.at(id)) lines.push_back(cue.text);
    EXPECT_EQ(timelines.renders[i].captionTexts, lines);

    const auto info = platform::probeAsset(folder() / FileName::render(id));
    ASSERT_EQ(info.videoTracks.size(), 1u);
    EXPECT_EQ(info.videoTracks[0].naturalWidth, 1080);
    EXPECT_EQ(info.videoTracks[0].naturalHeight, 1920);
    // The frame rate is a floating-point value, hence a tolerance and not an exact comparison.
    EXPECT_NEAR(info.videoTracks[0].nominalFrameRate, 30, 1e-6);
    EXPECT_EQ(info.audioTracks.size(), 1u);
    ASSERT_TRUE(results[i].thumbnailPath);
    const auto still = platform::graphics::readJpeg(*results[i].thumbnailPath);
    EXPECT_LE(still.width(), 540);
    EXPECT_LE(still.height(), 960);
  }
  EXPECT_TRUE(store.exists(FileName::normalizedAudio, video.id));
  // Looks for ".tmp" anywhere in a name, as more may follow it, but for ".partial" only at the
  // end.
  for (const auto& e : fs::directory_iterator(folder())) {
    const auto name = e.path().filename().string();
    EXPECT_TRUE(name.find(".tmp") == std::string::npos && !name.ends_with(".partial")) << name;
  }
}

// A re-render of one clip with a new caption style replaces that clip's file and still and
// nothing else: the project's settings, the other clips, the sound and the caption file stay.
TEST_F(FinishingEndToEnd, AReRenderWithANewStyleReplacesTheClipsFileAndStillAndNothingElse) {
  RenderOptions options;
  options.captionStyle = CaptionStylePreset::boldWord;
  options.taglineCardStyle = TaglineCardStylePreset::titleCardWhite;
  options.accentPalette = AccentPalette::gold();
  const auto clips = clipsOfTheRun(video.id, store);
  FinishingServices services{nullptr, store, client};
  // This first render sets the baseline: it produces the files to compare with and passes on the
  // style options that the re-render is later expected to keep.
  ASSERT_EQ(renderVideoClips(video, services, renderer, options, JobID::random().uuidString()).size(), clips.size());

  // A file counts as written when it is another file now (a new inode: replaced) or its bytes differ.
  auto identity = [](const fs::path& p) {
    // The `struct` keyword is needed because stat is also the name of the function called next.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return std::pair{static_cast<std::uint64_t>(st.st_ino), platform::files::readFile(p)};
  };
  std::map<std::string, std::pair<std::uint64_t, std::string>> before;
  // Taken after the full render and before the re-render, so any difference found later comes from
  // the re-render alone.
  for (const auto& e : fs::directory_iterator(folder())) before[e.path().filename().string()] = identity(e.path());
  Candidate candidate;
  const auto& chosen = clips.front();
  candidate.id = *ClipID::parse(chosen.clipId);
  candidate.videoId = video.id;
  candidate.startSeconds = chosen.startSeconds;
  candidate.endSeconds = chosen.endSeconds;
  candidate.taglines = chosen.taglines;
  // Only the caption style is set; the edit says nothing about the tagline card.
  ClipEdit edit;
  edit.captionStyle = CaptionStylePreset::karaokePerWord;
  const auto result = ClipRenderService::rerender(video, candidate, edit, renderer, client, store);
  ASSERT_TRUE(result.success);
  // The re-render is the latest to pass through the hook, so its record is the last one.
  EXPECT_EQ(timelines.renders.back().options.captionStyle, CaptionStylePreset::karaokePerWord);
  // rerender() was not handed the RenderOptions, so titleCardWhite has to come from what the first
  // render kept.
  EXPECT_EQ(timelines.renders.back().options.taglineCardStyle, TaglineCardStylePreset::titleCardWhite);

  std::set<std::string> changed;
  for (const auto& e : fs::directory_iterator(folder())) {
    const auto name = e.path().filename().string();
    // A name that was not there before counts as changed, so a stray new file fails the test too.
    // Checking contains() first also keeps operator[] from adding an empty entry.
    if (!before.contains(name) || before[name] != identity(e.path())) changed.insert(name);
  }
  // Exact equality works both ways: the clip's file and still must both have been replaced, and no
  // other file in the folder may differ.
  EXPECT_EQ(changed, (std::set<std::string>{FileName::render(candidate.id), FileName::vstill(candidate.id)}));
  EXPECT_EQ(platform::probeAsset(folder() / FileName::render(candidate.id)).videoTracks.at(0).naturalWidth, 1080);
}

}  // namespace
}  // namespace kelvara

#endif  // KELVARA_HAS_RENDER_ADAPTER
