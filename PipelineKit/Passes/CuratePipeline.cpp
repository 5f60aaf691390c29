// DiscoverPass's curate pipeline: scan, reduce, trim and rank through the cloud service.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/Passes/TranscriptWindower.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"

namespace kelvara {
namespace {

// Narrows a transcript to a ranked list of clips in four kinds of service call, each fed by the
// answer of the one before. scanAll collects proposed moments from overlapping tasks, reduceAll
// cuts them to a shortlist in batches, and curate has that shortlist trimmed and then ranked.
// ScoredEnvelope carries a moment from scan to trim with positions counted over the whole
// transcript, and its clip id is the key that ties a reduce answer back to it. An empty result at
// the scan, reduce or trim stage ends the work early.
constexpr std::size_t kMaxScansInFlight = 3;
constexpr std::size_t kReduceBatch = 60;
constexpr int kMaxSweeps = 4;

// One moment a window scan proposed, in the whole transcript's frame.
struct ScoredEnvelope {
  std::string clipId;  // "w<window>-<position in that window's answer>"
  std::int64_t segStart = 0;
  std::int64_t segEnd = 0;
  std::string topicTag;
  std::string summary;
  std::int64_t strength = 0;
  std::string timeRange;
};

CurateSegment curateSegment(const TranscriptSegment& s) { return CurateSegment{s.startTime, s.endTime, s.text}; }

// Both ends are inclusive, so first must not exceed last and last must be a valid index; the
// reserve relies on the same order.
std::vector<CurateSegment> curateSegments(const std::vector<TranscriptSegment>& segments, std::size_t first,
                                          std::size_t last) {
  std::vector<CurateSegment> out;
  out.reserve(last - first + 1);
  for (std::size_t i = first; i <= last; ++i) out.push_back(curateSegment(segments[i]));
  return out;
}

// One window's scan. Envelopes whose positions fall outside the window (the service's answer
// is not trusted) are dropped, so no later step indexes outside the transcript.
std::vector<ScoredEnvelope> scanWindow(std::size_t windowIndex, const TranscriptWindower::Window& window,
                                       const TranscribePass::Output& transcript, double maxClipDuration,
                                       LLMServiceProviding& service, const std::string& enhancementId) {
  const auto& segments = transcript.segments;
  const auto answer = platform::translatingCancellation([&] {
    return service.scan(curateSegments(segments, window.first, window.last), transcript.language,
                        transcript.totalDuration, maxClipDuration, enhancementId);
  });
  // The service counts positions from the start of the window it was sent, so they are checked
  // against the window's size before the offset is added. For a window of segments 40 to 59 the
  // size is 20: position 3 becomes segment 43, and position 20 is dropped.
  const auto windowSize = static_cast<std::int64_t>(window.last - window.first + 1);
  const auto offset = static_cast<std::int64_t>(window.first);
  std::vector<ScoredEnvelope> out;
  for (std::size_t j = 0; j < answer.size(); ++j) {
    const ScanEnvelope& e = answer[j];
    // Numbered by the position in the answer, so a dropped envelope leaves a gap and the others
    // keep their ids. The window number keeps ids from different windows apart.
    const std::string clipId = "w" + std::to_string(windowIndex) + "-" + std::to_string(j);
    if (e.startSeg < 0 || e.startSeg >= windowSize || e.endSeg < 0 || e.endSeg >= windowSize) {
      pipelineLog().error("Curate scan: envelope %s [%ld…%ld] lies outside its window of %ld segments; dropped", clipId,
                          static_cast<long>(e.startSeg), static_cast<long>(e.endSeg), static_cast<long>(windowSize));
      continue;
    }
    ScoredEnvelope s;
    s.clipId = clipId;
    s.segStart = offset + e.startSeg;
    s.segEnd = offset + e.endSeg;
    s.topicTag = e.topicTag;
    s.summary = e.summary;
    s.strength = e.strength;
    s.timeRange = DiscoverPass::timeRangeLabel(segments, s.segStart, s.segEnd);
    out.push_back(std::move(s));
  }
  return out;
}

// Scans every window, at most three at a time: windows start in order, results are gathered in
// completion order. The first failure cancels the scans in flight and is thrown.
std::vector<ScoredEnvelope> scanAll(const std::vector<TranscriptWindower::Window>& windows,
                                    const TranscribePass::Output& transcript, double maxClipDuration,
                                    LLMServiceProviding& service, const std::string& enhancementId) {
  platform::TaskGroup<std::vector<ScoredEnvelope>> group(kMaxScansInFlight);
  std::size_t started = 0;
  // Takes the next window index and advances the counter. The task holds its own copy of the
  // index, because the counter will have moved on by the time the task runs.
  auto startNext = [&] {
    const std::size_t index = started++;
    group.addTask([&, index] {
      return scanWindow(index, windows[index], transcript, maxClipDuration, service, enhancementId);
    });
  };
  while (started < std::min(kMaxScansInFlight, windows.size())) startNext();

  std::vector<ScoredEnvelope> gathered;
  while (auto result = group.next()) {
    if (!result->ok()) {
      group.cancelAll();
      std::rethrow_exception(result->error());  // the group's destructor waits for the others
    }
    auto envelopes = std::move(*result).get();
    gathered.insert(gathered.end(), std::make_move_iterator(envelopes.begin()), std::make_move_iterator(envelopes.end()));
    // Each finished scan makes room for one more, which keeps the number in flight at the limit
    // until the windows run out.
    if (started < windows.size()) startNext();
  }
  // A cancelled group starts no queued scan and ends without a word: that is no empty answer.
  platform::checkCancellation();
  return gathered;
}

// Sends one request and maps the returned ids back to the full envelopes, best rank first. Ids
// that were not in the request are skipped, and the result stops at keep even if the service
// returns more.
std::vector<ScoredEnvelope> reduceOnce(const std::vector<ScoredEnvelope>& list, std::int64_t keep,
                                       LLMServiceProviding& service, const std::string& enhancementId) {
  // Points into the caller's list, which therefore has to stay unchanged until the chosen
  // envelopes have been copied out.
  std::unordered_map<std::string, const ScoredEnvelope*> byId;
  std::vector<ReduceCandidate> candidates;
  candidates.reserve(list.size());
  for (const auto& e : list) {
    byId.try_emplace(e.clipId, &e);  // a repeated id: the first envelope counts
    candidates.push_back(ReduceCandidate{e.clipId, e.topicTag, e.summary, e.strength, e.timeRange});
  }
  auto kept = platform::translatingCancellation([&] { return service.reduce(candidates, keep, enhancementId); });
  std::stable_sort(kept.begin(), kept.end(), [](const RankedClipId& a, const RankedClipId& b) { return a.rank < b.rank; });
  std::vector<ScoredEnvelope> out;
  for (const auto& k : kept) {
    if (static_cast<std::int64_t>(out.size()) >= keep) break;
    const auto it = byId.find(k.clipId);
    if (it != byId.end()) out.push_back(*it->second);
  }
  return out;
}

// Picks by the strength given in the scan, without a service call. Equal strengths keep their
// order in the list.
std::vector<ScoredEnvelope> strongest(std::vector<ScoredEnvelope> list, std::size_t count) {
  std::stable_sort(list.begin(), list.end(),
                   [](const ScoredEnvelope& a, const ScoredEnvelope& b) { return a.strength > b.strength; });
  if (list.size() > count) list.resize(count);
  return list;
}

// Rounds up for a non-negative a and a positive b: 150 items in batches of 60 give 209 / 60 = 3
// batches.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Shortens the envelopes to at most keep. A list that is already short enough comes back as it is,
// without a request; one that fits a single batch takes one request; a longer one goes through
// sweeps of batches first and a final reduce over the survivors.
std::vector<ScoredEnvelope> reduceAll(const std::vector<ScoredEnvelope>& envelopes, std::int64_t keep,
                                      LLMServiceProviding& service, const std::string& enhancementId) {
  const auto total = static_cast<std::int64_t>(envelopes.size());
  if (keep >= total) return envelopes;
  if (envelopes.size() <= kReduceBatch) return reduceOnce(envelopes, keep, service, enhancementId);

  std::vector<ScoredEnvelope> current = envelopes;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    const auto batches = ceilDiv(static_cast<std::int64_t>(current.size()), kReduceBatch);
    // Asks the batches together for half as many again as needed, so that the final reduce can
    // still choose between moments from different batches. With 150 envelopes and keep 25, wanted
    // is 38 and perBatch is 13, so at most 39 survive the sweep.
    const std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(1.5 * static_cast<double>(keep))),
                                                       static_cast<std::int64_t>(kReduceBatch));
    // At least one per batch. For 6000 envelopes and keep 25 there are 100 batches of one survivor
    // each; the up to 100 survivors need a second sweep, with 2 batches of 19.
    const std::int64_t perBatch = std::max<std::int64_t>(1, ceilDiv(wanted, batches));
    std::vector<ScoredEnvelope> survivors;
    for (std::size_t from = 0; from < current.size(); from += kReduceBatch) {
      const std::size_t to = std::min(from + kReduceBatch, current.size());
      const std::vector<ScoredEnvelope> batch(current.begin() + static_cast<std::ptrdiff_t>(from),
                                              current.begin() + static_cast<std::ptrdiff_t>(to));
      auto kept = reduceOnce(batch, perBatch, service, enhancementId);
      survivors.insert(survivors.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    }
    if (survivors.size() >= current.size()) {
      // The sweep did not shrink the list: fall back to the strongest.
      current = strongest(std::move(current), kReduceBatch);
      break;
    }
    current = std::move(survivors);
    if (current.size() <= kReduceBatch || sweep == kMaxSweeps - 1) break;
  }
  if (current.size() > kReduceBatch) current = strongest(std::move(current), kReduceBatch);
  // The service may have kept nothing from any batch; there is then nothing to send in a final
  // request.
  if (current.empty()) return {};
  return reduceOnce(current, keep, service, enhancementId);
}

}  // namespace

