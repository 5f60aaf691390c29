// The analysis passes from the command line: one video from import to its evaluated clips.

#include <cstdio>
#include <string>

#include "PipelineKit/Analysis/AnalyzeVideo.h"
#include "PipelineKit/PipelineConfig.h"
#include "tools/kelvara-tool/CloudOptions.h"
#include "tools/kelvara-tool/CoreServices.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

// The four passes an analysis can stop after (the enhancement and render passes are not part of it).
ValueType analysisPass() {
  // An empty std::any means the word is refused: Command::parse turns it into a usage error that
  // quotes the form text. "--until render" is a real PassType, yet it is refused here the same way
  // as a misspelt word.
  return {"one of ingest, transcribe, discover or evaluate", [](const std::string& t) -> std::any {
            const auto pass = fromRaw<PassType>(t);
            if (!pass || *pass == PassType::cloudEnhance || *pass == PassType::render) return {};
            return *pass;
          }};
}

int analyzeCommand(const Invocation& in) {
  AnalysisRequest request;
  request.videoFile = in.get<std::string>("video");
  request.until = in.get<PassType>("--until");
  // find leaves the language empty when the option is absent; the options read with get have
  // defaults, which Command::parse has filled in by now.
  request.language = in.find<ContentLanguage>("--language");
  try {
    request.config = PipelineConfig(in.get<double>("--max-clip-duration"), in.get<std::int64_t>("--clips"));
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  // Discover talks to the cloud: refuse before anything is imported when no service is set or
  // nobody is signed in.
  if (request.until == PassType::discover || request.until == PassType::evaluate) requireSignedIn(in, configuredBaseURL());
  AnalysisProgressHandler progress;
  if (in.has("--progress")) {
    progress = [](PassType pass, double fraction, const std::string& detail) {
      // The raw name is copied into a std::string because %s needs a terminated string; the
      // temporary lives until fprintf returns. Two decimals are printed, so a fraction of 0.4249
      // shows as 0.42.
      std::fprintf(stderr, "progress %s %.2f %s\n", std::string(toRaw(pass)).c_str(), fraction, detail.c_str());
    };
  }
  // The container stays in a named local so that it outlives the analyzeVideo call using the
  // services taken from it.
  const auto core = coreContainer(in);
  const auto services = core->analysisServices();
  printJson(analyzeVideo(request, services, progress).toJson());
  return 0;
}

// Defaults are written as text and go through the same parser as typed values. The "90" must
// therefore lie between minClipDuration and maxClipDurationLimit, or a run without
// --max-clip-duration ends in a logic_error.
KELVARA_TOOL_COMMAND({
    .name = "analyze",
    .summary = "Add a video to the library and run the analysis passes on it (Discover needs the cloud service)",
    .parameters = {argument("video", "the video file"),
                   option("--until", analysisPass(), "PASS", "the last pass to run").byDefault("evaluate"),
                   option("--language", choice<ContentLanguage>(), "LANGUAGE",
                          "the spoken language, taken as confirmed; without it the run is in English and the "
                          "language probe checks that"),
                   option("--clips", integer(1), "N", "how many clips to aim for").byDefault("10"),
                   option("--max-clip-duration",
                          secondsBetween(PipelineConfig::minClipDuration, PipelineConfig::maxClipDurationLimit),
                          "SECONDS", "the longest clip").byDefault("90"),
                   flag("--progress", "report each pass's progress on stderr as \"progress PASS 0.42 DETAIL\" lines"),
                   keychainServiceOption()},
    .output = R"({"videoId": ID, "artifactFolder": PATH, "artifacts": {PASS: PATH, …}, "clips": [{"clipId", )"
              R"("startSeconds", "endSeconds", "qualityScore", "rank", "cropTrack"}, …]} ("clips" after discover))",
    .run = analyzeCommand,
});

}  // namespace
}  // namespace kelvara::tool
