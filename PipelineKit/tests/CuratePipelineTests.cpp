// The call shapes of the curate pipeline against a recording cloud service.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "MLEngine/Cloud/LLMServiceError.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

using testing::FakeLLMService;
using testing::segment;

// `count` back-to-back segments of `length` seconds, texts "s0 …", "s1 …".
TranscribePass::Output transcriptOf(int count, double length = 10) {
  TranscribePass::Output t;
  for (int i = 0; i < count; ++i) {
    // The leading "s<i>" lets a scripted scan tell from its first segment which window it was
    // given.
    t.segments.push_back(segment(length * i, length * i + length, "s" + std::to_string(i) + " words here"));
  }
  t.totalDuration = length * count;
  return t;
}

// A scan that proposes `perWindow` one-segment envelopes per window, strengths falling.
std::function<std::vector<ScanEnvelope>(const std::vector<CurateSegment>&)> envelopesPerWindow(int perWindow) {
  // perWindow is captured by value because the returned function outlives this call.
  return [perWindow](const std::vector<CurateSegment>& s) {
    std::vector<ScanEnvelope> out;
    for (int j = 0; j < perWindow; ++j) {
      // Positions wrap at the window's length, so a test can ask for more envelopes than there are
      // segments: with 60 segments, envelope 61 sits on segment 1 again.
      const auto at = static_cast<std::int64_t>(j) % static_cast<std::int64_t>(s.size());
      out.push_back({at, at, "t", "s", 100 - j});
    }
    return out;
  };
}

// The "RUN" passed here is the id that the recorded calls are expected to carry.
std::vector<CurateClip> curate(FakeLLMService& service, const TranscribePass::Output& t, std::int64_t target = 10) {
  return DiscoverPass::curate(t, target, 90, service, "RUN");
}

TEST(CuratePipeline, TimeLabels) {
  EXPECT_EQ(DiscoverPass::timeLabel(0.4), "0:00");
  EXPECT_EQ(DiscoverPass::timeLabel(-3), "0:00");
  EXPECT_EQ(DiscoverPass::timeLabel(59.9), "0:59");
  EXPECT_EQ(DiscoverPass::timeLabel(60), "1:00");
  // Seconds are cut to whole ones and minutes are not folded into hours: 3725 = 62 * 60 + 5.
  EXPECT_EQ(DiscoverPass::timeLabel(3725), "62:05");
  EXPECT_EQ(DiscoverPass::timeLabel(std::nan("")), "0:00");
  const auto t = transcriptOf(3, 30);  // 0-30, 30-60, 60-90
  // The label runs from the start of the first segment (30 s) to the end of the last one (90 s),
  // both positions inclusive.
  EXPECT_EQ(DiscoverPass::timeRangeLabel(t.segments, 1, 2), "0:30-1:30");
  EXPECT_EQ(DiscoverPass::timeRangeLabel(t.segments, -4, 99), "0:00-1:30");  // clamped
  EXPECT_EQ(DiscoverPass::timeRangeLabel({}, 0, 0), "0:00-0:00");
}

// The count is two and a half times the target, capped at 50: 10 gives 25, and 1 gives 2.5, taken
// as 3. The INT64_MAX row requires the cap to hold where multiplying first would overflow.
TEST(CuratePipeline, KeepCounts) {
  EXPECT_EQ(DiscoverPass::keepCount(10), 25);
  EXPECT_EQ(DiscoverPass::keepCount(1), 3);
  EXPECT_EQ(DiscoverPass::keepCount(20), 50);
  EXPECT_EQ(DiscoverPass::keepCount(30), 50);
  EXPECT_EQ(DiscoverPass::keepCount(INT64_MAX), 50);
}

