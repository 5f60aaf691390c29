#pragma once
// Row record of the table library_videos: one field per column, mapped by name. Plain value;
// every database operation runs on the caller's queue access. Texts compare by canonical
// equivalence, bytes by content, floats numerically.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Database/DatabaseRecord.h"
#include "SharedModels/Date.h"
#include "SharedModels/Library/LibraryVideo.h"

namespace kelvara {

struct LibraryVideoRecord {
  std::string id;                                ///< VideoID text; primary key
  std::string title;
  std::string filePath;
  std::vector<std::uint8_t> bookmarkData;
  std::optional<double> durationSeconds;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::string> contentLanguage;    ///< ContentLanguage raw text
  std::optional<std::string> sourceIdentityJson;
  std::optional<std::string> thumbnailPath;
  std::string importedAt;                        ///< "YYYY-MM-DDTHH:MM:SSZ"

  static constexpr std::string_view databaseTableName = "library_videos";
  static constexpr std::array<std::string_view, 11> databaseColumns{
      "id", "title", "file_path", "bookmark_data", "duration_seconds", "width",
      "height", "content_language", "source_identity_json", "thumbnail_path", "imported_at"};

  platform::StatementArguments databaseValues() const;
  /// Throws platform::RowDecodingError for a NULL, missing or ill-typed required column.
  static LibraryVideoRecord fromRow(const platform::Row& row);

  void insert(platform::Database& db) const { platform::record::insert(db, *this); }
  /// Rewrites every column by id; platform::RecordNotFoundError when no row has the id.
  void update(platform::Database& db) const { platform::record::update(db, *this); }
  static std::vector<LibraryVideoRecord> fetchAll(platform::Database& db) {
    return platform::record::fetchAll<LibraryVideoRecord>(db);
  }
  static std::optional<LibraryVideoRecord> fetchOne(platform::Database& db, const std::string& id) {
    return platform::record::fetchByKey<LibraryVideoRecord>(db, id);
  }
  static bool deleteOne(platform::Database& db, const std::string& id) {
    return platform::record::deleteByKey<LibraryVideoRecord>(db, id);
  }

  /// The row of a video: width and height from its resolution, its language's raw text, its
  /// source identity as JSON (NULL when it cannot be encoded), importedAt in the time format.
  static LibraryVideoRecord make(const LibraryVideo& video, const Date& importedAt);

  /// The library's video: resolution only when width and height are both present; a language
  /// text naming no case and a source identity that does not decode read as absent. A row whose
  /// id is not a UUID gives no video (it could not be addressed or deleted by any id).
  std::optional<LibraryVideo> toLibraryVideo() const;

  bool operator==(const LibraryVideoRecord& other) const;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::LibraryVideoRecord> {
  std::size_t operator()(const kelvara::LibraryVideoRecord& r) const noexcept;
};