std::int64_t DiscoverPass::keepCount(std::int64_t targetClipCount) {
  if (targetClipCount >= 20) return 50;  // also keeps a huge target from overflowing
  // Rounds up, so a target of 5 gives 13 and a target of 19 gives 48.
  return std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(2.5 * static_cast<double>(targetClipCount))), 50);
}

std::string DiscoverPass::timeLabel(double seconds) {
  std::int64_t s = 0;
  // The tests come before the cast because converting NaN, an infinity or a value beyond the
  // 64-bit range to an integer is undefined. 75.9 seconds gives "1:15" and 3725 gives "62:05".
  if (std::isfinite(seconds) && seconds >= 1) s = seconds >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(seconds);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02d", static_cast<long long>(s / 60), static_cast<int>(s % 60));
  return buf;
}

std::string DiscoverPass::timeRangeLabel(const std::vector<TranscriptSegment>& segments, std::int64_t first,
                                         std::int64_t last) {
  if (segments.empty()) return "0:00-0:00";
  const auto lastIndex = static_cast<std::int64_t>(segments.size()) - 1;
  // With ten segments, index 14 is read as 9 and index -2 as 0. curate depends on this, since it
  // passes positions taken straight from the trim answer.
  auto clamp = [&](std::int64_t i) { return static_cast<std::size_t>(i < 1 ? 0 : std::min(i, lastIndex)); };
  return timeLabel(segments[clamp(first)].startTime) + "-" + timeLabel(segments[clamp(last)].endTime);
}

