#pragma once
// Which page the detail pane shows for the selection, decided from the router's state alone.
// Pure functions, any thread.

#include <optional>
#include <vector>

#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/PipelineJob.h"
#include "app/Shell/ContentRouter/ReconfigureContext.h"

namespace kelvara {

enum class DetailRoute {
  importWithoutVideo,  ///< no selection, or the selection is not in the list
  loading,             ///< the selected video's job is being loaded
  exportClips,
  processing,
  restyleOptions,
  reanalysisOptions,   ///< the import page for a re-analysis
  clipList,
  importOptions,       ///< the plain import page
};

/// The state the decision reads.
struct RoutingState {
  std::optional<VideoID> selectedVideoId;
  bool selectedVideoInList = false;
  bool isLoadingJob = false;
  bool showExport = false;
  std::optional<VideoID> processingVideoId;
  std::optional<ReconfigureContext> reconfigure;
  std::optional<JobStatus> latestJobStatus;
};

/// Rank of a job status when a video's jobs compete to be shown: lower wins (running 0,
/// pausing 1, paused 2, completed 3, degraded 4, failed 5, pending 6).
int jobPrecedence(JobStatus status);

/// The job with the lowest rank; among equal ranks the first in the given order. None for none.
std::optional<PipelineJob> mostRelevantJob(const std::vector<PipelineJob>& jobs);

/// The processing screen is shown for `videoId` while the router's run names it, or while the
/// latest job is running, pausing or paused.
bool isProcessing(const std::optional<VideoID>& processingVideoId, std::optional<JobStatus> latestJobStatus,
                  const VideoID& videoId);

/// The routed page; the first rule that holds wins: loading, export, processing, restyle panel,
/// re-analysis page, clip list (completed or degraded job), plain import page.
DetailRoute routeFor(const RoutingState& state);

/// The page's type name ("ImportDetailView", "ProcessingView", …; "Loading..." for loading).
const char* pageName(DetailRoute route);

}  // namespace kelvara
