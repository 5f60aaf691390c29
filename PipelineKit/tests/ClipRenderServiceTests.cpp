// The single-clip re-render: its three pure rules, and re-renders of a real source video through
// the Render pass with a renderer of test code that writes real small files, captions from the
// stand-in over HTTP.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "PipelineKit/Passes/RenderPass.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Services/CaptionService.h"
#include "PipelineKit/Services/ClipRenderService.h"
#include "PipelineKit/tests/EnhancementTestSupport.h"
#include "PipelineKit/tests/SmallClipRenderer.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using FileName = ArtifactStore::FileName;
using testing::SmallClipRenderer;

// Checks how a stored clip and the user's edit become the candidate and options a renderer
// receives, and what a re-render reads, writes and leaves alone. The rule tests call the static
// functions of ClipRenderService on plain values. The fixture tests first put a transcript and
// project settings into a temporary store, then call rerender, which takes captions from the
// clip's document or has them built, and passes the result to the renderer. They judge the outcome
// by the calls the renderer recorded, the calls the language service counted and the files in the
// video's folder.
Candidate storedClip(double start, double end, std::optional<std::vector<Tagline>> taglines = std::nullopt) {
  Candidate c;
  c.id = ClipID::random();
  // A random id, so it does not match the fixture's video. The files checked below are all looked
  // up under the id of the LibraryVideo handed to rerender, not under this one.
  c.videoId = VideoID::random();
  c.startSeconds = start;
  c.endSeconds = end;
  // An absent list and an empty list are different inputs here; the rule tests try both.
  c.taglines = std::move(taglines);
  return c;
}

// Starts from a default ClipEdit, in which nothing is edited, so a test states just the fields it
// changes and the rest must fall back to the clip or the project.
ClipEdit edited(const std::function<void(ClipEdit&)>& change) {
  ClipEdit e;
  change(e);
  return e;
}

// --- The pure rules ---------------------------------------------------------------------------------

