// The Discover run over a scripted cloud service and a scripted vision analysis.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "MLEngine/Cloud/LLMServiceError.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Log/Log.h"
#include "SharedModels/tests/DecodingTable.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using testing::FakeLLMService;
using testing::FakeMLEngine;
using testing::segment;

// 30 segments of 10 s, "p<i> alpha beta" (one scan window).
TranscribePass::Output transcriptOf(int count = 30, ContentLanguage language = ContentLanguage::english) {
  TranscribePass::Output t;
  t.language = language;
  // "p<i>" occurs in a single segment while "alpha" and "beta" occur in all of them, so a start
  // anchor fixes the place and an end anchor of "beta" matches the first one from there on.
  for (int i = 0; i < count; ++i) t.segments.push_back(segment(10.0 * i, 10.0 * i + 10, "p" + std::to_string(i) + " alpha beta"));
  t.totalDuration = 10.0 * count;
  return t;
}

// A curated clip anchored on segment `i` alone ("p<i>" … "beta").
CurateClip clipOn(std::string id, std::int64_t i, std::int64_t score) {
  return CurateClip{std::move(id), i, i, "p" + std::to_string(i), "beta", score, IntegrityRisk::medium, {"opens_on_connector"}, "t"};
}
// Neither "nothing" nor "here" occurs in the transcript's texts, so resolving the anchors fails
// whatever the segment positions say.
CurateClip unlocatable(std::string id) { return CurateClip{std::move(id), 0, 0, "nothing", "here", 5, IntegrityRisk::low, {}, "t"}; }

// Runs the whole pass with a scripted cloud service and vision engine but a real ArtifactStore in
// a scratch folder, so tests can check the files it writes. Each test gets a fresh fixture and
// changes the fakes before calling run().
class DiscoverPassTest : public ::testing::Test {
 public:
  void SetUp() override {
    source = testing::makeTempDir("source") / "video.mp4";
    // The contents don't matter because the vision analysis is scripted.
    std::ofstream(source) << "not really a video";
    video = testing::videoAt(source);
    engine.service = service;
    engine.onAnalyze = [](const fs::path&, double start, double end) {
      CandidateVisionAnalysis a;
      // One steady face every 0.1 s through the clip, centred at 0.4 + 0.2 / 2 = 0.5, which should
      // come out as a single keyframe.
      for (double t = start; t < end; t += 0.1) a.faceTrackSamples.push_back({t, {{0.4, 0.3, 0.2, 0.3}}});
      return a;
    };
  }
  // The memory source is set through a global function and would otherwise carry over into later
  // tests, changing how many analyses they run at once.
  void TearDown() override { memory_tier::setPhysicalMemorySource(nullptr); }

  // The trim answers these clips, whatever it was sent; the rank keeps their order.
  void trimAnswers(std::vector<CurateClip> clips) {
    // The clips are captured by value since the callback runs later, inside run(), when the
    // parameter is gone.
    service->onTrim = [clips](const std::vector<TrimInputClip>&) { return clips; };
  }

  // Defaults to the constrained tier, which analyses one clip at a time and so keeps the order of
  // events fixed for tests that don't study concurrency.
  DiscoverPass::Output run(const TranscribePass::Output& t, PipelineConfig config = {},
                           MemoryTier tier = MemoryTier::constrained, DiscoverPass::ProgressHandler progress = nullptr) {
    return DiscoverPass::run(video, t, engine, store, tier, config, service, "RUN", progress);
  }

  fs::path source;
  LibraryVideo video;
  ArtifactStore store{testing::makeTempDir("artifacts")};
  std::shared_ptr<FakeLLMService> service = std::make_shared<FakeLLMService>();
  FakeMLEngine engine;
};

