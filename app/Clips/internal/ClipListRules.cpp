/*
 * Computes what the clip list shows from plain candidate values and leaves its inputs unchanged.
 * Ordering works on indices or pointers into the caller's vector, so no Candidate is copied. The
 * returned indices fit only that vector as it stood, and must be computed again once it changes.
 */
#include "app/Clips/internal/ClipListRules.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace kelvara::clip_list {

std::vector<std::size_t> displayOrder(const std::vector<Candidate>& candidates, CandidateFilter filter,
                                      CandidateSortOrder order, const std::set<ClipID>& edited) {
  std::vector<std::size_t> indices;
  indices.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (filter == CandidateFilter::edited && !edited.contains(candidates[i].id)) continue;
    indices.push_back(i);
  }
  const auto before = [&](std::size_t ia, std::size_t ib) {
    const Candidate& a = candidates[ia];
    const Candidate& b = candidates[ib];
    switch (order) {
      case CandidateSortOrder::bestFirst: {
        // Two unranked clips both get this value, so they tie here and fall through to score and
        // start.
        constexpr auto unranked = std::numeric_limits<std::int64_t>::max();
        const auto ra = a.rank.value_or(unranked);
        const auto rb = b.rank.value_or(unranked);
        if (ra != rb) return ra < rb;
        const auto sa = a.qualityScore.value_or(0);
        const auto sb = b.qualityScore.value_or(0);
        if (sa != sb) return sa > sb;
        return a.startSeconds < b.startSeconds;
      }
      case CandidateSortOrder::timeInSource: return a.startSeconds < b.startSeconds;
      case CandidateSortOrder::duration: return a.duration() < b.duration();
    }
    return false;
  };
  std::stable_sort(indices.begin(), indices.end(), before);
  return indices;
}

std::optional<RankPosition> rankPosition(const std::vector<Candidate>& candidates, const ClipID& clip) {
  std::vector<const Candidate*> ranked;
  for (const auto& c : candidates) {
    if (c.rank) ranked.push_back(&c);
  }
  // The position comes from the sorted place, not the stored rank: with ranks 2, 5 and 9, the clip
  // ranked 5 is 2 of 3.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate* a, const Candidate* b) { return *a->rank < *b->rank; });
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    if (ranked[i]->id == clip) {
      return RankPosition{static_cast<std::int64_t>(i) + 1, static_cast<std::int64_t>(ranked.size())};
    }
  }
  return std::nullopt;
}

std::string shownTagline(const Candidate& candidate, const std::optional<std::string>& editedText,
                         std::optional<std::int64_t> selectedIndex) {
  // Checked before the edit, so edited text alone shows nothing; it also keeps `last` at 0 or
  // more, which the clamp needs.
  if (!candidate.taglines || candidate.taglines->empty()) return {};
  if (editedText) return *editedText;
  const auto& taglines = *candidate.taglines;
  const auto last = static_cast<std::int64_t>(taglines.size()) - 1;
  // With three taglines, index -7 gives the first and 9 the third.
  return taglines[static_cast<std::size_t>(std::clamp<std::int64_t>(selectedIndex.value_or(0), 0, last))].text;
}

bool usableColdOpen(const Candidate& candidate) {
  // A clip starting at -2 with a cold open at 0.4 measures 0.4, not 2.4, and fails.
  return candidate.coldOpen && candidate.coldOpen->startSeconds - std::max(candidate.startSeconds, 0.0) >= 0.5;
}

std::optional<ShortfallNote> shortfallNote(const std::optional<DiscoverPass::ShortfallReport>& report) {
  if (!report || report->located >= report->requested) return std::nullopt;
  // Tested first, so it wins when both causes apply: 10 requested, 7 returned, 5 located gives
  // fewerFound (5, 10); 10, 12 and 8 gives unmatched with 2.
  if (report->curateReturned < report->requested) {
    return ShortfallNote{ShortfallNote::Kind::fewerFound, report->located, report->requested};
  }
  return ShortfallNote{ShortfallNote::Kind::unmatched, report->requested - report->located, 0};
}

}  // namespace kelvara::clip_list