TEST(CuratePipeline, OneWindowForAShortTranscriptAndTheRunIdOnEveryCall) {
  FakeLLMService service;
  platform::LogCapture log;
  // Exactly 1200 s still fits one scan window, so this pins the upper edge of the single-window
  // case.
  const auto clips = curate(service, transcriptOf(120));  // 1200 s exactly
  const auto calls = service.calls();
  EXPECT_EQ(calls.scans.size(), 1u);
  EXPECT_EQ(calls.scans[0].size(), 120u);
  EXPECT_TRUE(log.contains("Curate: 1 scan windows for 1200s video"));
  EXPECT_TRUE(calls.reduces.empty());  // 1 envelope, keep 25
  EXPECT_EQ(clips.size(), 1u);
  for (const auto& id : calls.enhancementIds) EXPECT_EQ(id, std::optional<std::string>("RUN"));
  // The reduce line is logged with equal counts even though no reduce call was made.
  EXPECT_TRUE(log.contains("Curate reduce: 1 candidates \u2192 1 survivors (keep 25)"));
  EXPECT_TRUE(log.contains("Curate: 1 trimmed \u2192 1 ranked surplus"));
}

TEST(CuratePipeline, AtMostThreeScansInFlightStartedInWindowOrder) {
  FakeLLMService service;
  std::mutex m;
  std::vector<std::string> started;
  service.onScan = [&](const std::vector<CurateSegment>& s) {
    {
      // Scans run on several threads at once, so the shared list needs the lock. It is released
      // before the sleep below; holding it there would make the scans take turns.
      std::lock_guard lock(m);
      started.push_back(s.front().text.substr(0, s.front().text.find(' ')));
    }
    // Keeps each scan open long enough for the others to overlap it; with instant answers the peak
    // of three might never be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return std::vector<ScanEnvelope>{};
  };
  // 7 windows of 20 minutes: 840 segments of 10 s with a pause every 120 segments.
  TranscribePass::Output t;
  double at = 0;
  for (int i = 0; i < 840; ++i) {
    t.segments.push_back(segment(at, at + 10, "s" + std::to_string(i) + " x"));
    // The 5 s pause after segments 119, 239 and so on gives the windows their boundaries, which is
    // why they begin at s0, s120, s240 and onwards.
    at += 10 + ((i + 1) % 120 == 0 ? 5 : 0);
  }
  t.totalDuration = at;
  EXPECT_TRUE(curate(service, t).empty());
  const auto calls = service.calls();
  EXPECT_EQ(calls.scans.size(), 7u);
  EXPECT_EQ(calls.maxScansInFlight, 3);
  // The first three start together; every later one waits for a free slot.
  ASSERT_EQ(started.size(), 7u);
  // Compared as a set, since the first three scans race to record themselves and their order among
  // themselves is not fixed.
  EXPECT_EQ(std::set<std::string>(started.begin(), started.begin() + 3), (std::set<std::string>{"s0", "s120", "s240"}));
  EXPECT_EQ(std::set<std::string>(started.begin(), started.end()),
            (std::set<std::string>{"s0", "s120", "s240", "s360", "s480", "s600", "s720"}));
  EXPECT_TRUE(calls.reduces.empty());
  EXPECT_TRUE(calls.trims.empty());
}

TEST(CuratePipeline, ReduceShapes) {
  struct Case {
    const char* name;
    int envelopes;
    std::int64_t target;
    std::vector<std::pair<std::size_t, std::int64_t>> reduceCalls;  // (candidates, keep) in order
    std::size_t survivors;
  };
  // With target 10 the final keep count is 25, and a single call takes at most 60 candidates. For
  // 61 envelopes the two batches may keep 19 each, but the second holds just one, so 19 + 1 = 20
  // go on to the final call and all survive. For 200, four batches keep 10 each, and the final
  // call cuts those 40 to 25.
  const Case cases[] = {
      {"fewer than the keep count: no reduce", 20, 10, {}, 20},
      {"60: one call", 60, 10, {{60, 25}}, 25},
      {"61: batches of 60 and 1, then the final call", 61, 10, {{60, 19}, {1, 19}, {20, 25}}, 20},
      {"200: four batches, then the final call", 200, 10, {{60, 10}, {60, 10}, {60, 10}, {20, 10}, {40, 25}}, 25},
  };
  for (const auto& c : cases) {
    FakeLLMService service;
    service.onScan = envelopesPerWindow(c.envelopes);
    // 60 segments make 600 s, which is one window, so the number of envelopes per window is also
    // the total.
    curate(service, transcriptOf(60), c.target);
    const auto calls = service.calls();
    std::vector<std::pair<std::size_t, std::int64_t>> shapes;
    for (const auto& [candidates, keep] : calls.reduces) shapes.emplace_back(candidates.size(), keep);
    EXPECT_EQ(shapes, c.reduceCalls) << c.name;
    ASSERT_EQ(calls.trims.size(), 1u) << c.name;
    EXPECT_EQ(calls.trims[0].size(), c.survivors) << c.name;
    for (const auto& [candidates, keep] : calls.reduces) EXPECT_LE(candidates.size(), 60u) << c.name;
  }
}

