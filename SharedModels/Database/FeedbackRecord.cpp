/*
 * Maps feedback rows to plain records and back, with the row id absent until the database has
 * assigned one. A new record goes through insert, which fills in id; update depends on that id to
 * find its row.
 */
#include "SharedModels/Database/FeedbackRecord.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

platform::StatementArguments FeedbackRecord::databaseValues() const {
  return {id, videoId, clipId, action, comment, createdAt};
}

FeedbackRecord FeedbackRecord::fromRow(const platform::Row& row) {
  return FeedbackRecord{
      row.optional<std::int64_t>("id"),  row.get<std::string>("video_id"),       row.get<std::string>("clip_id"),
      row.get<std::string>("action"),    row.optional<std::string>("comment"), row.get<std::string>("created_at"),
  };
}

void FeedbackRecord::insert(platform::Database& db) {
  // If this throws, the next line is skipped and id keeps its earlier value.
  platform::record::insert(db, *this);
  // Must directly follow the insert on the same connection, because another insert would replace
  // the last row id.
  id = db.lastInsertedRowID();
}

void FeedbackRecord::update(platform::Database& db) const {
  // Without an id there is no row to address, so this fails before any statement runs.
  if (!id) throw platform::RecordNotFoundError(std::string(databaseTableName));
  platform::record::update(db, *this);
}

bool FeedbackRecord::operator==(const FeedbackRecord& o) const {
  return id == o.id && canonicallyEqual(videoId, o.videoId) && canonicallyEqual(clipId, o.clipId) &&
         canonicallyEqual(action, o.action) && canonicallyEqual(comment, o.comment) &&
         canonicallyEqual(createdAt, o.createdAt);
}

}  // namespace kelvara

std::size_t std::hash<kelvara::FeedbackRecord>::operator()(const kelvara::FeedbackRecord& r) const noexcept {
  kelvara::HashBuilder h;
  h.add(r.id).add(r.videoId).add(r.clipId).add(r.action).add(r.comment).add(r.createdAt);
  return h.value();
}
