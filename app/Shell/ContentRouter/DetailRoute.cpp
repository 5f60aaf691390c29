/*
 * Reduces a video's jobs to one and turns its status, together with the rest of the router's
 * state, into a page. mostRelevantJob ranks the jobs through jobPrecedence; routeFor and
 * isProcessing then work on the status alone. No state is kept here, so the order of the tests in
 * routeFor settles which flag wins when several are set.
 */
#include "app/Shell/ContentRouter/DetailRoute.h"

#include <algorithm>

namespace kelvara {

int jobPrecedence(JobStatus status) {
  switch (status) {
    case JobStatus::running: return 0;
    case JobStatus::pausing: return 1;
    case JobStatus::paused: return 2;
    case JobStatus::completed: return 3;
    case JobStatus::degraded: return 4;
    case JobStatus::failed: return 5;
    case JobStatus::pending: return 6;
  }
  return 6;
}

std::optional<PipelineJob> mostRelevantJob(const std::vector<PipelineJob>& jobs) {
  // min_element keeps the first of equal minima, so the input order breaks ties: failed, completed
  // A, completed B rank 5, 3, 3 and give A.
  const auto best = std::min_element(jobs.begin(), jobs.end(), [](const PipelineJob& a, const PipelineJob& b) {
    return jobPrecedence(a.status) < jobPrecedence(b.status);
  });
  if (best == jobs.end()) return std::nullopt;
  return *best;
}

bool isProcessing(const std::optional<VideoID>& processingVideoId, std::optional<JobStatus> latestJobStatus,
                  const VideoID& videoId) {
  // An empty processingVideoId equals no id. The status test below ignores videoId, so the caller
  // must pass the status of that same video's job.
  if (processingVideoId == videoId) return true;
  return latestJobStatus == JobStatus::running || latestJobStatus == JobStatus::pausing ||
         latestJobStatus == JobStatus::paused;
}

DetailRoute routeFor(const RoutingState& state) {
  // Must come first: the next line dereferences selectedVideoId.
  if (!state.selectedVideoId || !state.selectedVideoInList) return DetailRoute::importWithoutVideo;
  const VideoID& id = *state.selectedVideoId;
  if (state.isLoadingJob) return DetailRoute::loading;
  if (state.showExport) return DetailRoute::exportClips;
  if (isProcessing(state.processingVideoId, state.latestJobStatus, id)) return DetailRoute::processing;
  // Tested before the job status, or a completed job would always lead to the clip list. A request
  // naming another video falls through.
  if (state.reconfigure && state.reconfigure->videoId == id) {
    return state.reconfigure->mode == ProcessingStartMode::restyle ? DetailRoute::restyleOptions
                                                                   : DetailRoute::reanalysisOptions;
  }
  if (state.latestJobStatus == JobStatus::completed || state.latestJobStatus == JobStatus::degraded) {
    return DetailRoute::clipList;
  }
  // Left for a failed or pending job, or none.
  return DetailRoute::importOptions;
}

const char* pageName(DetailRoute route) {
  switch (route) {
    case DetailRoute::importWithoutVideo:
    case DetailRoute::importOptions: return "ImportDetailView";
    case DetailRoute::reanalysisOptions: return "ImportDetailView (re-analysis)";
    case DetailRoute::loading: return "Loading...";
    case DetailRoute::exportClips: return "ExportView";
    case DetailRoute::processing: return "ProcessingView";
    case DetailRoute::restyleOptions: return "RestyleOptionsPanel";
    case DetailRoute::clipList: return "CandidatesView";
  }
  return "ImportDetailView";
}

}  // namespace kelvara