TEST(ClipRenderServiceRules, TheEditedCandidate) {
  // The flags differ between neighbours, so a result that took the wording from one entry and the
  // flag from another would show.
  const std::vector<Tagline> three{{"one", true}, {"two", false}, {"three", true}};
  const struct {
    const char* name;
    Candidate candidate;
    ClipEdit edit;
    // The window expected after clean-up. The length is made up by moving the end, not the start:
    // 12.0 to 12.4 becomes 12.0 to 13.0, and a start of 3 with an end that is no number becomes 3
    // to 4.
    double start, end;
    // The result holds at most one tagline, the chosen one. Index 7 in a list of three is held to
    // 2 and gives "three"; index -1 is held to 0 and gives "one".
    std::vector<Tagline> taglines;
  } cases[] = {
      {"an index past the end takes the last", storedClip(5, 20, three), edited([](ClipEdit& e) { e.taglineIndex = 7; }), 5, 20, {{"three", true}}},
      {"a negative index takes the first", storedClip(5, 20, three), edited([](ClipEdit& e) { e.taglineIndex = -1; }), 5, 20, {{"one", true}}},
      {"the user's wording keeps the check flag", storedClip(5, 20, three), edited([](ClipEdit& e) { e.taglineIndex = 1; e.taglineText = "mine"; }), 5, 20,
       {{"mine", false}}},
      {"no taglines: the wording has nothing to go on", storedClip(5, 20), edited([](ClipEdit& e) { e.taglineText = "mine"; }), 5, 20, {}},
      {"an empty list likewise", storedClip(5, 20, std::vector<Tagline>{}), edited([](ClipEdit& e) { e.taglineText = "mine"; }), 5, 20, {}},
      {"a clip shorter than a second is lengthened", storedClip(12.0, 12.4), {}, 12.0, 13.0, {}},
      {"a negative start becomes 0", storedClip(-0.5, 10), {}, 0, 10, {}},
      {"a start that is no number becomes 0", storedClip(std::nan(""), 10), {}, 0, 10, {}},
      {"an end that is no number", storedClip(3, std::nan("")), {}, 3, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = ClipRenderService::makeEvaluatedCandidate(c.candidate, c.edit);
    EXPECT_EQ(e.clipId, c.candidate.id.uuidString());
    EXPECT_EQ(e.startSeconds, c.start);
    EXPECT_EQ(e.endSeconds, c.end);
    EXPECT_EQ(e.taglines, c.taglines);
  }
  // Sets the optional fields to values unlike the fallbacks checked further down, so a field that
  // was not carried over cannot pass by chance.
  Candidate full = storedClip(1, 9, three);
  full.coldOpen = ColdOpen{"q", 2, 5};
  full.integrityRisk = IntegrityRisk::high;
  full.qualityScore = 4;
  full.rank = 2;
  full.defects = std::vector<std::string>{"severed_payoff"};
  auto e = ClipRenderService::makeEvaluatedCandidate(full, {});
  EXPECT_EQ(e.coldOpen, full.coldOpen);
  EXPECT_EQ(e.integrityRisk, IntegrityRisk::high);
  EXPECT_EQ(e.qualityScore, 4);
  EXPECT_EQ(e.rank, 2);
  EXPECT_EQ(e.defects, std::vector<std::string>{"severed_payoff"});
  EXPECT_FALSE(e.isComplete);
  // A candidate without these optional fields gets fallbacks: low risk, a score of 1, no defects,
  // and the largest 64-bit integer as rank, so a real rank compares lower.
  e = ClipRenderService::makeEvaluatedCandidate(storedClip(1, 9), {});
  EXPECT_EQ(e.integrityRisk, IntegrityRisk::low);
  EXPECT_EQ(e.qualityScore, 1);
  EXPECT_EQ(e.rank, std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(e.defects.empty());
}

// Overrides are matched to cues by position. Three texts over five cues touch cues 0 to 2 at most,
// and a text equal to the cue's own counts as no change.
TEST(ClipRenderServiceRules, RewordedCaptionsKeepTheirPlaceAndLoseTheirWordTimesOnlyWhereChanged) {
  std::vector<TranscriptSegment> cues;
  for (int i = 0; i < 5; ++i) cues.push_back(testing::segment(i, i + 1, "line " + std::to_string(i)));
  const auto out = ClipRenderService::applyCaptionTextOverrides({"changed zero", "line 1", "changed two"}, cues);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].text, "changed zero");
  // The old word times belong to words that are no longer there, so they are dropped, while the
  // cue's id, start and end stay.
  EXPECT_TRUE(out[0].tokens.empty());
  EXPECT_EQ(out[0].id, cues[0].id);
  EXPECT_EQ(out[0].startTime, 0);
  EXPECT_EQ(out[0].endTime, 1);
  EXPECT_EQ(out[0].confidence, cues[0].confidence);
  EXPECT_EQ(out[1], cues[1]);  // the same text: its word times stay
  EXPECT_EQ(out[2].text, "changed two");
  EXPECT_EQ(out[3], cues[3]);
  EXPECT_EQ(out[4], cues[4]);
  // Surplus overrides are ignored: a text without a cue at its position creates none, so no cues
  // give no cues and one cue gives one.
  EXPECT_TRUE(ClipRenderService::applyCaptionTextOverrides({"a", "b"}, {}).empty());
  EXPECT_EQ(ClipRenderService::applyCaptionTextOverrides({"a", "b", "c"}, {cues[0]}).size(), 1u);
}

