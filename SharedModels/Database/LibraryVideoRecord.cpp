/*
 * Converts library videos between their database row, a flat record and the LibraryVideo model.
 * Saving runs make and then databaseValues; loading runs fromRow and then toLibraryVideo. The
 * import time exists only in the record, so it is passed to make separately and is lost on the way
 * back.
 */
#include "SharedModels/Database/LibraryVideoRecord.h"

#include "SharedModels/Database/JsonColumn.h"
#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

// Values stand in the order of databaseColumns; width and height share a type, so swapping them
// would go unnoticed by the compiler.
platform::StatementArguments LibraryVideoRecord::databaseValues() const {
  return {id, title, filePath, bookmarkData, durationSeconds, width, height,
          contentLanguage, sourceIdentityJson, thumbnailPath, importedAt};
}

// Filled by position in field order. The bookmark is required here, so a NULL in bookmark_data
// fails the whole row.
LibraryVideoRecord LibraryVideoRecord::fromRow(const platform::Row& row) {
  return LibraryVideoRecord{
      row.get<std::string>("id"),
      row.get<std::string>("title"),
      row.get<std::string>("file_path"),
      row.get<platform::DatabaseBlob>("bookmark_data"),
      row.optional<double>("duration_seconds"),
      row.optional<std::int64_t>("width"),
      row.optional<std::int64_t>("height"),
      row.optional<std::string>("content_language"),
      row.optional<std::string>("source_identity_json"),
      row.optional<std::string>("thumbnail_path"),
      row.get<std::string>("imported_at"),
  };
}

// Optional parts missing from the video stay absent in the record, and an update with it writes
// NULL to those columns. To update an existing row, pass its original import time, or imported_at
// changes.
LibraryVideoRecord LibraryVideoRecord::make(const LibraryVideo& video, const Date& importedAt) {
  LibraryVideoRecord r;
  r.id = video.id.uuidString();
  r.title = video.title;
  r.filePath = video.filePath;
  r.bookmarkData = video.bookmarkData;
  r.durationSeconds = video.durationSeconds;
  if (video.resolution) {
    r.width = video.resolution->width;
    r.height = video.resolution->height;
  }
  if (video.contentLanguage) r.contentLanguage = std::string(toRaw(*video.contentLanguage));
  if (video.sourceIdentity) r.sourceIdentityJson = JsonColumn::encodeValue(*video.sourceIdentity);
  r.thumbnailPath = video.thumbnailPath;
  r.importedAt = importedAt.databaseText();
  return r;
}

std::optional<LibraryVideo> LibraryVideoRecord::toLibraryVideo() const {
  const auto videoId = VideoID::parse(id);
  if (!videoId) return std::nullopt;
  // The three nullopt places are the fields set below, each of which needs a check or a decoding
  // step first.
  LibraryVideo video{*videoId, title, filePath, bookmarkData, durationSeconds, std::nullopt, std::nullopt,
                     std::nullopt, thumbnailPath};
  // A width of 1920 with a NULL height gives no resolution, and a record made from that video then
  // has neither number.
  if (width && height) video.resolution = VideoResolution{*width, *height};
  // An unknown language text becomes absent, so passing the video back through make and update
  // replaces the stored text with NULL.
  if (contentLanguage) video.contentLanguage = fromRaw<ContentLanguage>(*contentLanguage);
  video.sourceIdentity = JsonColumn::decode<SourceMediaIdentity>(sourceIdentityJson);
  return video;
}

// The bookmark is compared byte for byte, while the source identity is compared as text, not as
// decoded JSON.
bool LibraryVideoRecord::operator==(const LibraryVideoRecord& o) const {
  return canonicallyEqual(id, o.id) && canonicallyEqual(title, o.title) && canonicallyEqual(filePath, o.filePath) &&
         bookmarkData == o.bookmarkData && durationSeconds == o.durationSeconds && width == o.width &&
         height == o.height && canonicallyEqual(contentLanguage, o.contentLanguage) &&
         canonicallyEqual(sourceIdentityJson, o.sourceIdentityJson) &&
         canonicallyEqual(thumbnailPath, o.thumbnailPath) && canonicallyEqual(importedAt, o.importedAt);
}

}  // namespace kelvara

std::size_t std::hash<kelvara::LibraryVideoRecord>::operator()(const kelvara::LibraryVideoRecord& r) const noexcept {
  kelvara::HashBuilder h;
  h.add(r.id).add(r.title).add(r.filePath).add(r.bookmarkData).add(r.durationSeconds).add(r.width).add(r.height);
  h.add(r.contentLanguage).add(r.sourceIdentityJson).add(r.thumbnailPath).add(r.importedAt);
  return h.value();
}