TEST_F(DiscoverPassTest, CutsToTheTargetRanksByPositionAndReportsTheShortfall) {
  // 12 clips returned; the service's best (c0) cannot be located; 11 are; 10 are kept.
  std::vector<CurateClip> clips{unlocatable("c0")};
  // Scores 50 to 52 repeat, so the ordering check below meets both different scores and ties.
  for (int i = 1; i < 12; ++i) clips.push_back(clipOn("c" + std::to_string(i), i, 50 + (i % 3)));
  trimAnswers(clips);
  platform::LogCapture log;
  const auto out = run(transcriptOf());

  ASSERT_EQ(out.candidates.size(), 10u);
  // The fields are requested, returned and located: 12 clips came back, c0 could not be placed,
  // and 11 is the count before the cut to 10.
  EXPECT_EQ(out.shortfall, (DiscoverPass::ShortfallReport{10, 12, 11}));
  std::set<std::int64_t> ranks;
  for (const auto& c : out.candidates) ranks.insert(c.rank);
  // Ranks are positions in the service's order and are not renumbered: c0 leaves a gap at 0. The
  // cut goes by rank, not score.
  EXPECT_EQ(ranks, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // c11 (rank 11) cut, no rank 0
  for (std::size_t i = 1; i < out.candidates.size(); ++i) {
    const auto& a = out.candidates[i - 1];
    const auto& b = out.candidates[i];
    // The output order differs from the cut: score falling, then start rising. The comparison is
    // strict, so two neighbours equal in both would fail.
    EXPECT_TRUE(a.qualityScore > b.qualityScore || (a.qualityScore == b.qualityScore && a.startSeconds < b.startSeconds));
  }
  EXPECT_TRUE(log.contains("Curate: 12 clips returned from curate pipeline"));
  EXPECT_TRUE(log.contains("Curate: 10 clips located (of 12 returned, \u2264 target 10)"));
  EXPECT_TRUE(log.contains("Vision analysis on 10 clips"));
  EXPECT_TRUE(log.contains("Pass 3 [Discover] completed: 10 candidates"));
}

TEST_F(DiscoverPassTest, CandidatesCarryTheClipAndNameTheirCropTracks) {
  // Segment 3 comes first in the service's order and segment 1 second, with equal scores, so rank
  // order and start order disagree and the tie-break shows.
  trimAnswers({clipOn("w0-3", 3, 4), clipOn("w0-1", 1, 4)});
  // The second argument is the target count, reported back as 5 requested against 2 located.
  PipelineConfig config(60, 5);
  const auto out = run(transcriptOf(), config);
  EXPECT_EQ(out.shortfall, (DiscoverPass::ShortfallReport{5, 2, 2}));
  ASSERT_EQ(out.candidates.size(), 2u);
  // Equal scores: earlier start first, whatever the ranks.
  EXPECT_EQ(out.candidates[0].startSeconds, 10);
  EXPECT_EQ(out.candidates[0].rank, 1);
  EXPECT_EQ(out.candidates[1].rank, 0);
  const auto& c = out.candidates[0];
  EXPECT_EQ(c.endSeconds, 20);
  EXPECT_EQ(c.transcriptSlice, "p1 alpha beta");
  EXPECT_EQ(c.integrityRisk, IntegrityRisk::medium);
  EXPECT_EQ(c.defects, (std::vector<std::string>{"opens_on_connector"}));
  EXPECT_EQ(c.startAnchor, "p1");
  EXPECT_EQ(c.endAnchor, "beta");
  for (const auto& cand : out.candidates) {
    // The candidate's id is a UUID in its standard text form, not the service's "w0-3", and the
    // crop track's file name is built from it. Changing one without the other would leave the
    // candidate without its track.
    const auto id = ClipID::parse(cand.clipId);
    ASSERT_TRUE(id) << cand.clipId;
    EXPECT_EQ(cand.clipId, id->uuidString());
    const auto track = store.read<CropTrack>(ArtifactStore::FileName::cropTrack(*id), video.id);
    EXPECT_EQ(track.sourceWidth, 1920);
    ASSERT_EQ(track.keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(track.keyframes[0].centerX, 0.5);
  }

  // Read as raw JSON so that the stored names and values are pinned themselves; a round trip
  // through Output alone would not notice a field renamed in both directions.
  const auto file = store.readJson(ArtifactStore::FileName::pass3Candidates, video.id);
  EXPECT_EQ(file.at("schemaVersion"), 13);
  EXPECT_EQ(file.at("language"), "english");
  EXPECT_EQ(file.at("shortfall"), (platform::Json{{"requested", 5}, {"curateReturned", 2}, {"located", 2}}));
  std::vector<std::string> keys;
  for (const auto& [k, v] : file.at("candidates").at(0).items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"clipId", "defects", "endAnchor", "endSeconds", "integrityRisk", "qualityScore",
                                            "rank", "startAnchor", "startSeconds", "transcriptSlice"}));
  // Reads the same file back through the version check, and must give exactly what run() returned.
  EXPECT_EQ(store.readVersioned<DiscoverPass::Output>(ArtifactStore::FileName::pass3Candidates, video.id, 13), out);
}

