#pragma once
// Row record of the table candidates: one field per column, mapped by name (taglinesJson is the
// column hooks_json, defectsJson is defects, coldOpenJson is cold_open). The column
// rubric_scores is mapped by no field: inserts leave it NULL, updates leave it as it was. Plain
// value. Texts compare by canonical equivalence, floats numerically.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Database/DatabaseRecord.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

struct CandidateRecord {
  std::string id;                            ///< ClipID text; primary key
  std::string videoId;                       ///< VideoID text
  double startSeconds = 0;                   ///< seconds of source time
  double endSeconds = 0;
  std::optional<std::string> briefSummary;
  std::string stage;                         ///< CandidateStage raw text
  std::string source;                        ///< CandidateSource raw text
  std::optional<std::string> taglinesJson;   ///< JSON array of Tagline objects
  std::optional<std::int64_t> qualityScore;
  std::optional<std::int64_t> rank;
  std::optional<std::string> integrityRisk;  ///< IntegrityRisk raw text
  std::optional<std::string> defectsJson;    ///< JSON array of defect code texts
  std::optional<std::string> coldOpenJson;   ///< a ColdOpen JSON object
  std::optional<std::string> renderPath;
  std::optional<std::string> thumbnailPath;
  std::optional<std::string> framingIssue;   ///< FramingIssue raw text
  std::string createdAt;                     ///< "YYYY-MM-DDTHH:MM:SSZ"
  std::string updatedAt;

  static constexpr std::string_view databaseTableName = "candidates";
  static constexpr std::array<std::string_view, 18> databaseColumns{
      "id",        "video_id",      "start_seconds",  "end_seconds",   "brief_summary", "stage",
      "source",    "hooks_json",    "quality_score",  "rank",          "integrity_risk", "defects",
      "cold_open", "render_path",   "thumbnail_path", "framing_issue", "created_at",    "updated_at"};

  platform::StatementArguments databaseValues() const;
  /// Throws platform::RowDecodingError for a NULL, missing or ill-typed required column.
  static CandidateRecord fromRow(const platform::Row& row);

  void insert(platform::Database& db) const { platform::record::insert(db, *this); }
  /// Rewrites every mapped column by id; platform::RecordNotFoundError when no row has the id.
  void update(platform::Database& db) const { platform::record::update(db, *this); }
  static std::vector<CandidateRecord> fetchAll(platform::Database& db) {
    return platform::record::fetchAll<CandidateRecord>(db);
  }
  static std::vector<CandidateRecord> fetchAll(platform::Database& db, std::string_view sql,
                                               const platform::StatementArguments& arguments = {}) {
    return platform::record::fetchAll<CandidateRecord>(db, sql, arguments);
  }
  static std::optional<CandidateRecord> fetchOne(platform::Database& db, const std::string& id) {
    return platform::record::fetchByKey<CandidateRecord>(db, id);
  }
  static bool deleteOne(platform::Database& db, const std::string& id) {
    return platform::record::deleteByKey<CandidateRecord>(db, id);
  }

  /// The candidate of this row for the given video (the row's own videoId is not read); nothing
  /// when id is not a UUID. Never throws: JSON columns that do not decode and enumeration texts
  /// that name no case read as absent, except source (localBasic) and stage (discovered).
  std::optional<Candidate> toCandidate(const VideoID& videoId) const;

  bool operator==(const CandidateRecord& other) const;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::CandidateRecord> {
  std::size_t operator()(const kelvara::CandidateRecord& r) const noexcept;
};