TEST(ClipRenderServiceRules, TheClipsEditLaidOverTheProjectSettings) {
  // Every value set here is meant to be recognisable in the options. The two font scales differ,
  // so swapping captions and tagline cards would be noticed.
  RenderSettings project;
  project.captionStyle = CaptionStylePreset::phraseBlock;
  project.taglineCardStyle = TaglineCardStylePreset::glassOutlined;
  project.coldOpenEnabled = true;
  project.watermarkText = "@me";
  project.accentPalette = AccentPalette::green();
  project.captionFontScale = 1.3;
  project.taglineCardFontScale = 0.9;

  // An empty edit passes the project's look through unchanged.
  auto o = ClipRenderService::makeRenderOptions(project, {});
  EXPECT_EQ(o, (RenderOptions{1080, 1920, 30, CaptionStylePreset::phraseBlock, TaglineCardStylePreset::glassOutlined, "@me",
                              AccentPalette::green(), true, 1.3, 0.9}));
  // Each style and scale in the edit replaces its project counterpart independently; the
  // watermark, palette and cold open still come from the project. In the expected value the
  // caption scale 0.8 stands before the card scale 1.1.
  o = ClipRenderService::makeRenderOptions(project, edited([](ClipEdit& e) {
                                             e.taglineStyle = TaglineCardStylePreset::titleBarSlim;
                                             e.taglineFontScale = 1.1;
                                             e.captionStyle = CaptionStylePreset::minimalBottom;
                                             e.captionFontScale = 0.8;
                                           }));
  EXPECT_EQ(o, (RenderOptions{1080, 1920, 30, CaptionStylePreset::minimalBottom, TaglineCardStylePreset::titleBarSlim, "@me",
                              AccentPalette::green(), true, 0.8, 1.1}));
  // Switching the tagline off wins over a style chosen in the same edit, so the card style must be
  // none and not titleBarSlim.
  o = ClipRenderService::makeRenderOptions(project, edited([](ClipEdit& e) {
                                             e.taglineEnabled = false;
                                             e.introEnabled = false;
                                             e.taglineStyle = TaglineCardStylePreset::titleBarSlim;
                                           }));
  EXPECT_EQ(o.taglineCardStyle, TaglineCardStylePreset::none);
  EXPECT_FALSE(o.coldOpenEnabled);
  // The clip's intro switch can turn the project's cold open off but not on: both must allow it,
  // so introEnabled true over a project with false stays false.
  project.coldOpenEnabled = false;
  EXPECT_FALSE(ClipRenderService::makeRenderOptions(project, edited([](ClipEdit& e) { e.introEnabled = true; })).coldOpenEnabled);
  // A project without cards draws none, whatever style the clip asks for (the editor says "Not in
  // project" there).
  project.taglineCardStyle = TaglineCardStylePreset::none;
  EXPECT_EQ(ClipRenderService::makeRenderOptions(project, edited([](ClipEdit& e) {
              e.taglineStyle = TaglineCardStylePreset::titleBarSlim;
            })).taglineCardStyle,
            TaglineCardStylePreset::none);
}

// --- Re-renders -------------------------------------------------------------------------------------

class ClipRenderServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at this point, which leaves cloud and service null; the test
    // body does not run then.
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    KELVARA_REQUIRE_FIXTURE(source, "talking-head.mp4");
    cloud = std::make_unique<testing::CloudSession>();
    // Wraps the real client, so requests still go out over HTTP while the tests can read how many
    // calls were made.
    service = std::make_shared<testing::CountingService>(testing::fastClient(*cloud));
    video = testing::videoAt(source);
    folder = store.directory(video.id);
    // The third segment is spaced so that a window ending at 12.4 yields only "yes" and one ending
    // at 13.0 yields "indeed" as well. The test of the moved window depends on this.
    transcript = {testing::spoken(1, "we should talk about the weather today"),
                  testing::spoken(6, "rivers and lakes hold most of the fresh water"),
                  testing::spoken(12, "yes indeed", 0.6)};
    // The transcript and the settings must both be in the store before a re-render; without either
    // one it fails with artifactSchemaOutdated and names the document.
    store.write(TranscribePass::Output(video.id.uuidString(), ContentLanguage::english, transcript, 13),
                FileName::pass2Transcript, video.id);
    project.captionStyle = CaptionStylePreset::phraseBlock;
    project.taglineCardStyle = TaglineCardStylePreset::glassOutlined;
    project.coldOpenEnabled = true;
    store.write(project, FileName::renderSettings, video.id);
    // The window 1 to 4.5 lies over the first segment and gives two caption cues. Tests that need
    // a second clip use 6 to 10.5, over the second segment, so the two share no words.
    clip = storedClip(1, 4.5, std::vector<Tagline>{{"First", false}, {"Second", false}});
  }

  RenderResult rerender(const Candidate& c, const ClipEdit& edit) {
    return ClipRenderService::rerender(video, c, edit, renderer, service, store);
  }
  // Compares as raw bytes, so even a rewrite of the settings with equal values but different
  // formatting would be caught.
  std::string settingsBytes() const { return platform::files::readFile(store.url(FileName::renderSettings, video.id)); }
  // Runs f and returns the kind of the PipelineError it throws, copying the error's text out on
  // request. That text is a document's name for an outdated artifact. An exception of another type
  // is not caught here and fails the test by itself.
  PipelineError::Kind failureOf(const std::function<void()>& f, std::string* text = nullptr) {
    try {
      f();
    } catch (const PipelineError& e) {
      if (text) *text = e.text();
      return e.kind();
    }
    ADD_FAILURE() << "no PipelineError";
    // Reached only when nothing was thrown. The failure is already recorded, and busy is a kind no
    // test here expects, so the caller's comparison fails too.
    return PipelineError::Kind::busy;
  }

  std::unique_ptr<testing::CloudSession> cloud;
  std::shared_ptr<testing::CountingService> service;
  // GoogleTest builds a new fixture object for each test, so each one gets a store of its own and
  // sees no documents from another.
  ArtifactStore store{testing::makeTempDir("artifacts")};
  LibraryVideo video;
  fs::path folder;
  std::vector<TranscriptSegment> transcript;
  RenderSettings project;
  Candidate clip;
  // Keeps the calls made during a test in order; back() is the latest re-render.
  SmallClipRenderer renderer;
};

// A re-render with its own style replaces the clip's file and still and nothing else: the
// project's settings stay, and the next clip without a style edit takes the project's style.
TEST_F(ClipRenderServiceTest, ANewStyleReplacesTheClipsFileAndStillAndNothingElse) {
  // Rendering another clip first gives a file to compare against and gets the work done once per
  // video out of the way, so it does not show up as a change caused by the second render.
  Candidate other = storedClip(6, 10.5);
  ASSERT_TRUE(rerender(other, {}).success);
  const auto settings = settingsBytes();
  const auto otherRender = platform::files::readFile(folder / FileName::render(other.id));
  // Modification times by file name, taken before the render under test. A later file counts as
  // changed when its name is new or its time differs, even if the bytes are the same.
  std::map<std::string, fs::file_time_type> before;
  for (const auto& e : fs::directory_iterator(folder)) before[e.path().filename().string()] = e.last_write_time();

  const auto result = rerender(clip, edited([](ClipEdit& e) { e.taglineIndex = 1; e.captionStyle = CaptionStylePreset::karaokePerWord; }));
  EXPECT_EQ(result, RenderResult::rendered(clip.id, folder / FileName::render(clip.id), folder / FileName::vstill(clip.id),
                                           std::nullopt));
  // One call for the other clip during preparation and one for this clip: a re-render must not
  // draw the video's other clips again.
  ASSERT_EQ(renderer.clipCalls.size(), 2u);
  // Refers into clipCalls, so it must not be used after the vector is cleared below or after
  // another render adds to it.
  const auto& call = renderer.clipCalls.back();
  EXPECT_EQ(call.options.captionStyle, CaptionStylePreset::karaokePerWord);
  // The edit named only a caption style, so the card style still comes from the project.
  EXPECT_EQ(call.options.taglineCardStyle, TaglineCardStylePreset::glassOutlined);
  EXPECT_EQ(call.candidate.taglines, (std::vector<Tagline>{{"Second", false}}));
  ASSERT_FALSE(call.candidate.captionSegments.empty());
  EXPECT_EQ(call.candidate.captionSegments.front().text, "We should talk about the weather.");
  EXPECT_EQ(call.candidate.captionLanguage, ContentLanguage::english);

  // Only the clip's own files are new (its caption document too, built on the way).
  std::set<std::string> changed;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto name = e.path().filename().string();
    if (!before.contains(name) || before[name] != e.last_write_time()) changed.insert(name);
  }
  EXPECT_EQ(changed, (std::set<std::string>{FileName::render(clip.id), FileName::vstill(clip.id), FileName::captions(clip.id)}));
  EXPECT_EQ(settingsBytes(), settings);
  EXPECT_EQ(platform::files::readFile(folder / FileName::render(other.id)), otherRender);

  // An empty edit on the other clip shows that karaokePerWord was not stored anywhere: the style
  // is phraseBlock again.
  renderer.clipCalls.clear();
  ASSERT_TRUE(rerender(other, {}).success);
  EXPECT_EQ(renderer.clipCalls.back().options.captionStyle, CaptionStylePreset::phraseBlock);
}