TEST_F(DiscoverPassTest, SlicesAreJoinedTheWayTheLanguageWrites) {
  trimAnswers({CurateClip{"a", 1, 2, "p1", "beta", 3, IntegrityRisk::low, {}, "t"}});
  for (const auto& [language, slice] : {std::pair{ContentLanguage::japanese, "p1 alpha betap2 alpha beta"},
                                        std::pair{ContentLanguage::korean, "p1 alpha beta p2 alpha beta"}}) {
    auto t = transcriptOf(30, language);
    // The clip runs from p1 to the first "beta" at or after it: only segment 1.
    EXPECT_EQ(run(t).candidates.at(0).transcriptSlice, "p1 alpha beta") << static_cast<int>(language);
  }
  // This end anchor exists only in segment 2, so the slice spans two segments and the join becomes
  // visible.
  trimAnswers({CurateClip{"a", 1, 2, "p1", "p2 alpha beta", 3, IntegrityRisk::low, {}, "t"}});
  // Japanese segments are joined with nothing between them, English ones with a space.
  EXPECT_EQ(run(transcriptOf(30, ContentLanguage::japanese)).candidates.at(0).transcriptSlice, "p1 alpha betap2 alpha beta");
  EXPECT_EQ(run(transcriptOf(30, ContentLanguage::english)).candidates.at(0).transcriptSlice, "p1 alpha beta p2 alpha beta");
}

TEST_F(DiscoverPassTest, ARepeatedServiceIdKeepsItsFirstPosition) {
  trimAnswers({clipOn("same", 2, 5), clipOn("other", 4, 4), clipOn("same", 6, 3)});
  const auto out = run(transcriptOf());
  // Sharing a service id doesn't make clips duplicates: all three are kept.
  ASSERT_EQ(out.candidates.size(), 3u);
  std::set<std::string> ids;
  for (const auto& c : out.candidates) ids.insert(c.clipId);
  EXPECT_EQ(ids.size(), 3u);  // every kept clip has an id of its own
  // The rank merge puts both "same" clips first (rank 0 counts for both): positions same 0,
  // same 1, other 2; the repeated id keeps position 0.
  EXPECT_EQ(out.candidates[0].rank, 0);  // score 5
  EXPECT_EQ(out.candidates[1].rank, 2);  // score 4
  EXPECT_EQ(out.candidates[2].rank, 0);  // score 3
}