// Runs the stages in order on the calling thread, with only the scans spread over tasks. The
// transcript must outlive the call's tasks, which read it by reference.
std::vector<CurateClip> DiscoverPass::curate(const TranscribePass::Output& transcript, std::int64_t targetClipCount,
                                             double maxClipDuration, LLMServiceProviding& llmService,
                                             const std::string& enhancementId) {
  const auto& log = pipelineLog();
  const auto& segments = transcript.segments;
  const auto windows = TranscriptWindower::windows(segments, TranscriptWindower::defaultWindowSeconds);
  const double seconds = transcript.totalDuration;
  log.info("Curate: %ld scan windows for %lds video", static_cast<long>(windows.size()),
           static_cast<long>(std::isfinite(seconds) && std::abs(seconds) < 9e18 ? static_cast<std::int64_t>(seconds) : 0));

  const auto envelopes = scanAll(windows, transcript, maxClipDuration, llmService, enhancementId);
  if (envelopes.empty()) return {};

  const std::int64_t keep = keepCount(targetClipCount);
  const auto survivors = reduceAll(envelopes, keep, llmService, enhancementId);
  if (survivors.empty()) return {};
  log.info("Curate reduce: %ld candidates \u2192 %ld survivors (keep %ld)", static_cast<long>(envelopes.size()),
           static_cast<long>(survivors.size()), static_cast<long>(keep));

  std::vector<TrimInputClip> trimInput;
  trimInput.reserve(survivors.size());
  for (const auto& e : survivors) {
    TrimInputClip clip;
    clip.clipId = e.clipId;
    // A scan may answer with the start after the end, as only the window bounds were checked.
    // Ordering the pair here meets what curateSegments needs: 43 and 41 become the range 41 to 43.
    clip.envelopeSegRange = {std::min(e.segStart, e.segEnd), std::max(e.segStart, e.segEnd)};
    clip.segments = curateSegments(segments, static_cast<std::size_t>(clip.envelopeSegRange.start),
                                   static_cast<std::size_t>(clip.envelopeSegRange.end));
    clip.topicTag = e.topicTag;
    trimInput.push_back(std::move(clip));
  }
  auto trimmed = platform::translatingCancellation(
      [&] { return llmService.trim(trimInput, transcript.language, maxClipDuration, enhancementId); });
  if (trimmed.empty()) return {};

  std::vector<RankSummary> rankInput;
  rankInput.reserve(trimmed.size());
  // Built from the trim answer, not from the survivors, so a clip that the trim left out is not
  // ranked.
  for (const auto& c : trimmed) {
    rankInput.push_back(RankSummary{c.clipId, c.topicTag, c.qualityScore, std::string(toRaw(c.integrityRisk)), c.defects,
                                    timeRangeLabel(segments, c.envelopeSegStart, c.envelopeSegEnd)});
  }
  const auto ranked = platform::translatingCancellation([&] { return llmService.rank(rankInput, enhancementId); });

  std::unordered_map<std::string, std::int64_t> rankOf;
  for (const auto& r : ranked) rankOf.try_emplace(r.clipId, r.rank);  // a repeated id: the first rank counts
  auto rankFor = [&](const CurateClip& c) {
    const auto it = rankOf.find(c.clipId);
    // A clip missing from the rank answer sorts behind the ranked ones instead of being lost.
    return it == rankOf.end() ? std::numeric_limits<std::int64_t>::max() : it->second;
  };
  std::stable_sort(trimmed.begin(), trimmed.end(), [&](const CurateClip& a, const CurateClip& b) {
    const auto ra = rankFor(a), rb = rankFor(b);
    if (ra != rb) return ra < rb;
    // Settles equal ranks, including clips without a rank, so the order does not depend on the
    // order of the trim answer. Ids compare as text: "w10-0" comes before "w2-0".
    return a.clipId < b.clipId;
  });
  // At most twice the target (a target beyond half the list keeps it all, without overflow).
  const auto count = static_cast<std::int64_t>(trimmed.size());
  // Leaves spare clips for run, which drops those it cannot locate. With 9 clips, a target of 4
  // keeps 8; a target of 5 reaches (9 + 1) / 2 and keeps all 9, where doubling would ask for 10.
  const auto surplus = static_cast<std::size_t>(targetClipCount >= (count + 1) / 2 ? count : 2 * targetClipCount);
  const std::size_t trimmedCount = trimmed.size();
  trimmed.resize(surplus);
  log.info("Curate: %ld trimmed \u2192 %ld ranked surplus", static_cast<long>(trimmedCount), static_cast<long>(surplus));
  return trimmed;
}

}  // namespace kelvara