// Good captions are asked for once: a second re-render of the clip reuses its caption document.
TEST_F(ClipRenderServiceTest, CaptionsAreBuiltOnceAndReused) {
  ASSERT_TRUE(rerender(clip, {}).success);
  EXPECT_EQ(service->punctuationCalls, 1);
  const auto doc = platform::files::readFile(folder / FileName::captions(clip.id));
  // A font scale alters the drawing but neither the words nor the window, so the document stays
  // valid and the count stays at 1.
  ASSERT_TRUE(rerender(clip, edited([](ClipEdit& e) { e.captionFontScale = 1.4; })).success);
  EXPECT_EQ(service->punctuationCalls, 1);
  EXPECT_EQ(platform::files::readFile(folder / FileName::captions(clip.id)), doc);
  const auto requests = cloud->server.requests("v1/restore-punctuation");
  ASSERT_EQ(requests.size(), 1u);
  // rerender takes no run id from its caller, yet the request must still carry an id that parses
  // as a UUID.
  EXPECT_TRUE(Uuid::parse(testing::loggedHeader(requests[0], "X-Enhancement-Id")));
}

// A clip lengthened to its minimum second has moved its window: its captions are built again
// for the new window, and reach the words in the new part.
TEST_F(ClipRenderServiceTest, AClipWhoseWindowMovedGetsCaptionsForItsNewWindow) {
  // Only 0.4 s long, so the re-render extends it to 12.0 to 13.0, while the captions built next
  // are made for the window as stored.
  const Candidate brief = storedClip(12.0, 12.4);
  CaptionService::buildCaptions({{brief.id, 12.0, 12.4}}, ContentLanguage::english, transcript, service, store, video.id,
                                std::nullopt);
  ASSERT_EQ(service->punctuationCalls, 1);
  // Confirms the starting point: the short window holds only the first word. Without this, finding
  // "Yes indeed." later would not prove a rebuild.
  ASSERT_EQ(store.read<ClipCaptionArtifact>(FileName::captions(brief.id), video.id).cues.at(0).text, "Yes.");
  ASSERT_TRUE(rerender(brief, {}).success);
  EXPECT_EQ(service->punctuationCalls, 2);
  const auto doc = store.readJson(FileName::captions(brief.id), video.id);
  // The document records the lengthened window, not the stored one, so a further re-render of this
  // clip would find it matching.
  EXPECT_EQ(doc.at("clipWindow"), (Json{{"endSeconds", 13.0}, {"startSeconds", 12.0}}));
  const auto& call = renderer.clipCalls.back();
  EXPECT_EQ(call.candidate.startSeconds, 12.0);
  EXPECT_EQ(call.candidate.endSeconds, 13.0);
  ASSERT_EQ(call.candidate.captionSegments.size(), 1u);
  EXPECT_EQ(call.candidate.captionSegments[0].text, "Yes indeed.");
}