TEST_F(DiscoverPassTest, FailuresBeforeAnyClip) {
  struct Case {
    const char* name;
    std::function<void(DiscoverPassTest&)> setUp;
    TranscribePass::Output transcript;
    PipelineError::Kind kind;
    std::string reason;
    // The progress reported before the failure, which shows how far the run got.
    std::vector<double> fractions;
  };
  // A missing or unconfigured service is noticed after the first report (0.0) and has an empty
  // reason. The other rows get as far as 0.04, where curating begins, and differ in their reason
  // text.
  const Case cases[] = {
      {"no service", [](DiscoverPassTest& t) { t.service = nullptr; }, transcriptOf(),
       PipelineError::Kind::candidateSelectionUnavailable, "", {0.0}},
      {"service not configured", [](DiscoverPassTest& t) { t.service->configured = false; }, transcriptOf(),
       PipelineError::Kind::candidateSelectionUnavailable, "", {0.0}},
      {"empty transcript", [](DiscoverPassTest&) {}, transcriptOf(0), PipelineError::Kind::candidateSelectionFailed,
       "empty transcript: no segments to curate", {0.0, 0.04}},
      {"nothing curated", [](DiscoverPassTest& t) { t.trimAnswers({}); }, transcriptOf(),
       PipelineError::Kind::candidateSelectionFailed, "curate pipeline returned no clips", {0.0, 0.04}},
      {"nothing located", [](DiscoverPassTest& t) { t.trimAnswers({unlocatable("x"), unlocatable("y")}); }, transcriptOf(),
       PipelineError::Kind::candidateSelectionFailed, "no curate clips located after anchor resolution", {0.0, 0.04}},
  };
  for (const auto& c : cases) {
    // Each row may null, disable or script the service, so it starts from a new one; otherwise the
    // first row's nullptr would reach the next.
    service = std::make_shared<FakeLLMService>();
    c.setUp(*this);
    std::vector<double> fractions;
    try {
      DiscoverPass::run(video, c.transcript, engine, store, MemoryTier::constrained, {}, service, "RUN",
                        [&](double f, const std::optional<std::string>&) { fractions.push_back(f); });
      ADD_FAILURE() << c.name << ": no error";
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      EXPECT_EQ(e.text(), c.reason) << c.name;
    }
    // Checked outside the try block, so a row that wrongly succeeds has its progress compared as
    // well.
    EXPECT_EQ(fractions, c.fractions) << c.name;
    EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass3Candidates, video.id)) << c.name;
  }
}

TEST_F(DiscoverPassTest, ConstrainedTierAnalysesOneClipAtATimeWithProgressAroundEach) {
  trimAnswers({clipOn("a", 1, 3), clipOn("b", 2, 2), clipOn("c", 3, 1)});
  std::atomic<int> inFlight{0}, most{0};
  // Keeps a copy of the fixture's handler before replacing it; calling engine.onAnalyze from
  // within the new one would recurse without end.
  auto base = engine.onAnalyze;
  engine.onAnalyze = [&](const fs::path& p, double s, double e) {
    most = std::max(most.load(), ++inFlight);
    // Leaves a window in which a second analysis would overlap this one if the tier allowed it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --inFlight;
    return base(p, s, e);
  };
  std::vector<std::pair<double, std::string>> reports;
  run(transcriptOf(), {}, MemoryTier::constrained,
      [&](double f, const std::optional<std::string>& m) { reports.emplace_back(f, m.value_or("")); });
  EXPECT_EQ(most.load(), 1);
  const std::string reading = "Reading the whole story\u2026", scanning = "Scanning for moments\u2026",
                    eyeing = "Eyeing the visuals\u2026", almost = "Almost there\u2026";
  // Analyses fill the range from 0.4 to 1.0, 0.2 for each of three clips. Each clip reports before
  // and after its work, so an inner value appears twice: 0.6 ends the first clip and starts the
  // second. The first 0.4 opens the phase, and the last 1.0 differs from the one before it only in
  // its message.
  const std::vector<std::pair<double, std::string>> expected{
      {0.0, reading}, {0.04, scanning}, {0.4, eyeing}, {0.4, eyeing}, {0.6, eyeing}, {0.6, eyeing},
      {0.8, eyeing},  {0.8, eyeing},    {1.0, eyeing}, {1.0, almost}};
  ASSERT_EQ(reports.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Compared with a tolerance because the fractions are computed sums that may miss the decimal
    // values in the last bits.
    EXPECT_NEAR(reports[i].first, expected[i].first, 1e-12) << i;
    EXPECT_EQ(reports[i].second, expected[i].second) << i;
  }
}

