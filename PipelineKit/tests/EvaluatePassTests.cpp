/*
 * Runs EvaluatePass over hand-built Discover output and compares what it returns, reports, logs
 * and writes. Every test starts with a fresh store in a temporary folder, so a file found there
 * was written by that test's own run. The input goes in as a DiscoverPass::Output, and the
 * artifact is read back both as raw JSON and as the typed output. The last test holds the pass
 * inside its progress callback to cancel it at a known point.
 */
#include <gtest/gtest.h>

#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

// Only id, score, start and rank vary, as these decide the order or identify the candidate. The
// end is start + 20, so a start of 80 ends at 100.
DiscoverPass::DiscoveredCandidate discovered(std::string id, std::int64_t score, double start, std::int64_t rank) {
  DiscoverPass::DiscoveredCandidate c;
  c.clipId = std::move(id);
  c.startSeconds = start;
  c.endSeconds = start + 20;
  c.transcriptSlice = "slice";
  c.qualityScore = score;
  c.rank = rank;
  c.integrityRisk = IntegrityRisk::medium;
  c.defects = {"dangling_reference"};
  c.startAnchor = "a";
  c.endAnchor = "b";
  return c;
}

class EvaluatePassTest : public ::testing::Test {
 protected:
  ArtifactStore store{testing::makeTempDir("artifacts")};
  LibraryVideo video = testing::videoWithoutFile();
};

TEST_F(EvaluatePassTest, OrdersStablyCarriesEveryCandidateAndWritesTheArtifact) {
  DiscoverPass::Output d;
  d.videoId = video.id.uuidString();
  // Scores and starts are picked to exercise each ordering step: B leads with 90, then C comes
  // before A among the 70s because it starts at 10 and not 50.
  d.candidates = {discovered("A", 70, 50, 0), discovered("B", 90, 80, 4), discovered("C", 70, 10, 2),
                  discovered("D", 70, 50, 7)};
  std::vector<double> fractions;
  platform::LogCapture log;
  const auto out = EvaluatePass::run(video, d, store, [&](double f) { fractions.push_back(f); });

  std::vector<std::string> order;
  for (const auto& c : out.evaluatedCandidates) order.push_back(c.clipId);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "A", "D"}));  // A and D tie fully: Discover order
  // With four candidates the pass reports i/4 before each one and 1.0 at the end, hence five
  // values.
  EXPECT_EQ(fractions, (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
  const auto& b = out.evaluatedCandidates[0];
  // Rank stays at Discover's 4 although B now comes first; sorting does not renumber it.
  EXPECT_EQ(b, (EvaluatePass::EvaluatedCandidate{"B", 80, 100, std::nullopt, std::nullopt, {}, std::nullopt,
                                                 IntegrityRisk::medium, 90, 4, {"dangling_reference"}}));
  EXPECT_TRUE(log.contains("Evaluating top 4 candidates"));
  EXPECT_TRUE(log.contains("Pass 4 [Evaluate] completed: 4 candidates delivered"));

  const auto file = store.readJson(ArtifactStore::FileName::pass4Evaluated, video.id);
  EXPECT_EQ(file.at("schemaVersion"), 5);
  EXPECT_EQ(file.at("videoId"), video.id.uuidString());
  for (const auto& c : file.at("evaluatedCandidates")) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : c.items()) keys.push_back(k);
    // Unset optional fields are left out of the file, but taglines stays as an empty array because
    // reading back requires it.
    EXPECT_EQ(keys, (std::vector<std::string>{"clipId", "defects", "endSeconds", "integrityRisk", "qualityScore", "rank",
                                              "startSeconds", "taglines"}));
    EXPECT_EQ(c.at("taglines"), platform::Json::array());
  }
  EXPECT_EQ(store.readVersioned<EvaluatePass::Output>(ArtifactStore::FileName::pass4Evaluated, video.id, 5), out);
}

TEST_F(EvaluatePassTest, AnEmptyResultStillWritesItsFile) {
  DiscoverPass::Output d;
  std::vector<double> fractions;
  platform::LogCapture log;
  const auto out = EvaluatePass::run(video, d, store, [&](double f) { fractions.push_back(f); });
  EXPECT_TRUE(out.evaluatedCandidates.empty());
  // With no candidates there is no per-candidate report, only the closing 1.0.
  EXPECT_EQ(fractions, (std::vector<double>{1.0}));
  EXPECT_TRUE(log.contains("Evaluating top 0 candidates"));
  EXPECT_EQ(store.readJson(ArtifactStore::FileName::pass4Evaluated, video.id).at("evaluatedCandidates"),
            platform::Json::array());
}

TEST_F(EvaluatePassTest, ReadingBackKeepsEnhancementFieldsAndRefusesMissingRequiredOnes) {
  EvaluatePass::EvaluatedCandidate c{"X", 1, 2, true, "complete", {{"t", true}}, ColdOpen{"q", 1, 2},
                                     IntegrityRisk::high, 5, 1, {}};
  EXPECT_EQ(EvaluatePass::EvaluatedCandidate::fromJson(c.toJson()), c);
  for (const char* key : {"taglines", "rank"}) {
    auto j = c.toJson();
    j.erase(key);
    EXPECT_THROW(EvaluatePass::EvaluatedCandidate::fromJson(j), platform::JsonError) << key;
  }
}

TEST_F(EvaluatePassTest, CancellationBeforeACandidatesTurnWritesNothing) {
  DiscoverPass::Output d;
  d.candidates = {discovered("A", 1, 0, 0), discovered("B", 2, 1, 1)};
  platform::Task<EvaluatePass::Output>* self = nullptr;
  std::atomic<int> reports{0};
  std::mutex m;
  std::condition_variable cv;
  bool cancelled = false;
  // The callback blocks on the first report until `cancelled` is set, so the pass cannot run ahead
  // of the cancellation.
  auto task = platform::spawn([&] {
    return EvaluatePass::run(video, d, store, [&](double) {
      ++reports;
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return cancelled; });
    });
  });
  self = &task;
  while (reports.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Cancel must come before the callback is released; the other way round, the pass could finish
  // first and write its file.
  self->cancel();
  {
    std::lock_guard lock(m);
    cancelled = true;
  }
  cv.notify_all();
  const auto result = task.result();
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(testing::isCancellationError(result.error()));
  // The count stays at the first report: the pass noticed the cancellation before it reached the
  // second candidate.
  EXPECT_EQ(reports.load(), 1);
  EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass4Evaluated, video.id));
}

}  // namespace
}  // namespace kelvara
