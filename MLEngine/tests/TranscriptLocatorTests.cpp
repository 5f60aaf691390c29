/*
 * Pins down how text is matched to a timed transcript: segments become timed characters, and
 * anchors, caption lines and clip windows get their start and end from such times. The helpers
 * build small transcripts by hand, and most tests run a table of rows whose label is printed on
 * failure. Times are mostly compared exactly, so the order of operations in an expected value
 * matters; only the long-pause test allows a tolerance. The caption tests cover two ways of
 * placing lines, by matching letters and by estimating from text length, and the minimum display
 * time that lengthens short lines in both.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MLEngine/Transcript/CaptionLineLocator.h"
#include "MLEngine/Transcript/ClipAnchorLocator.h"
#include "MLEngine/Transcript/ClipWindowSegments.h"
#include "MLEngine/Transcript/SubtitleContentChars.h"
#include "MLEngine/Transcript/internal/LocatorText.h"

namespace kelvara {
namespace {

using SubtitleContentChars::TimedChar;

// Takes the times as given, without checking their order; the reversed-token row depends on that.
TranscriptToken tok(std::string text, double start, double end) { return {std::move(text), start, end}; }

// A segment spanning its tokens, with the tokens' texts joined as its text.
TranscriptSegment seg(std::vector<TranscriptToken> tokens) {
  TranscriptSegment s;
  s.id = Uuid::random();
  // Needs at least one token: front() and back() on an empty vector are undefined. Segments
  // without tokens come from bareSeg.
  s.startTime = tokens.front().startTime;
  s.endTime = tokens.back().endTime;
  for (const auto& t : tokens) s.text += (s.text.empty() ? "" : " ") + t.text;
  // Moved last, because the times and the joined text above are still read from it.
  s.tokens = std::move(tokens);
  return s;
}

// A segment with text and times but no tokens, for the paths that have to fall back on the segment
// itself.
TranscriptSegment bareSeg(std::string text, double start, double end) {
  TranscriptSegment s;
  s.id = Uuid::random();
  s.startTime = start;
  s.endTime = end;
  s.text = std::move(text);
  return s;
}

struct CharTime {
  std::string character;
  double start;
  double end;
};

// Compares size first, as the loop indexes both lists. A failed ASSERT here returns from this
// helper only; the calling test goes on with its next row.
void expectChars(const std::vector<TimedChar>& got, const std::vector<CharTime>& want,
                 const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].character, want[i].character) << label << " #" << i;
    EXPECT_EQ(got[i].start, want[i].start) << label << " #" << i;  // exact
    EXPECT_EQ(got[i].end, want[i].end) << label << " #" << i;
  }
}

// An expected display word: its text keeps the punctuation, although only its letters decide the
// times.
struct TokenTime {
  std::string text;
  double start;
  double end;
};

// The same scheme as expectChars, for tokens. The label and index in the message tell which row
// and word failed.
void expectTokens(const std::vector<TranscriptToken>& got, const std::vector<TokenTime>& want,
                  const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text) << label << " #" << i;
    EXPECT_EQ(got[i].startTime, want[i].start) << label << " #" << i;
    EXPECT_EQ(got[i].endTime, want[i].end) << label << " #" << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Timed content characters

TEST(ContentCharsLocator, SpreadsEachTokenEvenlyOverItsContentCharacters) {
  struct Case {
    const char* label;
    TranscriptToken token;
    std::vector<CharTime> want;
  };
  // With k content characters in a token, character j runs from start + j × span ÷ k to start + (j
  // + 1) × span ÷ k. "it's 42" keeps five characters over 5 s, so each lasts 1 s; the apostrophe
  // and the space take no time. For the token from 5 to 4 the span becomes 0 rather than −1, so
  // both letters sit at 5.
  const std::vector<Case> cases = {
      {"punctuation ignored", tok("Hi!", 1, 2), {{"H", 1, 1.5}, {"i", 1.5, 2}}},
      {"apostrophe and digits", tok("it's 42", 0, 5),
       {{"i", 0, 1}, {"t", 1, 2}, {"s", 2, 3}, {"4", 3, 4}, {"2", 4, 5}}},
      // 5 × 0.3 ÷ 6 is exactly 0.25; 5 × (0.3 ÷ 6) would not be.
      {"j × span ÷ k order", tok("abcdef", 0, 0.3),
       {{"a", 0 * 0.3 / 6, 1 * 0.3 / 6},
        {"b", 1 * 0.3 / 6, 2 * 0.3 / 6},
        {"c", 2 * 0.3 / 6, 3 * 0.3 / 6},
        {"d", 3 * 0.3 / 6, 4 * 0.3 / 6},
        {"e", 4 * 0.3 / 6, 0.25},
        {"f", 0.25, 6 * 0.3 / 6}}},
      {"combining mark stays with its letter", tok("Cafe\u0301", 10, 14),
       {{"C", 10, 11}, {"a", 11, 12}, {"f", 12, 13}, {"e\u0301", 13, 14}}},
      {"emoji, modifiers and ZWJ sequences dropped",
       tok("\U0001F44D\U0001F3FDok\U0001F468\u200D\U0001F469\u200D\U0001F467", 0, 1),
       {{"o", 0, 0.5}, {"k", 0.5, 1}}},
      {"CJK: one unit per character", tok("\u4F60\u597D\u3002", 2, 3),
       {{"\u4F60", 2, 2.5}, {"\u597D", 2.5, 3}}},
      {"full-width digits and vulgar fractions are numbers", tok("\uFF11\u00BD$", 0, 2),
       {{"\uFF11", 0, 1}, {"\u00BD", 1, 2}}},
      {"lone leading combining mark is not content", tok("\u0301a", 0, 1), {{"a", 0, 1}}},
      {"zero-length token", tok("abc", 3, 3), {{"a", 3, 3}, {"b", 3, 3}, {"c", 3, 3}}},
      {"reversed token clamps its span to zero", tok("ab", 5, 4), {{"a", 5, 5}, {"b", 5, 5}}},
      {"no content characters", tok("... \u2014 !", 0, 1), {}},
  };
  for (const auto& c : cases) {
    // The token gets a segment of its own, so the result holds that token's characters and nothing
    // else.
    expectChars(SubtitleContentChars::timedChars({seg({c.token})}), c.want, c.label);
  }
}

TEST(ContentCharsLocator, WalksSegmentsAndTokensInOrderAndUsesTextOnlyWithoutTokens) {
  // The middle token has no content characters. It yields nothing, and its second from 1 to 2 is
  // not handed to its neighbours: "a" still ends at 1 and "b" starts at 2.
  TranscriptSegment withTokens = seg({tok("a", 0, 1), tok("--", 1, 2), tok("bc", 2, 4)});
  withTokens.text = "ignored text";  // tokens win over the segment's own text
  const std::vector<TranscriptSegment> segments = {
      withTokens,
      bareSeg("x, y", 10, 12),  // no tokens: one token of the segment's text and times
      bareSeg("?", 20, 30),
  };
  // "x, y" keeps two letters over 10 to 12, one second each, and "?" adds none. The characters of
  // all three segments form one list, so a later search can run across segment borders.
  expectChars(SubtitleContentChars::timedChars(segments),
              {{"a", 0, 1}, {"b", 2, 3}, {"c", 3, 4}, {"x", 10, 11}, {"y", 11, 12}}, "walk");
  EXPECT_TRUE(SubtitleContentChars::timedChars({}).empty());
}

TEST(ContentCharsLocator, FindRunTakesTheFirstMatchAtOrAfterTheGivenIndex) {
  std::vector<TimedChar> haystack;  // "abcabcaab", indices 0..8
  // The hyphen and the space are dropped, so eleven characters of text give nine entries. The
  // times are zero because findRun is judged here on characters alone.
  for (auto& c : SubtitleContentChars::contentCharacters("abc-abc aab")) haystack.push_back({c, 0, 0});
  struct Case {
    const char* key;
    // An index into the haystack, as the result is: the match is counted from the haystack's
    // beginning, not from this value.
    std::size_t from;
    std::optional<std::size_t> want;
  };
  // With n = 9 and m = 3 the last possible start is 6, so "aab" is found from 6. For "ab" the last
  // start is 7, so searching from 8 finds nothing. The ten-letter key covers the case where n − m
  // would wrap round in an unsigned type.
  const Case cases[] = {
      {"abc", 0, 0},
      {"abc", 1, 3},  // from skips the first occurrence
      {"abc", 4, std::nullopt},
      {"aab", 0, 6},
      {"aab", 6, 6},  // from = n − m is still tried
      {"ab", 7, 7},
      {"ab", 8, std::nullopt},          // n − m < from
      {"", 0, std::nullopt},            // empty key
      {"abcabcaabx", 0, std::nullopt},  // longer than the haystack
      {"ABC", 0, std::nullopt},         // no case folding
      {"cab", 0, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubtitleContentChars::findRun(SubtitleContentChars::contentCharacters(c.key),
                                            haystack, c.from),
              c.want)
        << c.key << " from " << c.from;
  }
  // A key that is not empty against an empty haystack: there is no position to try.
  EXPECT_EQ(SubtitleContentChars::findRun({"a"}, {}, 0), std::nullopt);
}

TEST(ContentCharsLocator, CharactersCompareByCanonicalEquivalenceOnly) {
  // The last two entries are one code point each, while the key below spells both characters as
  // letter plus mark. A comparison of bytes or code points would miss them.
  const std::vector<TimedChar> chars = {{"x", 0, 0}, {"\u00E9", 0, 0}, {"\u212B", 0, 0}};
  // é decomposed equals é precomposed; A + ring above and the Angstrom sign are canonically one.
  EXPECT_EQ(SubtitleContentChars::findRun({"e\u0301", "A\u030A"}, chars, 0), 1u);
  // Full-width and ASCII letters are distinct, as are upper and lower case and unaccented letters.
  EXPECT_EQ(SubtitleContentChars::findRun({"\uFF58"}, chars, 0), std::nullopt);
  // Case matters here, so a caller that wants "It's" to match "it's" gets no help from the search.
  EXPECT_EQ(SubtitleContentChars::findRun({"X"}, chars, 0), std::nullopt);
  // The mark belongs to its character, so a plain "e" does not match the start of é.
  EXPECT_EQ(SubtitleContentChars::findRun({"e"}, chars, 0), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Clip anchors

// Ten segments of two one-second words each, from 0 to 20 seconds.
std::vector<TranscriptSegment> anchorTranscript() {
  // The repeats carry the occurrence cases: "the story" is in segments 1 and 4, and "start" in 0
  // and 8. Changing a word or its place changes the expected spans below.
  const char* words[10][2] = {{"We", "start"},       {"the", "story."}, {"It's", "long"},
                              {"road", "home."},     {"the", "story"},  {"ends", "here"},
                              {"Caf\u00E9", "au"},   {"lait", "please"}, {"we", "start"},
                              {"again", "now"}};
  std::vector<TranscriptSegment> segments;
  for (int i = 0; i < 10; ++i) {
    // Segment i covers 2i to 2i + 2, and its second word starts at 2i + 1. "home." in segment 3 is
    // therefore spoken from 7 to 8.
    const double t = 2.0 * i;
    segments.push_back(seg({tok(words[i][0], t, t + 1), tok(words[i][1], t + 1, t + 2)}));
  }
  return segments;
}

// The span runs from the start of the start anchor's first letter to the end of the end anchor's
// last letter. Both quotes must lie inside the segments segStart to segEnd, which are inclusive
// indices clamped to the transcript: −3 to 999 becomes 0 to 9.
TEST(ClipAnchorLocator, LocatesAnchorsInsideTheClampedEnvelope) {
  using Span = std::optional<std::pair<double, double>>;
  struct Case {
    const char* label;
    const char* startAnchor;
    const char* endAnchor;
    // Signed, so that a row can pass an index below zero.
    long long segStart;
    long long segEnd;
    Span want;
  };
  // In the first row "It s" matches "It's" at 4 and "road—home!!" matches segment 3, which ends at
  // 8, giving 4 to 8. With the envelope starting at 1, the "start" at 1 s is out of reach and the
  // one at 17 is taken. "long road" begins at 5, and the "long" inside it ends at 6, giving 5 to
  // 6.
  const Case cases[] = {
      {"punctuation, apostrophe and spaces ignored", "It s", "road\u2014home!!", 0, 9, Span{{4, 8}}},
      {"a single letter in the wrong case", "it's", "home", 0, 9, std::nullopt},
      {"end equal to start spans the one quote", "the story", "the story", 0, 9, Span{{2, 4}}},
      {"envelope clamped to the whole transcript", "We start", "again now", -3, 999, Span{{0, 20}}},
      {"inverted envelope", "We", "start", 6, 4, std::nullopt},
      {"first occurrence in the whole envelope", "start", "now", 0, 9, Span{{1, 20}}},
      {"envelope excludes the earlier occurrence", "start", "now", 1, 9, Span{{17, 20}}},
      {"single-segment envelope", "story", "story", 4, 4, Span{{9, 10}}},
      {"envelope starting past the end", "now", "now", 10, 12, std::nullopt},
      {"anchor outside the envelope", "We", "now", 1, 8, std::nullopt},
      // "the story" first occurs before "road"; the end search starts at the start's match.
      {"end anchor's next occurrence after the start", "road", "the story", 0, 9, Span{{6, 10}}},
      {"end anchor only before the start", "ends", "the story", 0, 9, std::nullopt},
      // Searched from where the start quote begins, so an end quote inside it is found.
      {"end quote inside the start quote", "long road", "long", 0, 9, Span{{5, 6}}},
      {"canonically equivalent accent", "Cafe\u0301", "au lait", 0, 9, Span{{12, 15}}},
      {"accent not folded away", "Cafe", "au", 0, 9, std::nullopt},
      {"start anchor without letters", "...", "now", 0, 9, std::nullopt},
      {"end anchor without letters", "We", " \u2014 ", 0, 9, std::nullopt},
      {"end anchor before the start anchor", "now", "We", 0, 9, std::nullopt},
  };
  const auto segments = anchorTranscript();
  for (const auto& c : cases) {
    EXPECT_EQ(ClipAnchorLocator::locate(c.startAnchor, c.endAnchor, segments, c.segStart, c.segEnd),
              c.want)
        << c.label;
  }
}

TEST(ClipAnchorLocator, GivesNoneWithoutTimedLettersOrWithoutPositiveLength) {
  EXPECT_EQ(ClipAnchorLocator::locate("a", "a", {}, 0, 0), std::nullopt);
  // There is a segment here, and the envelope 0 to 0 is valid, but it holds no content characters
  // to search.
  EXPECT_EQ(ClipAnchorLocator::locate("a", "a", {bareSeg("... !", 0, 5)}, 0, 0), std::nullopt);
  // Both anchors on a zero-length token: end == start.
  const std::vector<TranscriptSegment> flat = {seg({tok("zz", 5, 5)}), seg({tok("yy", 5, 6)})};
  EXPECT_EQ(ClipAnchorLocator::locate("zz", "zz", flat, 0, 1), std::nullopt);
  // The start quote has no length of its own, yet the span from 5 to 6 is positive. It is the
  // whole span that must be longer than zero, not each quote.
  EXPECT_EQ(ClipAnchorLocator::locate("zz", "yy", flat, 0, 1), (std::pair<double, double>{5, 6}));
}

// ---------------------------------------------------------------------------------------------
// Caption lines: exact placement

// "hello world" over 0–2 s and "its me" over 2–3 s.
std::vector<TranscriptSegment> captionTranscript() {
  // Its content characters form a single run of 15: 5 + 5 + 3 + 2. The anchored tests must use up
  // that run exactly, so a changed word here needs changed caption lines too.
  return {seg({tok("hello", 0, 1), tok("world", 1, 2)}), seg({tok("its", 2, 2.5), tok("me", 2.5, 3)})};
}

TEST(CaptionLineLocator, AnchoredSegmentsCoverTheTranscriptLineByLine) {
  // The first field is the recognised wording that is matched against the transcript, and the
  // second is the text to show. Case and punctuation may differ in the second, and its outer
  // whitespace, including tabs and line separators, is trimmed.
  const std::vector<LLMCaptionLine> lines = {{"hello world", "  Hello, world!\n"},
                                             {"its me", "\tIt's me.\u2028"}};
  const auto got = CaptionLineLocator::anchoredSegments(lines, captionTranscript(), ContentLanguage::english);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  const auto& first = (*got)[0];
  EXPECT_EQ(first.text, "Hello, world!");
  EXPECT_EQ(first.startTime, 0);
  EXPECT_EQ(first.endTime, 2);  // already longer than 1.3 s
  EXPECT_FALSE(first.confidence.has_value());
  // The display text has ten letters for a run of ten, so each word takes the times of its own
  // letters. The comma and the exclamation mark stay on the words without changing their times.
  expectTokens(first.tokens, {{"Hello,", 0, 1}, {"world!", 1, 2}}, "first");
  const auto& second = (*got)[1];
  EXPECT_EQ(second.text, "It's me.");
  EXPECT_EQ(second.startTime, 2);
  EXPECT_EQ(second.endTime, 2 + 1.3);  // last line lengthened to the minimum
  // "It's" holds 3 of the 5 letters: the three letters of "its", 2 to 2.5 s.
  expectTokens(second.tokens, {{"It's", 2, 3 * 0.5 / 3 + 2}, {"me.", 2.5, 3}}, "second");
  // Each caption gets an id of its own instead of taking over one from the transcript.
  EXPECT_NE(first.id, second.id);
}

TEST(CaptionLineLocator, AnchoredLinesMayBreakInsideARecognisedWord) {
  // "hello" spreads 0.2 s per letter over 0–1; "world" likewise over 1–2.
  const std::vector<LLMCaptionLine> lines = {{"hello wo", "Hello wo-"}, {"rld, its me", "-rld, it's me"}};
  // The first source takes 7 letters and the second the next 8, which together make the 15 of the
  // transcript. The walk goes by letters, so neither word nor segment borders restrict where a
  // line may end.
  const auto got = CaptionLineLocator::anchoredSegments(lines, captionTranscript(), ContentLanguage::english);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].startTime, 0);
  // Ends with the "o" of "world" at 1.4; the next start (1.4) − 0.2 leaves no room to lengthen.
  EXPECT_EQ((*got)[0].endTime, 2 * 1.0 / 5 + 1);
  expectTokens((*got)[0].tokens, {{"Hello", 0, 1}, {"wo-", 1, 2 * 1.0 / 5 + 1}}, "first");
  // Starts with the "r" of "world", the letter right after the previous line's last one, so the
  // two lines meet at 1.4 s.
  EXPECT_EQ((*got)[1].startTime, 2 * 1.0 / 5 + 1);
  // 1.4 to 3 is 1.6 s, already above the minimum, so the last line is not lengthened here.
  EXPECT_EQ((*got)[1].endTime, 3);
  expectTokens((*got)[1].tokens, {{"-rld,", 2 * 1.0 / 5 + 1, 2}, {"it's", 2, 2.5}, {"me", 2.5, 3}},
               "second");
}

TEST(CaptionLineLocator, AnchoredSegmentsGiveNoneWhenTheWalkCannotCoverTheTranscript) {
  struct Case {
    const char* label;
    std::vector<LLMCaptionLine> lines;
    std::vector<TranscriptSegment> segments;
  };
  const auto t = captionTranscript();
  // One line that does not fit rejects the whole result; no partial list comes back. "hello world"
  // alone uses 10 of 15 letters and leaves 5 over. "hello word" fails at the ninth letter, "d"
  // against "l". In the last row the sources match, but the first display text is empty once
  // trimmed.
  const std::vector<Case> cases = {
      {"no lines", {}, t},
      {"no segments", {{"hello", "Hello"}}, {}},
      {"transcript without letters", {{"hello", "Hello"}}, {bareSeg("...", 0, 1)}},
      {"source of punctuation only",
       {{"hello world", "Hello world"}, {"\u2026 !", "!"}, {"its me", "It's me"}}, t},
      {"letters left over after the last line", {{"hello world", "Hello world"}}, t},
      {"source runs past the transcript", {{"hello world its me too", "Hello"}}, t},
      {"a letter differs", {{"hello word", "Hello"}, {"its me", "It's me"}}, t},
      {"case differs", {{"Hello world", "Hello world"}, {"its me", "It's me"}}, t},
      {"lines out of order", {{"its me", "It's me"}, {"hello world", "Hello world"}}, t},
      {"blank display text", {{"hello world", " \n\t\u3000"}, {"its me", "It's me"}}, t},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CaptionLineLocator::anchoredSegments(c.lines, c.segments, ContentLanguage::english),
              std::nullopt)
        << c.label;
  }
}

TEST(CaptionLineLocator, AnchoredSegmentsIgnoreTheLanguage) {
  const std::vector<LLMCaptionLine> lines = {{"hello world", "Hello, world!"}, {"its me", "It's me."}};
  // Serves as the baseline: the results for the other languages must equal it in text, times and
  // tokens.
  const auto english = CaptionLineLocator::anchoredSegments(lines, captionTranscript(), ContentLanguage::english);
  ASSERT_TRUE(english.has_value());
  for (auto language : {ContentLanguage::chinese, ContentLanguage::japanese, ContentLanguage::korean}) {
    const auto other = CaptionLineLocator::anchoredSegments(lines, captionTranscript(), language);
    ASSERT_TRUE(other.has_value());
    ASSERT_EQ(other->size(), english->size());
    for (std::size_t i = 0; i < english->size(); ++i) {
      auto a = (*english)[i];
      auto b = (*other)[i];
      b.id = a.id;  // ids are fresh on every call
      EXPECT_EQ(a, b);
    }
  }
}

// A restored line may join words the recogniser heard on both sides of a long silence (or of
// speech it missed): the line must not stay on screen through the gap, so it is cut there.
TEST(CaptionLineLocator, AnchoredLinesAreCutAtLongPausesBetweenTheirWords) {
  // An expected caption after cutting. The end includes any lengthening to the minimum display
  // time, so it can lie after the last word.
  struct Cue {
    std::string text;
    double start;
    double end;
  };
  struct Case {
    const char* label;
    std::vector<TranscriptSegment> segments;
    LLMCaptionLine line;
    std::vector<Cue> want;
  };
  // A line is cut where the silence between two words exceeds 2 s; 10.5 to 12.5 is exactly 2 and
  // stays whole. Each part is then lengthened by itself: "One," lasts 0.5 s and is shown until
  // 1.3, while "four!" with 1.5 s is left alone. Punctuation without letters stays with the part
  // before the cut, as the dash after "three" does. "21" is a single display word for nine
  // letters, so it has no place to cut.
  const std::vector<Case> cases = {
      // Heard at 444.03–444.80, then nothing until 460.00.
      {"a 15 s pause",
       {seg({tok("we", 444.03, 444.22), tok("stopped", 444.22, 444.8)}), seg({tok("there", 460.0, 461.08)})},
       {"we stopped there", "We stopped, there."},
       {{"We stopped,", 444.03, 444.03 + 1.3}, {"there.", 460.0, 461.08 + 0.22}}},
      {"a pause of exactly the limit keeps the line",
       {seg({tok("we", 10, 10.5), tok("stopped", 12.5, 13)})},
       {"we stopped", "We stopped."},
       {{"We stopped.", 10, 13}}},
      {"two pauses, three parts",
       {seg({tok("one", 0, 0.5)}), seg({tok("two", 5, 5.5), tok("three", 5.5, 6)}), seg({tok("four", 30, 31.5)})},
       {"one two three four", "One, two three \u2014 four!"},
       {{"One,", 0, 1.3}, {"two three \u2014", 5, 6.3}, {"four!", 30, 31.5}}},
      {"CJK is cut between characters",
       {seg({tok("\u4F60\u597D", 1, 2)}), seg({tok("\u4E16\u754C", 9, 10)})},
       {"\u4F60\u597D\u4E16\u754C", "\u4F60\u597D\uFF0C\u4E16\u754C"},
       {{"\u4F60\u597D\uFF0C", 1, 2.3}, {"\u4E16\u754C", 9, 10.3}}},
      {"one display word over the pause cannot be cut",
       {seg({tok("twenty", 0, 1)}), seg({tok("one", 8, 9)})},
       {"twenty one", "21"},
       {{"21", 0, 9}}},
  };
  for (const auto& c : cases) {
    // The row's line is passed alone, so it has to use up the letters of all the row's segments.
    const auto got = CaptionLineLocator::anchoredSegments({c.line}, c.segments, ContentLanguage::english);
    ASSERT_TRUE(got.has_value()) << c.label;
    ASSERT_EQ(got->size(), c.want.size()) << c.label;
    for (std::size_t i = 0; i < got->size(); ++i) {
      const auto& cue = (*got)[i];
      EXPECT_EQ(cue.text, c.want[i].text) << c.label << " #" << i;
      // A tolerance instead of equality, because sums such as 461.08 + 0.22 and 460.0 + 1.3 can
      // round differently.
      EXPECT_NEAR(cue.startTime, c.want[i].start, 1e-9) << c.label << " #" << i;
      EXPECT_NEAR(cue.endTime, c.want[i].end, 1e-9) << c.label << " #" << i;
      // Every word of a cue is spoken while the cue is up.
      ASSERT_FALSE(cue.tokens.empty()) << c.label;
      for (const auto& t : cue.tokens) {
        EXPECT_GE(t.startTime, cue.startTime) << c.label << " " << t.text;
        EXPECT_LE(t.endTime, cue.endTime) << c.label << " " << t.text;
      }
    }
  }
  // The words keep their own times: "there." is timed by its own letters, not spread over the gap.
  const auto cut = CaptionLineLocator::anchoredSegments({cases[0].line}, cases[0].segments, ContentLanguage::english);
  ASSERT_TRUE(cut.has_value());
  ASSERT_EQ(cut->size(), 2u);
  // Checked before the single token is indexed. One token also shows that "there." was not split
  // and brought no word from the other side of the pause.
  ASSERT_EQ((*cut)[1].tokens.size(), 1u);
  EXPECT_NEAR((*cut)[1].tokens[0].startTime, 460.0, 1e-9);
  EXPECT_NEAR((*cut)[1].tokens[0].endTime, 461.08, 1e-9);
}

// A word's share of the display letters is mapped onto the same share of the run. Its first
// character is the letters before it ÷ total × n, rounded down; its last is the letters up to its
// end ÷ total × n, rounded up, minus 1. Where the counts differ, neighbours can share a character,
// so token times may overlap: "Hi" ends at 3 while "there" starts at 2.
TEST(CaptionLineLocator, TokensSpreadWordUnitsOverTheRunByLetterCount) {
  // Run character i lasts from i to i + 1 seconds, so a token [a, b + 1] names its characters.
  auto runOf = [](std::size_t n) {
    std::vector<TimedChar> run;
    for (std::size_t i = 0; i < n; ++i) run.push_back({"x", double(i), double(i + 1)});
    return run;
  };
  struct Case {
    const char* label;
    std::string text;
    std::size_t n;
    std::vector<TokenTime> want;
  };
  // The parentheses matter: with braces the string would be built from the two characters 48 and
  // 'b' instead of 48 copies. Together with "a" it makes the 49 letters of the rounding row.
  const std::string fortyEight(48, 'b');
  const std::vector<Case> cases = {
      {"letters match the run", "Hello, world!", 10, {{"Hello,", 0, 5}, {"world!", 5, 10}}},
      // 2 + 5 letters over 10: ceil(2/7×10)−1 = 2, then floor(2/7×10) = 2 … 9.
      {"fewer letters than the run", "Hi there", 10, {{"Hi", 0, 3}, {"there", 2, 10}}},
      // 6 + 3 letters over 2: ceil(6/9×2)−1 = 1; floor(6/9×2) = 1.
      {"more letters than the run", "abcdef ghi", 2, {{"abcdef", 0, 2}, {"ghi", 1, 2}}},
      {"one run character for every word", "a b c", 1, {{"a", 0, 1}, {"b", 0, 1}, {"c", 0, 1}}},
      // 1 ÷ 49 × 49 is just below 1 in floating point, so the second word starts at character 0.
      {"c ÷ total × n order", "a " + fortyEight, 49, {{"a", 0, 1}, {fortyEight, 0, 49}}},
      {"CJK one unit per character", "\u4F60\u597D\uFF0C\u5417", 3,
       {{"\u4F60", 0, 1}, {"\u597D", 1, 2}, {"\u5417", 2, 3}}},
      {"Latin inside CJK text", "\u6211\u7528AI", 4,
       {{"\u6211", 0, 1}, {"\u7528", 1, 2}, {"A", 2, 3}, {"I", 3, 4}}},
      {"combining mark counts once", "Cafe\u0301 ok", 6, {{"Cafe\u0301", 0, 4}, {"ok", 4, 6}}},
      {"emoji-only and dash pieces dropped", "\U0001F44D \u2014 great", 5, {{"great", 0, 5}}},
      {"empty run", "Hello", 0, {}},
      {"display text without letters", "\u2014 \u2026", 4, {}},
  };
  // The function is called directly with a made-up run, so letter counts that differ from the
  // run's can be tried without a transcript.
  for (const auto& c : cases) {
    expectTokens(CaptionLineLocator::tokens(c.text, runOf(c.n)), c.want, c.label);
  }
}

// ---------------------------------------------------------------------------------------------
// Caption lines: estimated placement

TEST(CaptionLineLocator, EstimatedSegmentsWeighLinesByCharacters) {
  // Two segments spanning 10–20 s; the times in between do not matter.
  const std::vector<TranscriptSegment> span = {bareSeg("x", 10, 12), bareSeg("y", 11, 20)};
  struct Case {
    const char* label;
    std::vector<LLMCaptionLine> lines;
    // Decides only whether whitespace counts towards a line's weight.
    ContentLanguage language;
    std::vector<std::string> texts;
    std::vector<std::pair<double, double>> times;
  };
  // The first line gets 11 of 14 parts of the 10 s, about 7.86, and so ends near 17.86. The next
  // line starts at the very same value.
  const double english = 11.0 / 14 * 10 + 10;  // weights 11 (space included) and 3
  // Without the space "hello world" weighs 10, so the border moves to about 17.69.
  const double chinese = 10.0 / 13 * 10 + 10;  // weights 10 and 3
  const std::vector<LLMCaptionLine> twoLines = {{"", "hello world"}, {"", "abc"}};
  const std::vector<std::string> twoTexts = {"hello world", "abc"};
  // Dropped blank lines take no time, so the border in that row equals the one without them. The
  // shortest line in the table lasts about 2.14 s, above the 1.3 s minimum, so lengthening does
  // not disturb these figures. In the last row the ideographic space is skipped, leaving two
  // characters against two and a border at 15.
  const std::vector<Case> cases = {
      {"english counts spaces", twoLines, ContentLanguage::english, twoTexts, {{10, english}, {english, 20}}},
      {"korean counts spaces", twoLines, ContentLanguage::korean, twoTexts, {{10, english}, {english, 20}}},
      {"chinese skips spaces", twoLines, ContentLanguage::chinese, twoTexts, {{10, chinese}, {chinese, 20}}},
      {"traditional chinese skips spaces", twoLines, ContentLanguage::traditionalChinese, twoTexts,
       {{10, chinese}, {chinese, 20}}},
      {"japanese skips spaces", twoLines, ContentLanguage::japanese, twoTexts, {{10, chinese}, {chinese, 20}}},
      {"blank lines dropped, texts trimmed",
       {{"", " \n"}, {"", "\thello world\r\n"}, {"", "\u00A0"}, {"", "abc "}}, ContentLanguage::english,
       twoTexts, {{10, english}, {english, 20}}},
      // Weights count graphemes: two decomposed é (4 code points) weigh as much as "ab".
      {"combining marks counted once", {{"", "e\u0301e\u0301"}, {"", "ab"}}, ContentLanguage::english,
       {"e\u0301e\u0301", "ab"}, {{10, 15}, {15, 20}}},
      {"emoji sequence is one character",
       {{"", "\U0001F468\u200D\U0001F469\u200D\U0001F467"}, {"", "a"}}, ContentLanguage::english,
       {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "a"}, {{10, 15}, {15, 20}}},
      {"ideographic space is whitespace in chinese", {{"", "\u4F60\u3000\u597D"}, {"", "\u5417\u5417"}},
       ContentLanguage::chinese, {"\u4F60\u3000\u597D", "\u5417\u5417"}, {{10, 15}, {15, 20}}},
  };
  for (const auto& c : cases) {
    const auto got = CaptionLineLocator::estimatedSegments(c.lines, span, c.language);
    ASSERT_TRUE(got.has_value()) << c.label;
    ASSERT_EQ(got->size(), c.texts.size()) << c.label;
    for (std::size_t i = 0; i < got->size(); ++i) {
      const auto& s = (*got)[i];
      EXPECT_EQ(s.text, c.texts[i]) << c.label;
      EXPECT_EQ(s.startTime, c.times[i].first) << c.label << " #" << i;
      EXPECT_EQ(s.endTime, c.times[i].second) << c.label << " #" << i;
      // The estimate knows no word times, so it leaves the tokens empty instead of inventing some.
      EXPECT_TRUE(s.tokens.empty()) << c.label;
      EXPECT_FALSE(s.confidence.has_value()) << c.label;
    }
  }
}

TEST(CaptionLineLocator, EstimatedSegmentsApplyTheMinimumDisplayTime) {
  // Two equal lines over one second: the first may not grow past the next start − 0.2; the last
  // grows to 1.3 s.
  const auto got = CaptionLineLocator::estimatedSegments({{"", "ab"}, {"", "cd"}}, {bareSeg("x", 0, 1)},
                                                         ContentLanguage::english);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  // Equal weights put the border at 0.5. The next start − 0.2 is 0.3, which lies before the
  // present end, so the end stays where it is.
  EXPECT_EQ((*got)[0].endTime, 0.5);
  EXPECT_EQ((*got)[1].startTime, 0.5);
  EXPECT_EQ((*got)[1].endTime, 0.5 + 1.3);
}

// The rows take away one need at a time: a line, display text that is not blank, a segment, and a
// span longer than zero.
TEST(CaptionLineLocator, EstimatedSegmentsGiveNoneWithoutLinesOrSpan) {
  const std::vector<LLMCaptionLine> lines = {{"", "hello"}};
  EXPECT_EQ(CaptionLineLocator::estimatedSegments({}, {bareSeg("x", 0, 5)}, ContentLanguage::english),
            std::nullopt);
  // The source has letters, but only the display text counts here, and it is blank once trimmed.
  EXPECT_EQ(CaptionLineLocator::estimatedSegments({{"hello", " \u2029 "}}, {bareSeg("x", 0, 5)},
                                                  ContentLanguage::english),
            std::nullopt);
  EXPECT_EQ(CaptionLineLocator::estimatedSegments(lines, {}, ContentLanguage::english), std::nullopt);
  EXPECT_EQ(CaptionLineLocator::estimatedSegments(lines, {bareSeg("x", 5, 5)}, ContentLanguage::english),
            std::nullopt);
  // The span is the first segment's start to the last segment's end, not the widest.
  EXPECT_EQ(CaptionLineLocator::estimatedSegments(lines, {bareSeg("x", 4, 30), bareSeg("y", 0, 4)},
                                                  ContentLanguage::english),
            std::nullopt);
}

TEST(CaptionLineLocator, MinimumDisplayTimeLengthensButNeverShortens) {
  struct Case {
    const char* label;
    std::vector<std::pair<double, double>> in;
    // One expected end for each entry of in, in the same order.
    std::vector<double> wantEnds;
  };
  // The new end is the smaller of start + 1.3 and next start − 0.2, but never before the old end.
  // In the first row min(11.3, 10.8) gives 10.8. In the second min(11.3, 10.3) gives 10.3, which
  // is before 10.4, so 10.4 stays. The last line has no next start and gets the full minimum.
  const Case cases[] = {
      {"next start leaves less than 1.3 s", {{10.0, 10.4}, {11.0, 12.0}}, {11.0 - 0.2, 11.0 + 1.3}},
      {"next start too close to lengthen", {{10.0, 10.4}, {10.5, 11.0}}, {10.4, 10.5 + 1.3}},
      {"room for the full minimum", {{10.0, 10.4}, {15.0, 15.5}}, {10.0 + 1.3, 15.0 + 1.3}},
      {"last line", {{20.0, 20.5}}, {20.0 + 1.3}},
      {"long lines unchanged", {{0, 3}, {3, 7}}, {3, 7}},
      {"overlapping next start never shortens", {{0, 5}, {1, 1.1}}, {5, 1 + 1.3}},
  };
  for (const auto& c : cases) {
    std::vector<TranscriptSegment> in;
    for (auto [s, e] : c.in) {
      auto segment = seg({tok("w", s, e)});
      // Set so that the check below can show the confidence being dropped; without a value here
      // that check would prove nothing.
      segment.confidence = 0.9;
      in.push_back(segment);
    }
    // in is passed as a copyable value and not moved, because the loop below still compares the
    // result with it.
    const auto got = CaptionLineLocator::applyMinimumDisplayTime(in);
    ASSERT_EQ(got.size(), in.size()) << c.label;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].startTime, in[i].startTime) << c.label;
      EXPECT_EQ(got[i].endTime, c.wantEnds[i]) << c.label << " #" << i;
      EXPECT_EQ(got[i].text, in[i].text) << c.label;
      EXPECT_EQ(got[i].tokens, in[i].tokens) << c.label;  // tokens are not moved
      EXPECT_FALSE(got[i].confidence.has_value()) << c.label;
      // A lengthened line counts as a new segment, and so does one whose times did not change.
      EXPECT_NE(got[i].id, in[i].id) << c.label;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Clip window

TEST(ClipWindowLocator, TrimsSegmentsToTheTokensInsideTheWindow) {
  TranscriptSegment five =
      seg({tok("a", 5, 6), tok("b", 6, 7), tok("c", 7, 8), tok("d", 8, 9), tok("e", 9, 10)});
  five.confidence = 0.75;
  // Tokens that overlap the window are kept whole. "b" from 6 to 7 and "d" from 8 to 9 cross its
  // edges, so the segment becomes 6 to 9, wider than the window of 6.5 to 8.2. "a" ends at 6 and
  // "e" starts at 9, both outside.
  const auto got = ClipWindowSegments::segments({five}, 6.5, 8.2);
  ASSERT_EQ(got.size(), 1u);
  // Trimming keeps the id and the confidence, unlike the caption functions, which give out new ids
  // and no confidence.
  EXPECT_EQ(got[0].id, five.id);
  EXPECT_EQ(got[0].confidence, 0.75);
  EXPECT_EQ(got[0].startTime, 6);
  EXPECT_EQ(got[0].endTime, 9);
  EXPECT_EQ(got[0].text, "b c d");
  EXPECT_EQ(got[0].tokens, (std::vector<TranscriptToken>{tok("b", 6, 7), tok("c", 7, 8), tok("d", 8, 9)}));
}

TEST(ClipWindowLocator, KeepsSkipsOrTrimsEachSegment) {
  // The three outcomes for a segment: left out, returned equal in every field, or returned with
  // fewer tokens and rebuilt text.
  enum class Kept { skipped, unchanged, trimmed };
  struct Case {
    const char* label;
    TranscriptSegment segment;
    Kept want;
    // Read only for trimmed rows; the default lets the other rows leave it out.
    std::string wantText = {};
  };
  TranscriptSegment punctuated = seg({tok("Hello,", 3, 4), tok("world.", 4, 5)});
  // The double space would be lost if the text were joined again from the tokens, so this shows
  // that a segment with all its tokens inside is returned untouched.
  punctuated.text = "Hello,  world.";
  TranscriptSegment strayTokens = seg({tok("early", 0, 1)});
  strayTokens.startTime = 2;  // the segment overlaps the window, its only token does not
  strayTokens.endTime = 6;
  // Overlap is strict: an end at 2 or a start at 8 only touches the window and is left out, both
  // for segments and for tokens. Token "b" from 2 to 3 starts on the edge but lies inside, so it
  // stays. A segment without tokens has nothing to trim by and is taken whole, even from 1 to 3.
  const std::vector<Case> cases = {
      {"ends exactly at the window's start", bareSeg("x", 0, 2), Kept::skipped},
      {"starts exactly at the window's end", bareSeg("x", 8, 9), Kept::skipped},
      {"no tokens: taken whole", bareSeg("partly inside", 1, 3), Kept::unchanged},
      {"all tokens inside: unchanged", punctuated, Kept::unchanged},
      {"no token inside", strayTokens, Kept::skipped},
      {"tokens touching the edges are left out", seg({tok("a", 1, 2), tok("b", 2, 3), tok("c", 8, 9)}),
       Kept::trimmed, "b"},
      {"trimmed text joined with single spaces", seg({tok(" x", 6, 7), tok("y", 7, 8), tok("z", 8, 9)}),
       Kept::trimmed, " x y"},
  };
  for (const auto& c : cases) {
    const auto got = ClipWindowSegments::segments({c.segment}, 2, 8);
    switch (c.want) {
      case Kept::skipped:
        EXPECT_TRUE(got.empty()) << c.label;
        break;
      case Kept::unchanged:
        ASSERT_EQ(got.size(), 1u) << c.label;
        // Compares the entire segment, so a changed id, time, text or token would show.
        EXPECT_EQ(got[0], c.segment) << c.label;
        break;
      case Kept::trimmed:
        ASSERT_EQ(got.size(), 1u) << c.label;
        EXPECT_EQ(got[0].id, c.segment.id) << c.label;
        // The tokens' own spaces are kept: " x" and "y" join to " x y" with the leading space
        // still there.
        EXPECT_EQ(got[0].text, c.wantText) << c.label;
        break;
    }
  }
}

TEST(ClipWindowLocator, KeepsTheTranscriptOrder) {
  const std::vector<TranscriptSegment> in = {bareSeg("a", 0, 3), bareSeg("b", 3, 6), bareSeg("c", 6, 9),
                                             bareSeg("d", 9, 12)};
  // "a" reaches half a second into the window and is kept, while "d" starts exactly at its end and
  // is not.
  const auto got = ClipWindowSegments::segments(in, 2.5, 9);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, "a");
  EXPECT_EQ(got[1].text, "b");
  EXPECT_EQ(got[2].text, "c");
}

// ---------------------------------------------------------------------------------------------
// Trimming of display text

TEST(LocatorText, TrimsWhitespaceAndNewlinesCodePointByCodePoint) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n\u000B\u000Ca\u0085\u2028\u2029", "a"},
      {"\u00A0\u1680\u2000\u200A\u202F\u205F\u3000x\u3000", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not whitespace
      {" \u0301a", "\u0301a"},             // a mark after a space stays
      {"\xFF a \xFE", "\xFF a \xFE"},      // ill-formed bytes are not whitespace
      {" \n ", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(locator_text::trimmingWhitespaceAndNewlines(in), want) << in;
  }
}

}  // namespace
}  // namespace kelvara
