/*
 * Compares, hashes and converts timed words and the segments that hold them. A segment delegates
 * to its tokens for all three, so a change to the token's fields reaches segments, and whatever
 * stores segments, without edits there.
 */
#include "SharedModels/Transcript/TranscriptSegment.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

// Times compare with plain ==, without tolerance, so a token with a NaN time is not equal even to
// itself.
bool TranscriptToken::operator==(const TranscriptToken& o) const {
  return canonicallyEqual(text, o.text) && startTime == o.startTime && endTime == o.endTime;
}

Json TranscriptToken::toJson() const { return Json{{"text", text}, {"startTime", startTime}, {"endTime", endTime}}; }

TranscriptToken TranscriptToken::fromJson(const Json& j) {
  return TranscriptToken{json::require<std::string>(j, "text"), json::require<double>(j, "startTime"),
                         json::require<double>(j, "endTime")};
}

bool TranscriptSegment::operator==(const TranscriptSegment& o) const {
  return id == o.id && startTime == o.startTime && endTime == o.endTime && canonicallyEqual(text, o.text) &&
         confidence == o.confidence && tokens == o.tokens;
}

Json TranscriptSegment::toJson() const {
  Json j = {{"id", id.toJson()}, {"startTime", startTime}, {"endTime", endTime}, {"text", text}};
  json::setOptional(j, "confidence", confidence);
  // Written even when the list is empty, because fromJson refuses a segment without this key.
  j["tokens"] = json::from(tokens);
  return j;
}

// The initialisers follow the member order of the struct; swapping the two times would still
// compile. They are evaluated left to right, so with several bad keys the first in this list is
// the one that throws.
TranscriptSegment TranscriptSegment::fromJson(const Json& j) {
  return TranscriptSegment{
      json::require<Uuid>(j, "id"),
      json::require<double>(j, "startTime"),
      json::require<double>(j, "endTime"),
      json::require<std::string>(j, "text"),
      json::optional<double>(j, "confidence"),
      json::require<std::vector<TranscriptToken>>(j, "tokens"),
  };
}

}  // namespace kelvara

// Covers the same fields as operator==. Hashing a field that equality ignores would give equal
// tokens different hashes.
std::size_t std::hash<kelvara::TranscriptToken>::operator()(const kelvara::TranscriptToken& v) const noexcept {
  return kelvara::HashBuilder().add(v.text).add(v.startTime).add(v.endTime).value();
}

std::size_t std::hash<kelvara::TranscriptSegment>::operator()(const kelvara::TranscriptSegment& v) const noexcept {
  return kelvara::HashBuilder()
      .add(v.id)
      .add(v.startTime)
      .add(v.endTime)
      .add(v.text)
      .add(v.confidence)
      .add(v.tokens)
      .value();
}
