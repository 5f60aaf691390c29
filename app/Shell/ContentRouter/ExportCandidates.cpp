/*
 * Turns the clip id texts into a filter for the job store, then drops the returned rows that have
 * no render file on disk, keeping the store's order.
 */
#include "app/Shell/ContentRouter/ExportCandidates.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace kelvara {

std::vector<Candidate> loadExportCandidates(JobStore& jobStore, const VideoID& videoId,
                                            const std::vector<std::string>& clipIds) {
  // Unset means no filter; set but empty is a filter that matches nothing.
  std::optional<std::vector<ClipID>> only;
  if (!clipIds.empty()) {
    only.emplace();
    for (const auto& text : clipIds) {
      if (const auto clip = ClipID::parse(text)) only->push_back(*clip);
    }
  }
  std::vector<Candidate> out;
  for (auto& candidate : jobStore.renderedCandidates(videoId, only)) {
    // With an error code a failed check skips the row instead of throwing.
    std::error_code error;
    if (!candidate.renderPath || !std::filesystem::is_regular_file(*candidate.renderPath, error)) continue;
    out.push_back(std::move(candidate));
  }
  return out;
}

}  // namespace kelvara
