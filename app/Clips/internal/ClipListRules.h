#pragma once
// The clip list's formulas over plain values: which clips the list shows and in what order, a
// clip's place among the ranked clips, the tagline a card shows and the delivery note. Pure
// functions; no Qt, no I/O, any thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PipelineKit/Passes/DiscoverPass.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/CandidateFilter.h"
#include "SharedModels/Identifiers.h"

namespace kelvara::clip_list {

/// Indices into `candidates` in display order: the edited filter keeps the clips in `edited`
/// (applied edits only); then a stable sort. bestFirst: rank ascending (no rank last), then
/// score descending (no score counts 0), then start ascending. timeInSource: start ascending.
/// duration: shortest first. Ties keep the order of `candidates`.
std::vector<std::size_t> displayOrder(const std::vector<Candidate>& candidates, CandidateFilter filter,
                                      CandidateSortOrder order, const std::set<ClipID>& edited);

struct RankPosition {
  std::int64_t position = 0;  ///< 1-based
  std::int64_t count = 0;     ///< ranked clips
  bool operator==(const RankPosition&) const = default;
};
/// The clip's place among the ranked clips (rank ascending, stable); none when the clip has no
/// rank or is not listed. Ignores filter and sort order.
std::optional<RankPosition> rankPosition(const std::vector<Candidate>& candidates, const ClipID& clip);

/// The tagline a render of the clip shows, so card, editor and render agree: none without AI
/// taglines; else the edited text when there is one (also ""); else the tagline at the selected
/// index (0 without a selection) clamped into the list.
std::string shownTagline(const Candidate& candidate, const std::optional<std::string>& editedText,
                         std::optional<std::int64_t> selectedIndex);

/// Whether the clip's cold open makes a teaser: present and starting at least 0.5 s after the
/// clip's start (a start below 0 counts as 0; NaN makes none).
bool usableColdOpen(const Candidate& candidate);

/// The toolbar's delivery note, before localisation.
struct ShortfallNote {
  enum class Kind {
    fewerFound,  ///< "Found %lld strong moments … up to %lld." with (located, requested)
    unmatched,   ///< "%lld more were found but skipped …" with (requested − located)
  };
  Kind kind = Kind::fewerFound;
  std::int64_t first = 0;
  std::int64_t second = 0;
  bool operator==(const ShortfallNote&) const = default;
};
/// None without a report or when located ≥ requested.
std::optional<ShortfallNote> shortfallNote(const std::optional<DiscoverPass::ShortfallReport>& report);

}  // namespace kelvara::clip_list
