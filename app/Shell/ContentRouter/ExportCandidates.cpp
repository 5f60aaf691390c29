#include "app/Shell/ContentRouter/ExportCandidates.h"

#include <filesystem>
#include <system_error>

#include "Platform/Json/Json.h"
#include "SharedModels/Database/CandidateRecord.h"

namespace kelvara {
namespace {

constexpr const char* kExportQuery =
    "SELECT * FROM candidates\n"
    "WHERE video_id = ? AND render_path IS NOT NULL\n"
    "  AND (? = 0 OR id IN (SELECT value FROM json_each(?)))\n"
    "ORDER BY quality_score DESC, start_seconds ASC";

}  // namespace

std::vector<Candidate> loadExportCandidates(platform::DatabaseQueue& database, const VideoID& videoId,
                                            const std::vector<std::string>& clipIds) {
  platform::Json ids = platform::Json::array();
  for (const auto& text : clipIds) {
    if (const auto clip = ClipID::parse(text)) ids.push_back(clip->uuidString());
  }
  const std::int64_t limited = clipIds.empty() ? 0 : 1;
  const auto rows = database.read([&](platform::Database& db) {
    return CandidateRecord::fetchAll(db, kExportQuery,
                                     {platform::DatabaseValue(videoId.uuidString()), platform::DatabaseValue(limited),
                                      platform::DatabaseValue(ids.dump())});
  });
  std::vector<Candidate> out;
  for (const auto& row : rows) {
    std::error_code error;
    if (!row.renderPath || !std::filesystem::is_regular_file(*row.renderPath, error)) continue;
    if (auto candidate = row.toCandidate(videoId)) out.push_back(std::move(*candidate));
  }
  return out;
}

}  // namespace kelvara
