/*
 * Compares, hashes, and converts to and from JSON a clip candidate and the taglines and cold open
 * it carries, and turns defect codes into text for the user. Candidate builds on the comparison
 * and conversion of the two smaller types, so a change there reaches it as well. Equality, hash,
 * writer and reader each list the fields by hand: a new field has to be added to all four, and
 * values that compare equal must also hash alike.
 */
#include "SharedModels/Clips/Candidate.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/stringoptions.h>

#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

// Canonical comparison makes an "é" stored as one code point equal to "e" followed by a combining
// accent, which a comparison of bytes would tell apart.
bool Tagline::operator==(const Tagline& o) const {
  return canonicallyEqual(text, o.text) && integrityCheckPassed == o.integrityCheckPassed;
}

Json Tagline::toJson() const { return Json{{"text", text}, {"integrityCheckPassed", integrityCheckPassed}}; }

Tagline Tagline::fromJson(const Json& j) {
  return Tagline{json::require<std::string>(j, "text"), json::require<bool>(j, "integrityCheckPassed")};
}

// The times are compared exactly, without a tolerance. A NaN time makes a value unequal even to
// itself.
bool ColdOpen::operator==(const ColdOpen& o) const {
  return canonicallyEqual(quoteText, o.quoteText) && startSeconds == o.startSeconds && endSeconds == o.endSeconds;
}

Json ColdOpen::toJson() const {
  return Json{{"quoteText", quoteText}, {"startSeconds", startSeconds}, {"endSeconds", endSeconds}};
}

// Values are matched to fields by position. Both times are doubles, so swapping them would still
// compile and silently exchange start and end.
ColdOpen ColdOpen::fromJson(const Json& j) {
  return ColdOpen{json::require<std::string>(j, "quoteText"), json::require<double>(j, "startSeconds"),
                  json::require<double>(j, "endSeconds")};
}

