#pragma once
// Row record of the table feedback (no foreign key: video and clip ids are free text). Plain
// value. Inserting takes the row id SQLite assigned into `id`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Database/DatabaseRecord.h"

namespace kelvara {

struct FeedbackRecord {
  std::optional<std::int64_t> id;  ///< absent until inserted; AUTOINCREMENT never reuses an id
  std::string videoId;
  std::string clipId;
  std::string action;
  std::optional<std::string> comment;
  std::string createdAt;           ///< "YYYY-MM-DDTHH:MM:SSZ"

  static constexpr std::string_view databaseTableName = "feedback";
  static constexpr std::array<std::string_view, 6> databaseColumns{"id", "video_id", "clip_id",
                                                                   "action", "comment", "created_at"};

  platform::StatementArguments databaseValues() const;
  static FeedbackRecord fromRow(const platform::Row& row);

  /// Inserts the row (an absent id lets SQLite choose one) and sets id to the row's id.
  void insert(platform::Database& db);
  /// platform::RecordNotFoundError when id is absent or names no row.
  void update(platform::Database& db) const;
  static std::vector<FeedbackRecord> fetchAll(platform::Database& db) {
    return platform::record::fetchAll<FeedbackRecord>(db);
  }
  static std::optional<FeedbackRecord> fetchOne(platform::Database& db, std::int64_t id) {
    return platform::record::fetchByKey<FeedbackRecord>(db, id);
  }
  static bool deleteOne(platform::Database& db, std::int64_t id) {
    return platform::record::deleteByKey<FeedbackRecord>(db, id);
  }

  bool operator==(const FeedbackRecord& other) const;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::FeedbackRecord> {
  std::size_t operator()(const kelvara::FeedbackRecord& r) const noexcept;
};