TEST_F(DiscoverPassTest, StandardTierAnalysesAsManyClipsAtOnceAsMemoryAllows) {
  std::vector<CurateClip> clips;
  for (int i = 0; i < 8; ++i) clips.push_back(clipOn("c" + std::to_string(i), i, 8 - i));
  trimAnswers(clips);
  memory_tier::setPhysicalMemorySource([] { return std::uint64_t{16} << 30; });  // 3 at a time
  std::mutex m;
  std::condition_variable cv;
  int inFlight = 0, most = 0;
  auto base = engine.onAnalyze;
  engine.onAnalyze = [&](const fs::path& p, double s, double e) {
    {
      std::unique_lock lock(m);
      // Counting under the lock records the true peak; a fourth analysis let in too early would
      // show up as 4.
      most = std::max(most, ++inFlight);
      // Holds until three run together (or a while passes), so the bound is really reached.
      cv.notify_all();
      // Waiting releases the lock so that the others can enter. The time limit is needed as well:
      // eight clips in threes leave the last ones without enough partners, and they would wait
      // forever.
      cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return inFlight >= 3; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
      std::lock_guard lock(m);
      --inFlight;
    }
    return base(p, s, e);
  };
  std::vector<double> fractions;
  const auto out = run(transcriptOf(), {}, MemoryTier::standard,
                       [&](double f, const std::optional<std::string>&) { fractions.push_back(f); });
  EXPECT_EQ(out.candidates.size(), 8u);
  EXPECT_EQ(most, 3);
  // 0, 0.04, 0.4 before the analyses, one report per finished clip, then 1.0.
  ASSERT_EQ(fractions.size(), 3u + 8u + 1u);
  // Here clips report on finishing only, so index 3 is the first finished clip at 0.4 + 0.075 =
  // 0.475 and index 10 the eighth at 1.0. Index 11 is the closing report.
  EXPECT_NEAR(fractions[3], 0.4 + 0.6 / 8, 1e-12);
  EXPECT_NEAR(fractions[10], 1.0, 1e-12);
}

TEST_F(DiscoverPassTest, AFailingAnalysisCancelsTheOthersAndWritesNoCandidates) {
  std::vector<CurateClip> clips;
  // Clip i starts at 10 * i seconds, so c0 is the one with start 0, which the handler below picks
  // to fail.
  for (int i = 0; i < 6; ++i) clips.push_back(clipOn("c" + std::to_string(i), i, 1));
  trimAnswers(clips);
  // Enough memory for all six analyses at once. With a lower limit the failing one would wait
  // forever for the sixth to start.
  memory_tier::setPhysicalMemorySource([] { return std::uint64_t{32} << 30; });
  std::atomic<int> started{0}, sawCancellation{0};
  engine.onAnalyze = [&](const fs::path&, double start, double) -> CandidateVisionAnalysis {
    // Counted on entry by the failing clip too, so reaching 6 means that the other five have
    // started.
    ++started;
    if (start == 0) {
      while (started.load() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      throw std::runtime_error("decoder broke");
    }
    try {
      platform::sleepFor(std::chrono::seconds(30));
    } catch (const CancellationError&) {
      // Counts the cancellation and rethrows it, so the analysis ends as a cancelled one and not
      // with an empty result.
      ++sawCancellation;
      throw;
    }
    return {};
  };
  EXPECT_THROW(run(transcriptOf(), {}, MemoryTier::standard), std::runtime_error);
  // Read straight after run() has thrown, so this also requires run() to wait for its cancelled
  // analyses before it returns. They use the engine and the locals of this test by reference.
  EXPECT_EQ(sawCancellation.load(), 5);
  EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass3Candidates, video.id));
}