TEST_F(ClipRenderServiceTest, CaptionsTurnedOffTouchNoCaptionDocument) {
  // Adds an override on purpose. Rewording normally requires a caption document, but with captions
  // off the override is ignored and its absence is no error.
  ASSERT_TRUE(rerender(clip, edited([](ClipEdit& e) { e.captionsEnabled = false; e.captionTextOverrides = std::vector<std::string>{"x"}; })).success);
  EXPECT_TRUE(renderer.clipCalls.back().candidate.captionSegments.empty());
  EXPECT_FALSE(store.exists(FileName::captions(clip.id), video.id));
  EXPECT_EQ(service->punctuationCalls, 0);
  // Not even the check whether the service is configured is made, so a clip without captions does
  // not depend on the service.
  EXPECT_EQ(service->configurationChecks, 0);
}

// Reworded captions come from the clip's caption document as it stands: it is never rebuilt
// (the wording belongs to its lines), and without it nothing is rendered.
TEST_F(ClipRenderServiceTest, RewordedCaptionsNeedTheClipsCaptionDocument) {
  // Holds a single text, so only the first cue can be reworded.
  const ClipEdit reworded = edited([](ClipEdit& e) { e.captionTextOverrides = std::vector<std::string>{"My own first line"}; });
  std::string name;
  EXPECT_EQ(failureOf([&] { rerender(clip, reworded); }, &name), PipelineError::Kind::artifactSchemaOutdated);
  EXPECT_EQ(name, FileName::captions(clip.id));
  // The check for the document comes before rendering, so the failure leaves neither a renderer
  // call nor a video file behind.
  EXPECT_TRUE(renderer.clipCalls.empty());
  EXPECT_FALSE(store.exists(FileName::render(clip.id), video.id));

  // Builds the document for exactly the clip's window, 1 to 4.5.
  CaptionService::buildCaptions({{clip.id, 1, 4.5}}, ContentLanguage::english, transcript, service, store, video.id, std::nullopt);
  ASSERT_TRUE(rerender(clip, reworded).success);
  const auto& cues = renderer.clipCalls.back().candidate.captionSegments;
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].text, "My own first line");
  EXPECT_TRUE(cues[0].tokens.empty());
  // The second cue has no override and keeps its word times, although the first has lost its own.
  EXPECT_FALSE(cues[1].tokens.empty());

  // Over a failed document: no cues to reword, so no captions; the document stays as it was.
  const Candidate failed = storedClip(6, 10.5);
  // Writes a document that exists but records a failure and has no cues. A plain re-render would
  // have such captions built again; with rewording the document must be used as found.
  store.writeJson(ClipCaptionArtifact(failed.id.uuidString(), ContentLanguage::english, {}, CaptionTiming::none,
                                      "batch_failed: earlier", std::nullopt)
                      .toJson(),
                  FileName::captions(failed.id), video.id);
  const auto before = platform::files::readFile(folder / FileName::captions(failed.id));
  ASSERT_TRUE(rerender(failed, reworded).success);
  EXPECT_TRUE(renderer.clipCalls.back().candidate.captionSegments.empty());
  // Unchanged bytes show that the recorded failure was neither replaced nor cleared.
  EXPECT_EQ(platform::files::readFile(folder / FileName::captions(failed.id)), before);
}

