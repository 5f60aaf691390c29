// The Discover pass through the real language-model client against the cloud stand-in: its
// deterministic answers and every kind of bad answer it can be made to give.

#include <gtest/gtest.h>

#include <set>

#include "MLEngine/Cloud/LLMServiceError.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/tests/CloudSession.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// Ten minutes of talk: 60 segments of 10 s with distinct words.
TranscribePass::Output tenMinutes() {
  // Segment i runs from 10i to 10i + 9.5 seconds, which leaves a half-second gap before the next.
  // For i = 12 the text is "market number 12 said meadow today"; the number makes each segment's
  // text unique even though the ten words repeat.
  TranscribePass::Output t;
  const char* words[] = {"river", "stone", "market", "violin", "harbor", "meadow", "lantern", "copper", "orchard", "summit"};
  for (int i = 0; i < 60; ++i) {
    t.segments.push_back(testing::segment(10.0 * i, 10.0 * i + 9.5,
                                          std::string(words[i % 10]) + " number " + std::to_string(i) + " said " +
                                              words[(i + 3) % 10] + " today"));
  }
  // This equals the end of the last segment: i = 59 gives 590 + 9.5. Change it together with the
  // loop.
  t.totalDuration = 599.5;
  return t;
}

// Each test gets a fresh fixture, so the server session, artifact store and run id are never
// shared between tests. Within one test, repeated discover() calls share all of them.
class CloudAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns from SetUp and the test body does not run, so the null cloud pointer is
    // never used.
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    cloud = std::make_unique<testing::CloudSession>();
    source = testing::makeTempDir("source") / "video.mp4";
    std::ofstream(source) << "x";
    video = testing::videoAt(source);
    // The fake engine reports one face box, always in the same place, every 0.1 s from start up to
    // but not including end.
    engine.onAnalyze = [](const fs::path&, double start, double end) {
      CandidateVisionAnalysis a;
      for (double t = start; t < end; t += 0.1) a.faceTrackSamples.push_back({t, {{0.4, 0.3, 0.2, 0.3}}});
      return a;
    };
  }

  // The mode is set before the pass starts, because it decides how the server answers that run's
  // requests. Errors from the pass go straight to the caller.
  DiscoverPass::Output discover(const std::string& mode, PipelineConfig config = PipelineConfig(30, 3)) {
    cloud->server.setMode(mode);
    return DiscoverPass::run(video, transcript, engine, store, MemoryTier::standard, config, cloud->client(), runId);
  }

  std::unique_ptr<testing::CloudSession> cloud;
  fs::path source;
  LibraryVideo video;
  TranscribePass::Output transcript = tenMinutes();
  ArtifactStore store{testing::makeTempDir("artifacts")};
  testing::FakeMLEngine engine;
  std::string runId = JobID::random().uuidString();
};

// A header of a request the stand-in logged ([name, value] pairs), any letter case.
std::string headerOf(const Json& request, std::string name) {
  auto lower = [](std::string text) {
    // The cast to unsigned char matters: std::tolower has undefined behaviour for a negative char.
    for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  };
  for (const auto& h : request.at("headers")) {
    if (lower(h.at(0).get<std::string>()) == lower(name)) return h.at(1).get<std::string>();
  }
  // A missing header gives an empty string, so comparing the result with a run id fails instead of
  // passing unnoticed.
  return "";
}

// Every located clip starts at the first letter of a token and ends at the last letter of one.
void expectOnTokenEdges(const DiscoverPass::Output& out, const TranscribePass::Output& t) {
  // The lookups compare doubles exactly, so a clip time has to be a token time carried through
  // unchanged. Even a rounding difference would fail.
  std::set<double> starts, ends;
  for (const auto& s : t.segments) {
    for (const auto& tok : s.tokens) {
      starts.insert(tok.startTime);
      ends.insert(tok.endTime);
    }
  }
  for (const auto& c : out.candidates) {
    EXPECT_TRUE(starts.count(c.startSeconds)) << c.startSeconds;
    EXPECT_TRUE(ends.count(c.endSeconds)) << c.endSeconds;
    // The limit is the 30 that the tests here pass as the first PipelineConfig argument; a test
    // with another value would need its own limit.
    EXPECT_LE(c.endSeconds - c.startSeconds, 30.0);
  }
}

