/*
 * Carries a pipeline job between its database row and a flat record. The pass, status, completed
 * clip ids and source identity stay raw text here, so malformed content is neither rejected nor
 * repaired on reading.
 */
#include "SharedModels/Database/PipelineJobRecord.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

platform::StatementArguments PipelineJobRecord::databaseValues() const {
  return {id, videoId, currentPass, status, completedClipIdsJson, bookmarkData, sourceIdentityJson,
          errorMessage, startedAt, updatedAt};
}

// Positions follow the record's fields while the lookup goes by column name. The bookmark is
// optional, unlike that of a library video, so a NULL is accepted.
PipelineJobRecord PipelineJobRecord::fromRow(const platform::Row& row) {
  return PipelineJobRecord{
      row.get<std::string>("id"),
      row.get<std::string>("video_id"),
      row.get<std::string>("current_pass"),
      row.get<std::string>("status"),
      row.optional<std::string>("completed_clip_ids_json"),
      row.optional<platform::DatabaseBlob>("bookmark_data"),
      row.optional<std::string>("source_identity_json"),
      row.optional<std::string>("error_message"),
      row.get<std::string>("started_at"),
      row.get<std::string>("updated_at"),
  };
}

// Bookmarks compare by bytes and the clip id list as text, so the same ids in another order make
// the jobs unequal.
bool PipelineJobRecord::operator==(const PipelineJobRecord& o) const {
  return canonicallyEqual(id, o.id) && canonicallyEqual(videoId, o.videoId) &&
         canonicallyEqual(currentPass, o.currentPass) && canonicallyEqual(status, o.status) &&
         canonicallyEqual(completedClipIdsJson, o.completedClipIdsJson) && bookmarkData == o.bookmarkData &&
         canonicallyEqual(sourceIdentityJson, o.sourceIdentityJson) && canonicallyEqual(errorMessage, o.errorMessage) &&
         canonicallyEqual(startedAt, o.startedAt) && canonicallyEqual(updatedAt, o.updatedAt);
}

}  // namespace kelvara

// Covers the same fields as operator==; hashing one that is not compared there could give equal
// jobs different hashes.
std::size_t std::hash<kelvara::PipelineJobRecord>::operator()(const kelvara::PipelineJobRecord& r) const noexcept {
  kelvara::HashBuilder h;
  h.add(r.id).add(r.videoId).add(r.currentPass).add(r.status).add(r.completedClipIdsJson).add(r.bookmarkData);
  h.add(r.sourceIdentityJson).add(r.errorMessage).add(r.startedAt).add(r.updatedAt);
  return h.value();
}
