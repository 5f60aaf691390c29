#pragma once
// Row record of the table pipeline_jobs: one field per column, mapped by name. Plain value; the
// job store builds it and converts it to a PipelineJob with its own checks. Texts compare by
// canonical equivalence, bytes by content.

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

struct PipelineJobRecord {
  std::string id;                                  ///< JobID text; primary key
  std::string videoId;                             ///< VideoID text
  std::string currentPass;                         ///< PassType raw text
  std::string status;                              ///< JobStatus raw text
  std::optional<std::string> completedClipIdsJson; ///< JSON array of ClipID texts
  std::optional<std::vector<std::uint8_t>> bookmarkData;
  std::optional<std::string> sourceIdentityJson;
  std::optional<std::string> errorMessage;
  std::string startedAt;                           ///< "YYYY-MM-DDTHH:MM:SSZ"
  std::string updatedAt;                           ///< "YYYY-MM-DDTHH:MM:SSZ"

  static constexpr std::string_view databaseTableName = "pipeline_jobs";
  static constexpr std::array<std::string_view, 10> databaseColumns{
      "id", "video_id", "current_pass", "status", "completed_clip_ids_json",
      "bookmark_data", "source_identity_json", "error_message", "started_at", "updated_at"};

  platform::StatementArguments databaseValues() const;
  /// Throws platform::RowDecodingError for a NULL, missing or ill-typed required column.
  static PipelineJobRecord fromRow(const platform::Row& row);

  void insert(platform::Database& db) const { platform::record::insert(db, *this); }
  /// Rewrites every column by id; platform::RecordNotFoundError when no row has the id.
  void update(platform::Database& db) const { platform::record::update(db, *this); }
  static std::vector<PipelineJobRecord> fetchAll(platform::Database& db) {
    return platform::record::fetchAll<PipelineJobRecord>(db);
  }
  static std::vector<PipelineJobRecord> fetchAll(platform::Database& db, std::string_view sql,
                                                 const platform::StatementArguments& arguments = {}) {
    return platform::record::fetchAll<PipelineJobRecord>(db, sql, arguments);
  }
  static std::optional<PipelineJobRecord> fetchOne(platform::Database& db, const std::string& id) {
    return platform::record::fetchByKey<PipelineJobRecord>(db, id);
  }
  static bool deleteOne(platform::Database& db, const std::string& id) {
    return platform::record::deleteByKey<PipelineJobRecord>(db, id);
  }

  bool operator==(const PipelineJobRecord& other) const;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::PipelineJobRecord> {
  std::size_t operator()(const kelvara::PipelineJobRecord& r) const noexcept;
};