TEST_F(CloudAnswersTest, DeterministicAnswersLocateEveryClip) {
  const auto out = discover("deterministic");
  ASSERT_TRUE(out.shortfall);
  EXPECT_GT(out.shortfall->curateReturned, 0);
  EXPECT_EQ(out.shortfall->located, out.shortfall->curateReturned);  // the anchors are the transcript's own words
  EXPECT_EQ(out.candidates.size(), 3u);
  expectOnTokenEdges(out, transcript);
  // The same request gives the same clips (new ids apart).
  const auto again = discover("deterministic");
  // Equal sizes are asserted first because the loop indexes both lists with the same i.
  ASSERT_EQ(again.candidates.size(), out.candidates.size());
  for (std::size_t i = 0; i < out.candidates.size(); ++i) {
    EXPECT_EQ(again.candidates[i].startSeconds, out.candidates[i].startSeconds);
    EXPECT_NE(again.candidates[i].clipId, out.candidates[i].clipId);
  }
  // Every curate call carried the run id; scan, reduce, trim and rank were all used.
  for (const char* path : {"v1/scan", "v1/reduce", "v1/trim", "v1/rank"}) {
    const auto requests = cloud->server.requests(path);
    // Without this check an endpoint that was never called would pass, as the loop below would
    // have nothing to compare.
    EXPECT_FALSE(requests.empty()) << path;
    for (const auto& r : requests) EXPECT_EQ(headerOf(r, "x-enhancement-id"), runId) << path;
  }
}

TEST_F(CloudAnswersTest, AnswersOutsideTheTranscriptAreDroppedNeverIndexed) {
  platform::LogCapture log;
  const auto outside = discover("out-of-window");
  EXPECT_EQ(outside.candidates.size(), 3u);
  EXPECT_TRUE(log.contains("lies outside its window of 60 segments; dropped"));

  const auto clips = discover("out-of-range-clips", PipelineConfig(30, 20));
  ASSERT_TRUE(clips.shortfall);
  // Two clips per trim answer point outside the transcript: returned, but never located.
  EXPECT_EQ(clips.shortfall->curateReturned - clips.shortfall->located, 2);
  // The transcript has segments 0 to 59, so both ranges miss it, one far above and one below zero.
  // Used as indexes they would read outside the segment list.
  EXPECT_TRUE(log.contains("-past: anchors not locatable in envelope [1000000\u20261000002]; dropped"));
  EXPECT_TRUE(log.contains("-before: anchors not locatable in envelope [-5\u2026-1]; dropped"));
  expectOnTokenEdges(clips, transcript);
}

TEST_F(CloudAnswersTest, RepeatedIdsKeepTheirFirstPositionAndGetClipsOfTheirOwn) {
  const auto out = discover("dup-ids", PipelineConfig(30, 20));
  std::set<std::string> ids;
  std::set<std::int64_t> ranks;
  for (const auto& c : out.candidates) {
    ids.insert(c.clipId);
    ranks.insert(c.rank);
  }
  // As many distinct ids as candidates means that no two clips share an id, even where the service
  // repeated one.
  EXPECT_EQ(ids.size(), out.candidates.size());
  EXPECT_LT(ranks.size(), out.candidates.size());  // the repeated clip shares its first position
  // Ranks count from zero within the returned clips: with 8 returned, the highest possible rank is
  // 7.
  for (const auto& c : out.candidates) EXPECT_LT(c.rank, out.shortfall->curateReturned);
}

TEST_F(CloudAnswersTest, EmptyAndMalformedAnswersGetTheirErrors) {
  struct Case {
    const char* mode;
    // The check takes an exception_ptr so that one table can hold cases that expect different
    // exception types.
    std::function<void(const std::exception_ptr&)> check;
  };
  auto selectionFailed = [](std::string reason) {
    // The reason is captured by value because the returned lambda outlives this call. An exception
    // of another type is not caught here; it escapes and fails the test.
    return [reason](const std::exception_ptr& e) {
      try {
        std::rethrow_exception(e);
      } catch (const PipelineError& error) {
        EXPECT_EQ(error.kind(), PipelineError::Kind::candidateSelectionFailed);
        EXPECT_EQ(error.text(), reason);
      }
    };
  };
  auto undecodable = [](const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const LLMServiceError& error) {
      EXPECT_EQ(error.kind(), LLMServiceError::Kind::decodingError);
      // Only the beginning of the message is compared, since the rest depends on what the decoder
      // ran into.
      EXPECT_EQ(error.localizedDescription().rfind("Cloud service response could not be decoded: ", 0), 0u)
          << error.localizedDescription();
    }
  };
  const Case cases[] = {
      {"empty-scan", selectionFailed("curate pipeline returned no clips")},
      {"empty-trim", selectionFailed("curate pipeline returned no clips")},
      {"unlocatable-anchors", selectionFailed("no curate clips located after anchor resolution")},
      {"malformed-scan", undecodable},
      {"malformed-reduce", undecodable},
      {"malformed-trim", undecodable},
      {"malformed-rank", undecodable},
  };
  for (const auto& c : cases) {
    std::exception_ptr error;
    try {
      discover(c.mode);
      // A run that does not throw is recorded as a failure, but the loop goes on; error stays null
      // and the checks below are skipped.
      ADD_FAILURE() << c.mode << ": no error";
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) continue;
    SCOPED_TRACE(c.mode);
    c.check(error);
    // A failed run must not leave a candidates document behind. The store is new for this test, so
    // a file found here could only come from one of these runs.
    EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass3Candidates, video.id)) << c.mode;
  }
}

}  // namespace
}  // namespace kelvara
