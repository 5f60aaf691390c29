// The clip list's formulas as tables: the three sort orders and their tie-breaks, the rank
// position, the card's tagline (indices outside the list included), the edit comparison and
// its change count, the delivery note, and "clip_edits.json" read member by member.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Clips/internal/ClipEditState.h"
#include "app/Clips/internal/ClipListRules.h"

namespace kelvara {
namespace {

using platform::Json;

// The name becomes the clip's only tagline, which is how names() below tells the clips apart in a
// result. The id is random on each call, so a test that looks a clip up takes the id from the clip
// it built.
Candidate clip(const char* name, std::optional<std::int64_t> rank, std::optional<std::int64_t> score, double start,
               double end) {
  Candidate c;
  c.id = ClipID::random();
  c.startSeconds = start;
  c.endSeconds = end;
  c.rank = rank;
  c.qualityScore = score;
  c.taglines = std::vector<Tagline>{{name, true}};
  return c;
}

// Turns the indices that displayOrder() returns into readable names. Each index must lie inside
// `all` and each clip must hold at least one tagline, since neither the optional nor front() is
// checked.
std::vector<std::string> names(const std::vector<Candidate>& all, const std::vector<std::size_t>& order) {
  std::vector<std::string> out;
  for (const auto i : order) out.push_back(all[i].taglines->front().text);
  return out;
}

TEST(ClipListOrder, TheThreeOrdersAndTheirTieBreaks) {
  // In load order: start time ascending, as the screen reads the rows.
  const std::vector<Candidate> clips{
      clip("unranked-low", std::nullopt, 1, 0, 45),   // 45 s
      clip("rank2", 2, 3, 10, 30),                     // 20 s
      clip("rank1-noscore", 1, std::nullopt, 20, 50),  // 30 s
      clip("rank1-zero", 1, 0, 25, 45),                // 20 s
      clip("rank1-score4", 1, 4, 30, 75),              // 45 s
      clip("unranked-high", std::nullopt, 5, 40, 60),  // 20 s
      clip("rank2-twin", 2, 3, 50, 70),                // 20 s: ties rank2 on everything but start
  };
  // In the bestFirst row, rank1-noscore (start 20) precedes rank1-zero (start 25) because both
  // count as score 0, and rank2 precedes its twin by start 10 against 50. Clips without a rank
  // follow all ranked ones, so unranked-high comes late despite the highest score, 5. In the
  // duration row the four 20 s clips come first, then the 30 s one, then the two of 45 s.
  const struct {
    CandidateSortOrder order;
    std::vector<std::string> expected;
  } cases[] = {
      // rank, then score (none = 0; so no score and 0 tie), then start.
      {CandidateSortOrder::bestFirst,
       {"rank1-score4", "rank1-noscore", "rank1-zero", "rank2", "rank2-twin", "unranked-high", "unranked-low"}},
      {CandidateSortOrder::timeInSource,
       {"unranked-low", "rank2", "rank1-noscore", "rank1-zero", "rank1-score4", "unranked-high", "rank2-twin"}},
      // Equal durations keep the load order.
      {CandidateSortOrder::duration,
       {"rank2", "rank1-zero", "unranked-high", "rank2-twin", "rank1-noscore", "unranked-low", "rank1-score4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(toRaw(c.order)));
    // The last argument holds the ids of the clips with an applied edit. It is empty here, and the
    // `all` filter still has to return all seven clips.
    EXPECT_EQ(names(clips, clip_list::displayOrder(clips, CandidateFilter::all, c.order, {})), c.expected);
  }
  // Full ties keep the load order, whichever comes first.
  auto a = clip("a", 3, 2, 5, 10);
  auto b = clip("b", 3, 2, 5, 10);
  EXPECT_EQ(names({a, b}, clip_list::displayOrder({a, b}, CandidateFilter::all, CandidateSortOrder::bestFirst, {})),
            (std::vector<std::string>{"a", "b"}));
  // The same two clips passed the other way round must come back the other way round. An unstable
  // sort or a tie-break on the random ids could pass one of these two checks but not both
  // reliably.
  EXPECT_EQ(names({b, a}, clip_list::displayOrder({b, a}, CandidateFilter::all, CandidateSortOrder::bestFirst, {})),
            (std::vector<std::string>{"b", "a"}));
  // The edited filter keeps the clips with an applied edit only, still sorted.
  EXPECT_EQ(names(clips, clip_list::displayOrder(clips, CandidateFilter::edited, CandidateSortOrder::bestFirst,
                                                 {clips[0].id, clips[4].id})),
            (std::vector<std::string>{"rank1-score4", "unranked-low"}));
  // With no applied edits the edited filter gives an empty order; it does not fall back to showing
  // the whole list.
  EXPECT_TRUE(clip_list::displayOrder(clips, CandidateFilter::edited, CandidateSortOrder::bestFirst, {}).empty());
}

TEST(ClipListOrder, RankPositionCountsOnlyRankedClipsInRankOrder) {
  // r2a and r2b share rank 2, and r2b has the higher score (5 against 1) but comes later. That
  // separates this ranking from bestFirst, which would put r2b ahead.
  const std::vector<Candidate> clips{clip("r5", 5, 1, 0, 1), clip("none", std::nullopt, 5, 1, 2), clip("r2a", 2, 1, 2, 3),
                                     clip("r2b", 2, 5, 3, 4), clip("r9", 9, 1, 4, 5)};
  using R = clip_list::RankPosition;
  // The pair is the position among ranked clips and how many of those there are, not the stored
  // rank: r5 has rank 5 but is third of four, and r9 is fourth of four. The unranked clip is left
  // out of the total and has no position itself.
  const struct {
    std::size_t index;
    std::optional<R> expected;
  } cases[] = {{2, R{1, 4}}, {3, R{2, 4}}, {0, R{3, 4}}, {4, R{4, 4}}, {1, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(clips[c.index].taglines->front().text);
    EXPECT_EQ(clip_list::rankPosition(clips, clips[c.index].id), c.expected);
  }
  // An id that is not in the list gives no position, the same answer as for an unranked clip, so a
  // caller cannot tell the two apart by the result.
  EXPECT_EQ(clip_list::rankPosition(clips, ClipID::random()), std::nullopt);
  EXPECT_EQ(clip_list::rankPosition({}, clips[0].id), std::nullopt);
}

// The tagline the card shows is the one a render of the clip draws.
TEST(ClipListCard, TheShownTaglineIsTheRendersAndNeverIndexesOutsideTheList) {
  Candidate two = clip("first", 1, 1, 0, 10);
  two.taglines = std::vector<Tagline>{{"first", true}, {"second", true}};
  // `none` has no tagline list at all while `empty` has a list with nothing in it. Both must give
  // an empty string, but reading them takes two separate checks: one on the optional, one on the
  // size.
  Candidate none = two;
  none.taglines.reset();
  Candidate empty = two;
  empty.taglines = std::vector<Tagline>{};
  // The index is clamped into the list: 2 becomes 1, the last, and -1 becomes 0. The two extreme
  // values guard the clamp's arithmetic; cutting the largest 64-bit value down to 32 bits would
  // make it -1 and show "first" instead of "second". An edited text that is present but empty
  // still wins, so absent and empty must stay distinct.
  const struct {
    const char* name;
    const Candidate* candidate;
    std::optional<std::string> edited;
    std::optional<std::int64_t> index;
    std::string expected;
  } cases[] = {
      {"no selection", &two, std::nullopt, std::nullopt, "first"},
      {"second chosen", &two, std::nullopt, 1, "second"},
      {"past the end: the last", &two, std::nullopt, 2, "second"},
      {"negative", &two, std::nullopt, -1, "first"},
      {"huge", &two, std::nullopt, std::numeric_limits<std::int64_t>::max(), "second"},
      {"most negative", &two, std::nullopt, std::numeric_limits<std::int64_t>::min(), "first"},
      {"edited text wins, also empty", &two, "", 1, ""},
      {"no taglines", &none, std::nullopt, 0, ""},
      {"no taglines: typed words are not drawn", &none, "typed", 0, ""},
      {"an empty list", &empty, std::nullopt, -3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clip_list::shownTagline(*c.candidate, c.edited, c.index), c.expected);
  }
}

TEST(ClipListNote, TheDeliveryShortfallNote) {
  using Kind = clip_list::ShortfallNote::Kind;
  using Report = DiscoverPass::ShortfallReport;
  // When the second number is below the first, the note is fewerFound and carries the third and
  // the first: {10, 8, 6} gives 6 of 10. When the second is high enough but the third falls short,
  // it is unmatched with the difference from the first: {10, 12, 8} gives 10 - 8 = 2, not 12 - 8.
  const struct {
    std::optional<Report> report;
    std::optional<clip_list::ShortfallNote> expected;
  } cases[] = {
      {Report{10, 7, 7}, clip_list::ShortfallNote{Kind::fewerFound, 7, 10}},
      {Report{10, 12, 8}, clip_list::ShortfallNote{Kind::unmatched, 2, 0}},
      {Report{10, 8, 6}, clip_list::ShortfallNote{Kind::fewerFound, 6, 10}},
      {Report{10, 10, 10}, std::nullopt},
      {Report{0, 0, 0}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(clip_list::shortfallNote(c.report), c.expected);
}

// ---- Edits ------------------------------------------------------------------------------------

TranscriptSegment cue(const std::string& text, std::vector<std::string> tokens = {}) {
  TranscriptSegment s;
  s.text = text;
  // The tokens were taken by value, so moving their text out leaves the caller's strings alone.
  // The two numbers stay 0 because the tests below look only at the words.
  for (auto& t : tokens) s.tokens.push_back(TranscriptToken{std::move(t), 0, 0});
  return s;
}

TEST(ClipEdits, TheCurrentEditAndItsChangeCountAgainstTheAppliedEdit) {
  Candidate c = clip("AI words", 1, 1, 0, 10);
  // The lambdas in the table capture this id by reference, so it has to be declared before them
  // and outlive the loop that runs them.
  const ClipID id = c.id;
  const std::vector<TranscriptSegment> cues{cue("one"), cue("two"), cue("three")};
  ClipEdit appliedScale;
  appliedScale.taglineFontScale = 1.2;
  // Each row changes a fresh set of live edits, then counts the differences from `applied`. Values
  // that match what the clip already shows count as no edit: its own AI wording, its own cue
  // lines, a switch at its default. That comparison needs the cues, so the same three lines count
  // as one change while the cues are not loaded.
  const struct {
    const char* name;
    std::function<void(clip_edits::LiveEdits&)> change;
    bool cuesLoaded;
    ClipEdit applied;
    int expected;
  } cases[] = {
      {"nothing", [](auto&) {}, true, {}, 0},
      {"the AI wording typed back", [&](auto& l) { l.taglineTextEdits[id] = "AI words"; }, true, {}, 0},
      {"one trailing blank", [&](auto& l) { l.taglineTextEdits[id] = "AI words "; }, true, {}, 1},
      {"text over a selection past the end",
       [&](auto& l) {
         // Index 4 lies outside the single-tagline list, so there is no AI wording at that index
         // for the typed text to equal. The index and the text each count, giving 2, although the
         // same words without a selection count 0.
         l.taglineSelections[id] = 4;
         l.taglineTextEdits[id] = "AI words";
       },
       true, {}, 2},
      {"caption lines equal to the cues", [&](auto& l) { l.captionTextEdits[id] = {"one", "two", "three"}; }, true, {}, 0},
      {"the same lines before the cues are read", [&](auto& l) { l.captionTextEdits[id] = {"one", "two", "three"}; },
       false, {}, 1},
      {"three lines changed count once", [&](auto& l) { l.captionTextEdits[id] = {"1", "2", "3"}; }, true, {}, 1},
      {"caption style and the card off",
       [&](auto& l) {
         l.captionStyleOverrides[id] = CaptionStylePreset::phraseBlock;
         l.taglineEnabledOverrides[id] = false;
       },
       true, {}, 2},
      {"after a reset, against an applied font scale", [](auto&) {}, true, appliedScale, 1},
      {"the applied edit itself", [&](auto& l) { l.adopt(id, appliedScale); }, true, appliedScale, 0},
      {"a switch set to its default value", [&](auto& l) { l.captionOverrides[id] = true; }, true, {}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    clip_edits::LiveEdits live;
    k.change(live);
    // A null cue pointer stands for cues that are not read yet, which is different from an empty
    // list. The context is given addresses, so the clip and the cues must outlive it.
    const clip_edits::ClipContext context{&c, k.cuesLoaded ? &cues : nullptr};
    const ClipEdit current = clip_edits::currentEdit(live, id, context);
    EXPECT_EQ(clip_edits::changeCount(current, k.applied), k.expected);
    // Holds the count and operator== together: a count of zero must mean equal edits and the
    // reverse. A field that only one of the two took into account would break this in a row that
    // changes it.
    EXPECT_EQ(current == k.applied, k.expected == 0);
  }
}

TEST(ClipEdits, CaptionLinePreviewQueries) {
  const ClipID id = ClipID::random();
  // The first cue is empty and has to be passed over. In the second, the blank token is skipped
  // and " hello" is trimmed, which yields the highlight word "hello".
  const std::vector<TranscriptSegment> cues{cue(""), cue("hello world", {"  ", " hello", "world"}), cue("x", {"x"})};
  clip_edits::LiveEdits live;
  EXPECT_EQ(clip_edits::firstCaptionLine(clip_edits::captionLines(live, id, &cues)), "hello world");
  EXPECT_EQ(clip_edits::previewHighlightWord(false, &cues), "hello");
  EXPECT_EQ(clip_edits::previewHighlightWord(true, &cues), std::nullopt);
  EXPECT_EQ(clip_edits::previewHighlightWord(false, nullptr), std::nullopt);
  const std::vector<TranscriptSegment> blankFirst{cue("a b", {"   "}), cue("c", {"c"})};
  EXPECT_EQ(clip_edits::previewHighlightWord(false, &blankFirst), std::nullopt);  // later cues are not searched
  live.captionTextEdits[id] = {"", " ", "z"};
  // The edited lines replace the cues' text. Only a truly empty line is skipped here, so a single
  // blank counts as the first line, unlike the highlight word, where blank tokens are passed over.
  EXPECT_EQ(clip_edits::firstCaptionLine(clip_edits::captionLines(live, id, &cues)), " ");
}

// ---- "clip_edits.json" ------------------------------------------------------------------------

Json editJson(std::int64_t index) {
  // These four keys are enough for an edit to be read. The test below removes introEnabled from
  // one copy, and that copy alone stops being readable.
  return {{"taglineIndex", index}, {"captionsEnabled", true}, {"taglineEnabled", false}, {"introEnabled", true}};
}

TEST(ClipEditsFile, EachMemberStandsOnItsOwn) {
  const ClipID good = ClipID::random();
  const ClipID negative = ClipID::random();
  const ClipID damaged = ClipID::random();
  const ClipID wrongType = ClipID::random();
  Json goodEdit = editJson(1);
  goodEdit["someFutureKey"] = {1, 2};
  // An unknown style name falls back to a preset and the edit survives, whereas the font scale of
  // the wrong type further down makes its whole member unreadable.
  goodEdit["captionStyle"] = "notAStyle";
  Json damagedEdit = editJson(0);
  damagedEdit.erase("introEnabled");
  Json wrongTypeEdit = editJson(0);
  wrongTypeEdit["taglineFontScale"] = "big";
  // Six members go in. Two decode (good and negative), two have a valid id but an unreadable edit,
  // and two have keys that are not clip ids.
  const Json document = {{"schemaVersion", 7},
                         {"unknownTopLevel", true},
                         {"edits",
                          {{good.uuidString(), goodEdit},
                           {negative.uuidString(), editJson(-5)},
                           {damaged.uuidString(), damagedEdit},
                           {wrongType.uuidString(), wrongTypeEdit},
                           {"not-a-clip", editJson(0)},
                           {"../../escape", editJson(0)}}}};

  const auto loaded = clip_edits::decodeDocument(document);
  ASSERT_EQ(loaded.edits.size(), 2u);
  EXPECT_EQ(loaded.edits.at(good).taglineIndex, 1);
  EXPECT_FALSE(loaded.edits.at(good).taglineEnabled);
  EXPECT_EQ(loaded.edits.at(good).captionStyle, CaptionStylePreset::boldWord);  // the fallback preset
  EXPECT_EQ(loaded.edits.at(negative).taglineIndex, -5);                         // kept; readers treat it as out of range
  EXPECT_EQ(loaded.failures.size(), 2u);
  // All four members that did not decode are kept, but only the two with a valid clip id count as
  // failures. The two with foreign keys are carried along without being reported.
  EXPECT_EQ(loaded.keptMembers.size(), 4u);

  // A save writes the members it could not read back as they were; an applied edit of such a
  // clip replaces its old member.
  std::map<ClipID, ClipEdit> edits = loaded.edits;
  // This id is now both in the edits and among the kept members, so the encoder must let the edit
  // win.
  edits[wrongType] = ClipEdit{};
  const Json written = clip_edits::encodeDocument(edits, loaded.keptMembers);
  EXPECT_EQ(written.at("schemaVersion"), 1);
  const auto& members = written.at("edits");
  // Three edits (good, negative, wrongType) plus the three kept members that no edit replaces make
  // six.
  EXPECT_EQ(members.size(), 6u);
  EXPECT_EQ(members.at(damaged.uuidString()), damagedEdit);
  EXPECT_EQ(members.at(wrongType.uuidString()), ClipEdit{}.toJson());
  EXPECT_EQ(members.at("not-a-clip"), editJson(0));
  // A member that did decode is written from the ClipEdit alone, so a key the struct does not know
  // is lost on save. Only unreadable members keep their original content.
  EXPECT_FALSE(members.at(good.uuidString()).contains("someFutureKey"));
  EXPECT_FALSE(members.at(good.uuidString()).contains("taglineText"));  // absent, never null
}

TEST(ClipEditsFile, ADocumentWithoutItsTwoMembersFailsAsAWhole) {
  // The cases are a root that is not an object, a version that is missing, a string or a fraction,
  // and edits that are missing or not an object. Damage at this level throws instead of being
  // collected as a failure, so a caller cannot mistake the document for one with no edits.
  const Json cases[] = {
      Json::array(),
      {{"edits", Json::object()}},
      {{"schemaVersion", "1"}, {"edits", Json::object()}},
      {{"schemaVersion", 1.5}, {"edits", Json::object()}},
      {{"schemaVersion", 1}},
      {{"schemaVersion", 1}, {"edits", Json::array()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump());
    EXPECT_THROW(clip_edits::decodeDocument(c), platform::JsonError);
  }
  const auto empty = clip_edits::decodeDocument({{"schemaVersion", 1}, {"edits", Json::object()}});
  EXPECT_TRUE(empty.edits.empty());
  // Even with nothing to save, both members are written, so the result can be read back by
  // decodeDocument().
  EXPECT_EQ(clip_edits::encodeDocument({}, {}), (Json{{"schemaVersion", 1}, {"edits", Json::object()}}));
}

}  // namespace
}  // namespace kelvara