TEST_F(DiscoverPassTest, CancellingBeforeTheChildTasksStartIsACancellationNotAnEmptyResult) {
  trimAnswers({clipOn("a", 1, 3), clipOn("b", 2, 2)});
  // 0.04 is reported before the scans start and 0.4 before the vision analyses, so the cancel
  // lands ahead of each group of child tasks; the constrained tier covers the one-at-a-time path.
  for (const auto& [fraction, tier] : {std::pair{0.04, MemoryTier::standard}, std::pair{0.4, MemoryTier::standard},
                                       std::pair{0.4, MemoryTier::constrained}}) {
    std::atomic<bool> reached{false};
    // The init-captures copy fraction and tier because structured bindings can't be captured by
    // reference in C++17.
    auto task = platform::spawn([&, f = fraction, t = tier] {
      return run(transcriptOf(), {}, t, [&](double at, const std::optional<std::string>&) {
        // Stops at the first report with this fraction and lets later ones through, as the
        // constrained tier reports 0.4 more than once. The handler then holds the run until the
        // cancel has arrived, which makes the timing certain.
        if (at != f || reached.exchange(true)) return;
        while (!platform::isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    });
    while (!reached.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    task.cancel();
    const auto result = task.result();
    // An ok result would mean that the cancelled run had passed off its missing children as
    // finished work.
    ASSERT_FALSE(result.ok()) << fraction;
    EXPECT_TRUE(testing::isCancellationError(result.error())) << fraction << ": " << platform::localizedDescription(result.error());
    EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass3Candidates, video.id)) << fraction;
  }
}

TEST_F(DiscoverPassTest, ACloudErrorEndsTheRunUnchanged) {
  // Rank follows scan and trim, so the error strikes after the earlier cloud steps have succeeded.
  service->onRank = [](const std::vector<RankSummary>&) -> std::vector<RankedClipId> { throw LLMServiceError::noCredits(); };
  try {
    run(transcriptOf());
    ADD_FAILURE() << "no error";
  } catch (const LLMServiceError& e) {
    // The service's own error type reaches the caller, not a PipelineError wrapped around it, so
    // the kind noCredits can still be told apart.
    EXPECT_EQ(e.kind(), LLMServiceError::Kind::noCredits);
  }
}

TEST_F(DiscoverPassTest, OutputDecoding) {
  DiscoverPass::Output o;
  o.videoId = video.id.uuidString();
  o.language = ContentLanguage::japanese;
  DiscoverPass::DiscoveredCandidate c;
  c.clipId = ClipID::random().uuidString();
  // One candidate is needed because the rows below edit element 0.
  o.candidates = {c};
  o.shortfall = DiscoverPass::ShortfallReport{10, 6, 4};
  const platform::Json base = o.toJson();
  // Each row gives a name, an edit to a valid document and whether it should still decode.
  // Language and shortfall may be missing; the candidates and their anchors may not. A rank of 1.5
  // is refused, not rounded, and the capital in "Medium" makes it an unknown risk.
  testing::expectDecoding<DiscoverPass::Output>(
      base, {{"as written", [](platform::Json&) {}, true},
             {"no language: english", [](platform::Json& j) { j.erase("language"); }, true},
             {"no shortfall", [](platform::Json& j) { j.erase("shortfall"); }, true},
             {"no candidates", [](platform::Json& j) { j.erase("candidates"); }, false},
             {"a candidate without its anchor", [](platform::Json& j) { j["candidates"][0].erase("endAnchor"); }, false},
             {"a fractional rank", [](platform::Json& j) { j["candidates"][0]["rank"] = 1.5; }, false},
             {"an unknown risk", [](platform::Json& j) { j["candidates"][0]["integrityRisk"] = "Medium"; }, false}});
  auto j = base;
  j.erase("language");
  j.erase("shortfall");
  const auto read = DiscoverPass::Output::fromJson(j);
  // The original was Japanese, so English here can only be the default for a missing language.
  EXPECT_EQ(read.language, ContentLanguage::english);
  EXPECT_FALSE(read.shortfall);
  // An absent shortfall stays absent when written again, not turned into a null entry.
  EXPECT_FALSE(read.toJson().contains("shortfall"));
}

}  // namespace
}  // namespace kelvara
