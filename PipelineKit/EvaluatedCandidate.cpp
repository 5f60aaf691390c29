/*
 * Converts one evaluated clip to its JSON record and back. Both directions spell out the same key
 * names, so a key changed in one method has to change in the other too, or records already stored
 * no longer read back. Optional fields go through their own helpers, which keep an absent value
 * apart from a required one.
 */
#include "PipelineKit/EvaluatedCandidate.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

Json EvaluatedCandidate::toJson() const {
  Json j = {{"clipId", clipId},
            {"startSeconds", startSeconds},
            {"endSeconds", endSeconds},
            {"taglines", json::from(taglines)},
            {"integrityRisk", json::from(integrityRisk)},
            {"qualityScore", qualityScore},
            {"rank", rank},
            {"defects", defects}};
  json::setOptional(j, "isComplete", isComplete);
  json::setOptional(j, "completenessReason", completenessReason);
  json::setOptional(j, "coldOpen", coldOpen);
  return j;
}

EvaluatedCandidate EvaluatedCandidate::fromJson(const Json& j) {
  // The fields fill a local value, so if reading a required key throws, the caller gets no
  // half-filled record.
  EvaluatedCandidate c;
  c.clipId = json::require<std::string>(j, "clipId");
  c.startSeconds = json::require<double>(j, "startSeconds");
  c.endSeconds = json::require<double>(j, "endSeconds");
  c.isComplete = json::optional<bool>(j, "isComplete");
  c.completenessReason = json::optional<std::string>(j, "completenessReason");
  c.taglines = json::require<std::vector<Tagline>>(j, "taglines");
  c.coldOpen = json::optional<ColdOpen>(j, "coldOpen");
  c.integrityRisk = json::require<IntegrityRisk>(j, "integrityRisk");
  c.qualityScore = json::require<std::int64_t>(j, "qualityScore");
  c.rank = json::require<std::int64_t>(j, "rank");
  c.defects = json::require<std::vector<std::string>>(j, "defects");
  return c;
}

}  // namespace kelvara