TEST(CuratePipeline, AListStillLongAfterASweepIsSweptAgain) {
  FakeLLMService service;
  // 4000 = 66 * 60 + 40, enough batches that keeping even one from each leaves 67, still above the
  // limit of 60 for a single call.
  service.onScan = envelopesPerWindow(4000);
  curate(service, transcriptOf(60), 10);
  const auto calls = service.calls();
  // Sweep 0: 67 batches (66 of 60, one of 40) keeping 1 each → 67 > 60; sweep 1: 60 and 7
  // keeping 19 each → 26; then the final call with keep 25.
  ASSERT_EQ(calls.reduces.size(), 67u + 2u + 1u);
  for (std::size_t i = 0; i < 67; ++i) {
    EXPECT_EQ(calls.reduces[i].first.size(), i < 66 ? 60u : 40u) << i;
    EXPECT_EQ(calls.reduces[i].second, 1) << i;
  }
  EXPECT_EQ(calls.reduces[67].first.size(), 60u);
  EXPECT_EQ(calls.reduces[67].second, 19);
  // Seven candidates are fewer than the 19 this batch may keep, so all of them stay and the final
  // call sees 19 + 7 = 26.
  EXPECT_EQ(calls.reduces[68].first.size(), 7u);
  EXPECT_EQ(calls.reduces[69].first.size(), 26u);
  EXPECT_EQ(calls.reduces[69].second, 25);
}

TEST(CuratePipeline, ReduceAnswersAreReadDefensively) {
  FakeLLMService service;
  // 30 envelopes exceed the keep count of 25, without which the scripted reduce would not be
  // called.
  service.onScan = envelopesPerWindow(30);  // w0-0 … w0-29
  service.onReduce = [](const std::vector<ReduceCandidate>&, std::int64_t) {
    // In rank order this reads w0-3 (0), never-sent (1), w0-5 and w0-7 (both 2, in the order
    // given), then w0-3 again (3).
    return std::vector<RankedClipId>{{"w0-5", 2}, {"w0-3", 0}, {"never-sent", 1}, {"w0-3", 3}, {"w0-7", 2}};
  };
  curate(service, transcriptOf(60), 10);
  const auto calls = service.calls();
  ASSERT_EQ(calls.trims.size(), 1u);
  std::vector<std::string> ids;
  for (const auto& c : calls.trims[0]) ids.push_back(c.clipId);
  // By rank (stable), the unknown id skipped, the repeated id repeated.
  EXPECT_EQ(ids, (std::vector<std::string>{"w0-3", "w0-5", "w0-7", "w0-3"}));
}

