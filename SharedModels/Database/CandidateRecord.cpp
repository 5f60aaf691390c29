/*
 * Moves a clip candidate from its database row to a flat record of column values, and from there
 * to a Candidate. Reading goes through fromRow and then toCandidate, which parses the id, the
 * enumeration texts and the JSON columns; writing takes the raw fields from databaseValues.
 * Malformed JSON or an unknown enumeration text therefore stays intact in the record and is
 * resolved only in toCandidate. Equality and hashing work on the stored values, timestamps
 * included, not on their decoded meaning.
 */
#include "SharedModels/Database/CandidateRecord.h"

#include "SharedModels/Database/JsonColumn.h"
#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

// The order must match databaseColumns position by position: the eighth value, taglinesJson,
// belongs to the eighth column, hooks_json. Swapping two texts here would still compile and put
// each into the other's column.
platform::StatementArguments CandidateRecord::databaseValues() const {
  return {id,          videoId,     startSeconds, endSeconds,    briefSummary, stage,
          source,      taglinesJson, qualityScore, rank,         integrityRisk, defectsJson,
          coldOpenJson, renderPath, thumbnailPath, framingIssue, createdAt,    updatedAt};
}

// Columns are looked up by name, but the aggregate is filled by position, so these lines must keep
// the order of the field declarations.
CandidateRecord CandidateRecord::fromRow(const platform::Row& row) {
  return CandidateRecord{
      row.get<std::string>("id"),
      row.get<std::string>("video_id"),
      row.get<double>("start_seconds"),
      row.get<double>("end_seconds"),
      row.optional<std::string>("brief_summary"),
      row.get<std::string>("stage"),
      row.get<std::string>("source"),
      row.optional<std::string>("hooks_json"),
      row.optional<std::int64_t>("quality_score"),
      row.optional<std::int64_t>("rank"),
      row.optional<std::string>("integrity_risk"),
      row.optional<std::string>("defects"),
      row.optional<std::string>("cold_open"),
      row.optional<std::string>("render_path"),
      row.optional<std::string>("thumbnail_path"),
      row.optional<std::string>("framing_issue"),
      row.get<std::string>("created_at"),
      row.get<std::string>("updated_at"),
  };
}

// Drops briefSummary, createdAt and updatedAt. The values follow Candidate's field order, not the
// record's: defects come before taglines, and thumbnailPath before renderPath.
std::optional<Candidate> CandidateRecord::toCandidate(const VideoID& forVideo) const {
  const auto clipId = ClipID::parse(id);
  if (!clipId) return std::nullopt;
  // Built whole: a default-constructed Candidate would draw two random ids only to drop them.
  return Candidate{
      *clipId,
      forVideo,
      startSeconds,
      endSeconds,
      qualityScore,
      rank,
      integrityRisk ? fromRaw<IntegrityRisk>(*integrityRisk) : std::nullopt,
      JsonColumn::decode<std::vector<std::string>>(defectsJson),
      JsonColumn::decode<std::vector<Tagline>>(taglinesJson),
      JsonColumn::decode<ColdOpen>(coldOpenJson),
      fromRaw<CandidateSource>(source).value_or(CandidateSource::localBasic),
      fromRaw<CandidateStage>(stage).value_or(CandidateStage::discovered),
      thumbnailPath,
      renderPath,
      framingIssue ? fromRaw<FramingIssue>(*framingIssue) : std::nullopt,
  };
}

// JSON columns compare as text, so the same defects written with different spacing make two
// records unequal. A NaN in startSeconds or endSeconds makes a record unequal even to itself.
bool CandidateRecord::operator==(const CandidateRecord& o) const {
  return canonicallyEqual(id, o.id) && canonicallyEqual(videoId, o.videoId) && startSeconds == o.startSeconds &&
         endSeconds == o.endSeconds && canonicallyEqual(briefSummary, o.briefSummary) &&
         canonicallyEqual(stage, o.stage) && canonicallyEqual(source, o.source) &&
         canonicallyEqual(taglinesJson, o.taglinesJson) && qualityScore == o.qualityScore && rank == o.rank &&
         canonicallyEqual(integrityRisk, o.integrityRisk) && canonicallyEqual(defectsJson, o.defectsJson) &&
         canonicallyEqual(coldOpenJson, o.coldOpenJson) && canonicallyEqual(renderPath, o.renderPath) &&
         canonicallyEqual(thumbnailPath, o.thumbnailPath) && canonicallyEqual(framingIssue, o.framingIssue) &&
         canonicallyEqual(createdAt, o.createdAt) && canonicallyEqual(updatedAt, o.updatedAt);
}

}  // namespace kelvara

// Records that compare equal must hash alike, so a field may be hashed here only if operator==
// compares it too.
std::size_t std::hash<kelvara::CandidateRecord>::operator()(const kelvara::CandidateRecord& r) const noexcept {
  kelvara::HashBuilder h;
  h.add(r.id).add(r.videoId).add(r.startSeconds).add(r.endSeconds).add(r.briefSummary).add(r.stage).add(r.source);
  h.add(r.taglinesJson).add(r.qualityScore).add(r.rank).add(r.integrityRisk).add(r.defectsJson).add(r.coldOpenJson);
  h.add(r.renderPath).add(r.thumbnailPath).add(r.framingIssue).add(r.createdAt).add(r.updatedAt);
  return h.value();
}
