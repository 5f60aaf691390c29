/*
 * Takes one video file through import, a library row and the analysis passes, and turns what came
 * out into JSON. The import has to come first, because the library row it leads to supplies the
 * video id under which every artifact is stored. After that a single PassRunState carries the
 * inputs into the pass steps and their outputs back. The hooks given to runPasses copy artifact
 * paths and clips from that state into the result as passes finish.
 */
#include "PipelineKit/Analysis/AnalyzeVideo.h"

#include <set>
#include <stdexcept>

#include "PipelineKit/Orchestration/PassSteps.h"
#include "PipelineKit/Storage/LibraryStore.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "VideoEngine/VideoEngine.h"

namespace kelvara {

using platform::Json;

namespace {

// A template because Discover and Evaluate keep their candidates in different types that share
// these field names. A candidate whose id does not parse stays in the list, with an empty crop
// track path. The path is only worked out here; nothing checks that the file exists.
template <class C>
std::vector<AnalysisClip> clipsOf(const std::vector<C>& candidates, const ArtifactStore& store, const VideoID& videoId) {
  std::vector<AnalysisClip> out;
  for (const auto& c : candidates) {
    const auto id = ClipID::parse(c.clipId);
    out.push_back({c.clipId, c.startSeconds, c.endSeconds, c.qualityScore, c.rank,
                   id ? store.url(ArtifactStore::FileName::cropTrack(*id), videoId) : std::filesystem::path()});
  }
  return out;
}

}  // namespace

Json AnalysisResult::toJson() const {
  Json artifactMap = Json::object();
  for (const auto& [pass, path] : artifacts) artifactMap[std::string(toRaw(pass))] = platform::files::displayPath(path);
  Json out{{"videoId", videoId.uuidString()},
           {"artifactFolder", platform::files::displayPath(artifactFolder)},
           {"artifacts", artifactMap}};
  // The key is left out when no clip list was made, while a list that was made but is empty gives
  // an empty array. A reader can so tell a run that stopped before Discover from one that found no
  // clips.
  if (clips) {
    Json list = Json::array();
    for (const auto& c : *clips) {
      list.push_back(Json{{"clipId", c.clipId},
                          {"startSeconds", c.startSeconds},
                          {"endSeconds", c.endSeconds},
                          {"qualityScore", c.qualityScore},
                          {"rank", c.rank},
                          {"cropTrack", platform::files::displayPath(c.cropTrack)}});
    }
    out["clips"] = std::move(list);
  }
  return out;
}

LibraryVideo addVideoToLibrary(const std::filesystem::path& videoFile, ContentLanguage language,
                               const AnalysisServices& services) {
  // The library recognises a video by this path, so different spellings must come out the same:
  // from /v, both b.mp4 and a/../b.mp4 become /v/b.mp4. The step works on the text alone and does
  // not resolve symbolic links.
  const std::filesystem::path file = std::filesystem::absolute(videoFile).lexically_normal();
  const ImportedVideo imported = platform::translatingCancellation([&] { return services.videoEngine->importVideo(file); });
  return LibraryStore(services.database).addImportedVideo(file, imported, language);
}

AnalysisResult analyzeVideo(const AnalysisRequest& request, const AnalysisServices& services,
                            const AnalysisProgressHandler& progress) {
  // Checked before anything else, so a bad request leaves the library and the artifacts untouched.
  if (request.until != PassType::ingest && request.until != PassType::transcribe && request.until != PassType::discover &&
      request.until != PassType::evaluate) {
    throw std::invalid_argument("analysis ends at ingest, transcribe, discover or evaluate");
  }
  // The handler is optional, and calling an empty std::function would throw.
  auto report = [&](PassType pass, double fraction, const std::string& detail) {
    if (progress) progress(pass, fraction, detail);
  };
  // Compares the enum's numeric values, so PassType must keep its values rising in the order the
  // passes run.
  auto reaches = [&](PassType pass) { return static_cast<int>(request.until) >= static_cast<int>(pass); };
  const ArtifactStore& store = services.artifactStore;
  const ContentLanguage language = request.language.value_or(ContentLanguage::english);

  const std::filesystem::path file = std::filesystem::absolute(request.videoFile).lexically_normal();
  const ImportedVideo imported = platform::translatingCancellation([&] { return services.videoEngine->importVideo(file); });
  const LibraryVideo video = LibraryStore(services.database).addImportedVideo(file, imported, language);
  pipelineLog().info("Analysis of video %s up to %s", video.id.uuidString(), std::string(toRaw(request.until)));

  AnalysisResult result;
  result.videoId = video.id;
  result.artifactFolder = store.directory(video.id);

  PassRunState state;
  state.video = video;
  state.language = language;
  // Needed beside the language itself: a request that states English and one that states nothing
  // both carry English here, and only this flag tells them apart.
  state.languageConfirmed = request.language.has_value();
  state.config = request.config;
  state.artifactStore = store;
  state.videoEngine = services.videoEngine;
  state.mlEngine = services.mlEngine;
  state.memoryTier = services.memoryTier;
  state.transcribePass = services.transcribePass;
  // Only pass progress is forwarded; other kinds of event are dropped, and a missing detail
  // becomes an empty string.
  state.emit = [&](const PipelineProgress& event) {
    if (const auto* p = std::get_if<progress::PassProgress>(&event)) report(p->pass, p->fraction, p->detail.value_or(""));
  };
  // Runs ending at Ingest or Transcribe get no LLM service and no run id, which also leaves the
  // release below with nothing to do.
  if (reaches(PassType::discover)) {
    state.llm = services.mlEngine->llmService();
    state.enhancementId = JobID::random().uuidString();
  }
  // A destructor, so that the run is released on a normal return as well as when a pass throws or
  // is cancelled. It must be declared after the state, since it reads the state by reference and
  // is destroyed first.
  struct Release {
    const PassRunState& state;
    ~Release() {
      if (state.llm && state.llm->isConfigured()) state.llm->releaseJob(state.enhancementId);
    }
  } release{state};

  PassLoopHooks hooks;
  hooks.begin = [](PassType) { platform::checkCancellation(); };
  // A fresh analysis: results of an earlier run would otherwise sit beside this run's as if
  // they belonged to it (a later pass's file describing clips this run no longer has). The
  // partial transcript stays, so long audio resumes where it stopped.
  hooks.discard = [&](PassType pass) { discardCheckpointsFrom(pass, video.id, store); };
  hooks.after = [&](PassType pass) {
    result.artifacts.emplace_back(pass, store.url(passStep(pass).checkpoint, video.id));
    if (pass == PassType::discover) {
      // The set holds the ids of this run's clips. Ids that do not parse are not in it, so they
      // protect no crop track from pruning.
      std::set<ClipID> kept;
      for (const auto& c : state.discovered->candidates) {
        if (const auto id = ClipID::parse(c.clipId)) kept.insert(*id);
      }
      store.pruneCropTracks(kept, video.id);
      result.clips = clipsOf(state.discovered->candidates, store, video.id);
    }
    // Replaces the list set after Discover, so a run up to Evaluate returns the evaluated scores
    // and ranks.
    if (pass == PassType::evaluate) result.clips = clipsOf(state.evaluated->evaluatedCandidates, store, video.id);
  };
  // An exception from a pass leaves through here, so the caller gets either the whole result or
  // none.
  runPasses(state, PassType::ingest, request.until, hooks);
  return result;
}

}  // namespace kelvara