TEST(CuratePipeline, EnvelopesOutsideTheirWindowAreDroppedNotIndexed) {
  FakeLLMService service;
  service.onScan = [](const std::vector<CurateSegment>& s) {
    // With n = 6 the valid positions are 0 to 5. An end equal to n is already outside, so {2, 6}
    // is dropped as {6, 8} is, while the reversed {3, 1} is put in order and kept.
    const auto n = static_cast<std::int64_t>(s.size());
    return std::vector<ScanEnvelope>{
        {n, n + 2, "out", "past the end", 90}, {-1, 0, "out", "negative", 80}, {3, 1, "in", "reversed", 70},
        {0, n - 1, "in", "whole window", 60}, {2, n, "out", "end past the window", 50},
        {INT64_MAX, INT64_MIN, "out", "extremes", 40}};
  };
  platform::LogCapture log;
  curate(service, transcriptOf(6), 10);
  const auto calls = service.calls();
  ASSERT_EQ(calls.trims.size(), 1u);
  ASSERT_EQ(calls.trims[0].size(), 2u);
  // Positions in the answer keep naming the envelopes.
  EXPECT_EQ(calls.trims[0][0].clipId, "w0-2");
  EXPECT_EQ(calls.trims[0][0].envelopeSegRange.start, 1);  // reversed envelope trimmed in order
  EXPECT_EQ(calls.trims[0][0].envelopeSegRange.end, 3);
  EXPECT_EQ(calls.trims[0][0].segments.size(), 3u);
  EXPECT_EQ(calls.trims[0][1].clipId, "w0-3");
  EXPECT_TRUE(log.contains("Curate scan: envelope w0-0 [6\u20268] lies outside its window of 6 segments; dropped"));
  EXPECT_TRUE(log.contains("envelope w0-1 [-1\u20260]"));
}

TEST(CuratePipeline, WindowPositionsMoveIntoTheTranscriptsFrame) {
  FakeLLMService service;
  // Both windows answer with the same local positions 1 and 2, so any difference between the
  // resulting ranges comes from the shift by the window's first segment.
  service.onScan = [](const std::vector<CurateSegment>&) { return std::vector<ScanEnvelope>{{1, 2, "t", "s", 5}}; };
  // Two windows: 0…119 and 120…239 (a 5 s pause after 1200 s).
  TranscribePass::Output t;
  for (int i = 0; i < 240; ++i) t.segments.push_back(segment(10.0 * i + (i >= 120 ? 5 : 0), 10.0 * i + 10 + (i >= 120 ? 5 : 0), "x"));
  t.totalDuration = 2405;
  curate(service, t, 10);
  const auto calls = service.calls();
  ASSERT_EQ(calls.trims.size(), 1u);
  std::set<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const auto& c : calls.trims[0]) ranges.insert({c.envelopeSegRange.start, c.envelopeSegRange.end});
  EXPECT_EQ(ranges, (std::set<std::pair<std::int64_t, std::int64_t>>{{1, 2}, {121, 122}}));
  // The reduce labels are those of the shifted positions; rank labels use the trim's envelope.
  ASSERT_EQ(calls.ranks.size(), 1u);
  std::set<std::string> labels;
  for (const auto& r : calls.ranks[0]) labels.insert(r.timeRange);
  // Segments 1 and 2 span 10 s to 30 s. Segments 121 and 122 span 1215 s to 1235 s, pause
  // included, which reads 20:15 to 20:35.
  EXPECT_EQ(labels, (std::set<std::string>{"0:10-0:30", "20:15-20:35"}));
}

TEST(CuratePipeline, RankMerge) {
  FakeLLMService service;
  // 12 envelopes stay within the keep count for target 5, so no reduce call reorders them before
  // the trim.
  service.onScan = envelopesPerWindow(12);
  service.onRank = [](const std::vector<RankSummary>&) {
    // w0-5 and w0-1 share rank 1; w0-0 is named twice (the first rank counts); the rest unnamed.
    return std::vector<RankedClipId>{{"w0-9", 0}, {"w0-5", 1}, {"w0-1", 1}, {"w0-0", 2}, {"w0-0", 0}, {"ghost", 3}};
  };
  platform::LogCapture log;
  // At most twice the target is returned, here 10 of 12. The unnamed clips sort as text, so w0-7
  // and w0-8 come last and are the two cut.
  const auto clips = curate(service, transcriptOf(20), 5);
  std::vector<std::string> ids;
  for (const auto& c : clips) ids.push_back(c.clipId);
  // Named by rank (ties by id text), then the unnamed by id text ("w0-10" before "w0-2"), cut to 10.
  EXPECT_EQ(ids, (std::vector<std::string>{"w0-9", "w0-1", "w0-5", "w0-0", "w0-10", "w0-11", "w0-2", "w0-3", "w0-4", "w0-6"}));
  EXPECT_TRUE(log.contains("Curate: 12 trimmed \u2192 10 ranked surplus"));
  const auto calls = service.calls();
  ASSERT_EQ(calls.ranks.size(), 1u);
  EXPECT_EQ(calls.ranks[0][0].integrityRisk, "low");
}

