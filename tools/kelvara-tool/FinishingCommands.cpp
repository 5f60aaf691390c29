// The end of an analysis from the command line, over what `kelvara-tool analyze` left: the
// enhancement pass and the caption build.

#include <string>

#include "PipelineKit/Analysis/FinishVideo.h"
#include "SharedModels/Identifiers.h"
#include "tools/kelvara-tool/CloudOptions.h"
#include "tools/kelvara-tool/CoreServices.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/FinishingOptions.h"
#include "tools/kelvara-tool/Output.h"

namespace kelvara::tool {
namespace {

using platform::Json;

// The handlers here share one sequence: container, services, library video, run id, then the work.
// `core` is declared before the services taken from it, so it is destroyed after them.
int enhanceCommand(const Invocation& in) {
  // The result is discarded; the call comes first so that, if it throws, no container has been
  // built yet.
  configuredBaseURL();
  const auto core = coreContainer(in);
  const auto services = core->finishingServices();
  // An id the library lacks ends the command here with ToolError, before a run id is chosen or the
  // pass begins.
  const LibraryVideo video = libraryVideo(in, services);
  // Without --run-id each invocation gets a fresh random id, so two runs share one only when the
  // same UUID is passed to both.
  const std::string runId = in.find<std::string>("--run-id").value_or(JobID::random().uuidString());
  Json out = enhanceVideo(video, services, runId).toJson();
  out["videoId"] = video.id.uuidString();
  out["document"] =
      platform::files::displayPath(services.artifactStore.url(ArtifactStore::FileName::pass5CloudEnhanced, video.id));
  printJson(out);
  return 0;
}

int captionsCommand(const Invocation& in) {
  configuredBaseURL();
  const auto core = coreContainer(in);
  const auto services = core->finishingServices();
  const LibraryVideo video = libraryVideo(in, services);
  const std::string runId = in.find<std::string>("--run-id").value_or(JobID::random().uuidString());
  Json clips = Json::array();
  // `clips` begins as an array, so a video that yields no captions prints an empty list.
  for (const auto& captions : buildVideoCaptions(video, services, runId)) clips.push_back(captionsJson(captions));
  printJson(Json{{"videoId", video.id.uuidString()}, {"clips", clips}});
  // The status is 0 whatever the entries hold; a caller has to look at each clip's failureReason.
  return 0;
}

KELVARA_TOOL_COMMAND({
    .name = "enhance",
    .summary = "Ask the cloud service for hooks, improved taglines and cold opens of an analysed video's clips",
    .parameters = {videoIdArgument(), runIdOption(), keychainServiceOption()},
    .output = R"({"videoId": ID, "document": PATH, "skipped": false, "cloudErrors": [TEXT, …], )"
              R"("enhancedCandidates": [{"clipId", "startSeconds", "endSeconds", "qualityScore", "integrityRisk", )"
              R"("defects", "improvedTaglines", "coldOpen"}, …]} (the records of "pass5_cloud_enhanced.json"))",
    .run = enhanceCommand,
});

KELVARA_TOOL_COMMAND({
    .name = "captions",
    .summary = "Build the caption file of every clip of an analysed video (good files are kept)",
    .parameters = {videoIdArgument(), runIdOption(), keychainServiceOption()},
    .output = R"({"videoId": ID, "clips": [{"clipId", "timing", "failureReason", "restoreRequestId", )"
              R"("cues": [{"startTime", "endTime", "text"}, …]}, …]})",
    .run = captionsCommand,
});

}  // namespace
}  // namespace kelvara::tool