// The stored documents it needs: missing, of another version or undecodable, the re-render
// names the document and renders nothing.
TEST_F(ClipRenderServiceTest, OutdatedOrMissingDocumentsAreNamedAndNothingRenders) {
  // Good copies of both documents, used to derive the spoiled versions and to restore the store
  // after each case.
  const auto transcriptBytes = platform::files::readFile(store.url(FileName::pass2Transcript, video.id));
  // Needs this-> because the new local variable hides the method of the same name already within
  // its own initializer.
  const auto settingsBytes = this->settingsBytes();
  const struct {
    const char* name;
    const char* file;
    std::string content;  // "" removes it
  } cases[] = {
      {"no transcript", FileName::pass2Transcript, ""},
      {"settings of version 3", FileName::renderSettings, [&] {
         // Starts from the good document and changes only the version, so nothing else in it can
         // be the cause of the failure.
         Json j = platform::json::parse(settingsBytes);
         j["schemaVersion"] = 3;
         return platform::json::write(j);
       }()},
      {"settings without a version", FileName::renderSettings, [&] {
         Json j = platform::json::parse(settingsBytes);
         j.erase("schemaVersion");
         return platform::json::write(j);
       }()},
      {"no settings", FileName::renderSettings, ""},
      {"undecodable settings", FileName::renderSettings, R"({"schemaVersion": 4, "captionStyle": 3})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content.empty()) {
      store.remove(c.file, video.id);
    } else {
      platform::files::writeFileAtomically(store.url(c.file, video.id), c.content);
    }
    std::string name;
    EXPECT_EQ(failureOf([&] { rerender(clip, {}); }, &name), PipelineError::Kind::artifactSchemaOutdated);
    // The error must name the spoiled document itself; a fixed name would fail, since the cases
    // cover two different ones.
    EXPECT_EQ(name, c.file);
    // Both documents are put back whichever was spoiled, so the next case starts with exactly one
    // bad document.
    platform::files::writeFileAtomically(store.url(FileName::pass2Transcript, video.id), transcriptBytes);
    platform::files::writeFileAtomically(store.url(FileName::renderSettings, video.id), settingsBytes);
  }
  // Checked once after the loop, because the recorded calls add up: an empty list covers all five
  // cases. The zero count below shows that captions are not requested either when a document is
  // unusable.
  EXPECT_TRUE(renderer.clipCalls.empty());
  EXPECT_EQ(service->punctuationCalls, 0);
}

TEST_F(ClipRenderServiceTest, AFailedRenderIsReportedWithItsOwnText) {
  // The hook runs inside the renderer before it writes its file, so the failure arises in the
  // middle of a re-render whose captions and settings were fine.
  renderer.beforeRender = [](const RenderCandidate&, const fs::path&) {
    throw PipelineError::corruptedData("the encoder gave up");
  };
  std::string text;
  EXPECT_EQ(failureOf([&] { rerender(clip, {}); }, &text), PipelineError::Kind::corruptedData);
  // The kind is kept, and the text of the reported error is the full localized description of the
  // one thrown, not just the words passed to it.
  EXPECT_EQ(text, PipelineError::corruptedData("the encoder gave up").localizedDescription());
  EXPECT_FALSE(store.exists(FileName::render(clip.id), video.id));
}

// Two re-renders of one video at the same time take turns; neither writes over the other.
TEST_F(ClipRenderServiceTest, ReRendersOfOneVideoTakeTurns) {
  // Keeps each render busy for 100 ms, so that two running side by side would overlap and raise
  // the renderer's highest concurrent count to 2.
  renderer.beforeRender = [](const RenderCandidate&, const fs::path&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  const Candidate other = storedClip(6, 10.5);
  // The lambda holds references to this test's locals and fixture members, so the task must finish
  // before the test returns; value() below waits for it.
  auto task = platform::spawn([&] { return ClipRenderService::rerender(video, other, {}, renderer, service, store); });
  const auto mine = rerender(clip, {});
  const auto theirs = task.value();
  EXPECT_TRUE(mine.success && theirs.success);
  // A maximum of 1 is the proof of taking turns. Both results being successful shows that the
  // later one waited and was not turned away as busy.
  EXPECT_EQ(renderer.maxConcurrentCalls(), 1);
  EXPECT_EQ(renderer.normalizeCalls.size(), 1u);  // made once, by whichever came first
}

}  // namespace
}  // namespace kelvara