TEST(CuratePipeline, AHugeTargetKeepsEveryTrimmedClip) {
  FakeLLMService service;
  service.onScan = envelopesPerWindow(7);
  // Doubling this target would overflow, yet the limit must still act as no limit. The next two
  // lines bracket the ordinary case: 2 * 3 = 6 cuts one of seven clips, 2 * 4 = 8 cuts none.
  EXPECT_EQ(curate(service, transcriptOf(20), INT64_MAX).size(), 7u);
  EXPECT_EQ(curate(service, transcriptOf(20), 3).size(), 6u);
  EXPECT_EQ(curate(service, transcriptOf(20), 4).size(), 7u);
}

TEST(CuratePipeline, EmptyAnswersEndWithNoClipsAndNoFurtherCalls) {
  {
    FakeLLMService service;
    service.onScan = [](const std::vector<CurateSegment>&) { return std::vector<ScanEnvelope>{}; };
    platform::LogCapture log;
    EXPECT_TRUE(curate(service, transcriptOf(10)).empty());
    EXPECT_TRUE(service.calls().trims.empty());
    // An empty scan ends the run ahead of the reduce step, so not even its log line appears.
    EXPECT_FALSE(log.contains("Curate reduce"));
  }
  {
    FakeLLMService service;
    // 40 envelopes are above the keep count of 25 and force the reduce call whose empty answer is
    // under test.
    service.onScan = envelopesPerWindow(40);
    service.onReduce = [](const std::vector<ReduceCandidate>&, std::int64_t) { return std::vector<RankedClipId>{}; };
    EXPECT_TRUE(curate(service, transcriptOf(50)).empty());
    EXPECT_TRUE(service.calls().trims.empty());
  }
  {
    FakeLLMService service;
    service.onTrim = [](const std::vector<TrimInputClip>&) { return std::vector<CurateClip>{}; };
    EXPECT_TRUE(curate(service, transcriptOf(10)).empty());
    EXPECT_TRUE(service.calls().ranks.empty());
  }
}

TEST(CuratePipeline, AFailingScanCancelsTheOthersAndIsThrown) {
  FakeLLMService service;
  std::atomic<int> sawCancellation{0};
  std::atomic<int> sleeping{0};
  service.onScan = [&](const std::vector<CurateSegment>& s) -> std::vector<ScanEnvelope> {
    if (s.front().text.rfind("s0 ", 0) == 0) {
      // Fails once the other two scans are in flight.
      while (sleeping.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      throw LLMServiceError::timeout();
    }
    // Counted before sleeping, because the failing scan waits for this to reach two. That
    // guarantees there are running scans to cancel.
    ++sleeping;
    try {
      // Far longer than the 10 s bound checked below, so the test passes that bound only if
      // cancellation interrupts the sleep.
      platform::sleepFor(std::chrono::seconds(30));
    } catch (const CancellationError&) {
      ++sawCancellation;
      throw;
    }
    return {};
  };
  TranscribePass::Output t;
  // Integer division adds 5 s for each full 120 segments, giving five windows, two more than may
  // run at once.
  for (int i = 0; i < 600; ++i) t.segments.push_back(segment(10.0 * i + (i / 120) * 5, 10.0 * i + 10 + (i / 120) * 5, "s" + std::to_string(i) + " x"));
  t.totalDuration = 6100;
  const auto before = std::chrono::steady_clock::now();
  try {
    curate(service, t);
    ADD_FAILURE() << "no error";
  } catch (const LLMServiceError& e) {
    // The caller gets the original timeout, not one of the CancellationErrors it set off in the
    // other scans.
    EXPECT_EQ(e.kind(), LLMServiceError::Kind::timeout);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(sawCancellation.load(), 2);        // the two other scans in flight
  EXPECT_EQ(service.calls().scans.size(), 3u);  // no further window started
}

}  // namespace
}  // namespace kelvara
