#pragma once
// What the commands over an analysed video share: its id argument, the run id option and the
// library lookup.

#include <string>

#include "PipelineKit/Analysis/FinishVideo.h"
#include "SharedModels/Identifiers.h"
#include "tools/kelvara-tool/Invocation.h"
#include "tools/kelvara-tool/Parameter.h"
#include "tools/kelvara-tool/ToolError.h"

namespace kelvara::tool {

inline Parameter videoIdArgument() {
  return argument("videoId", "the video's id, as `kelvara-tool analyze` printed it", uuid());
}

inline Parameter runIdOption() {
  return option("--run-id", uuid(), "UUID",
                "the analysis run the cloud requests belong to (their X-Enhancement-Id); a new one by default");
}

/// The library's video named by the "videoId" argument; ToolError when the library has none.
inline LibraryVideo libraryVideo(const Invocation& in, const FinishingServices& services) {
  const std::string text = in.get<std::string>("videoId");
  const auto video = findLibraryVideo(*VideoID::parse(text), *services.database);
  if (!video) throw ToolError("No video with the id " + text + " in the library (add it with `kelvara-tool analyze`).");
  return *video;
}

}  // namespace kelvara::tool