namespace {

// One blank-separated word: the first letter title-cased, every other letter lower-cased, in
// the root locale so the result does not depend on the user's language. Leading punctuation or
// digits are kept and the first letter after them is the one capitalised.
std::string capitaliseWord(std::string_view word) {
  // Two blanks in a row, or one at either end, produce empty words.
  if (word.empty()) return {};
  // The length is passed along because the view is a slice of a longer string and does not end in
  // a null byte.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
  // The whole word is treated as one title segment, so no break iterator is needed and a hyphen or
  // apostrophe inside it does not start a second capital.
  text.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

// Known codes return their fixed sentence; any other code is made readable by itself, for example
// "weak_HOOK" becomes "weak HOOK" and then "Weak Hook". An empty code gives an empty text.
std::string Candidate::defectDisplayText(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> known[] = {
      {"severed_payoff", "Ends before the payoff lands"},
      {"incomplete_payoff", "Cuts off before the thought finishes"},
      {"dangling_reference", "Refers to something not shown"},
      {"unresolved_demonstrative", "Mentions 'this/that' without context"},
      {"opens_on_connector", "Opens mid-sentence (but/and/so\u2026)"},
      {"reversed_meaning", "May read as the opposite of intent"},
  };
  for (const auto& [c, text] : known) {
    if (c == code) return std::string(text);
  }
  std::string spaced(code);
  // Replacing single bytes is sound in UTF-8, because "_" is ASCII and never occurs inside a
  // longer sequence.
  for (char& c : spaced) {
    if (c == '_') c = ' ';
  }
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = spaced.find(' ', start);
    // The second argument of substr is a length, hence blank minus start. After a trailing blank,
    // start equals the size, which substr accepts and answers with an empty view.
    out += capitaliseWord(std::string_view(spaced).substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    // Each blank is written back, so "a__b" keeps both and becomes "A  B".
    out += ' ';
    start = blank + 1;
  }
  return out;
}

// An absent optional differs from a present one, even if that holds an empty list. Taglines are
// compared in order, so the same ones rearranged make a different candidate.
bool Candidate::operator==(const Candidate& o) const {
  return id == o.id && videoId == o.videoId && startSeconds == o.startSeconds && endSeconds == o.endSeconds &&
         qualityScore == o.qualityScore && rank == o.rank && integrityRisk == o.integrityRisk &&
         canonicallyEqual(defects, o.defects) && taglines == o.taglines && coldOpen == o.coldOpen &&
         source == o.source && stage == o.stage && canonicallyEqual(thumbnailPath, o.thumbnailPath) &&
         canonicallyEqual(renderPath, o.renderPath) && framingIssue == o.framingIssue;
}

Json Candidate::toJson() const {
  // These six keys are written unconditionally because fromJson refuses an object that lacks one
  // of them.
  Json j = {{"id", id.toJson()},
            {"videoId", videoId.toJson()},
            {"startSeconds", startSeconds},
            {"endSeconds", endSeconds},
            {"source", json::from(source)},
            {"stage", json::from(stage)}};
  json::setOptional(j, "qualityScore", qualityScore);
  json::setOptional(j, "rank", rank);
  json::setOptional(j, "integrityRisk", integrityRisk);
  json::setOptional(j, "defects", defects);
  json::setOptional(j, "taglines", taglines);
  json::setOptional(j, "coldOpen", coldOpen);
  json::setOptional(j, "thumbnailPath", thumbnailPath);
  json::setOptional(j, "renderPath", renderPath);
  json::setOptional(j, "framingIssue", framingIssue);
  return j;
}

// The list must follow the order in which the header declares the fields. Neighbours of the same
// type, such as qualityScore and rank or thumbnailPath and renderPath, could be swapped without a
// compile error.
Candidate Candidate::fromJson(const Json& j) {
  // Braced initialisation evaluates in order, so the first bad field is the one reported.
  return Candidate{
      json::require<ClipID>(j, "id"),
      json::require<VideoID>(j, "videoId"),
      json::require<double>(j, "startSeconds"),
      json::require<double>(j, "endSeconds"),
      json::optional<std::int64_t>(j, "qualityScore"),
      json::optional<std::int64_t>(j, "rank"),
      json::optional<IntegrityRisk>(j, "integrityRisk"),
      json::optional<std::vector<std::string>>(j, "defects"),
      json::optional<std::vector<Tagline>>(j, "taglines"),
      json::optional<ColdOpen>(j, "coldOpen"),
      json::require<CandidateSource>(j, "source"),
      json::require<CandidateStage>(j, "stage"),
      json::optional<std::string>(j, "thumbnailPath"),
      json::optional<std::string>(j, "renderPath"),
      json::optional<FramingIssue>(j, "framingIssue"),
  };
}

}  // namespace kelvara

std::size_t std::hash<kelvara::Tagline>::operator()(const kelvara::Tagline& v) const noexcept {
  return kelvara::HashBuilder().add(v.text).add(v.integrityCheckPassed).value();
}

std::size_t std::hash<kelvara::ColdOpen>::operator()(const kelvara::ColdOpen& v) const noexcept {
  return kelvara::HashBuilder().add(v.quoteText).add(v.startSeconds).add(v.endSeconds).value();
}

// Covers the same fifteen fields as operator==. It is noexcept, so an exception while hashing
// would end the program.
std::size_t std::hash<kelvara::Candidate>::operator()(const kelvara::Candidate& v) const noexcept {
  return kelvara::HashBuilder()
      .add(v.id)
      .add(v.videoId)
      .add(v.startSeconds)
      .add(v.endSeconds)
      .add(v.qualityScore)
      .add(v.rank)
      .add(v.integrityRisk)
      .add(v.defects)
      .add(v.taglines)
      .add(v.coldOpen)
      .add(v.source)
      .add(v.stage)
      .add(v.thumbnailPath)
      .add(v.renderPath)
      .add(v.framingIssue)
      .value();
}
