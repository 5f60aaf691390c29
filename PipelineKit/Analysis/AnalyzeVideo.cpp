#include "PipelineKit/Analysis/AnalyzeVideo.h"

#include <set>
#include <stdexcept>

#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/Passes/IngestPass.h"
#include "PipelineKit/Storage/LibraryStore.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "VideoEngine/VideoEngine.h"

namespace kelvara {

using platform::Json;

namespace {

constexpr const char* kDiscoverDefaultDetail = "Looking for the magic\u2026";
constexpr const char* kEvaluateDetail = "Picking the best\u2026";

double ingestFraction(IngestPass::IngestSubStep step) {
  switch (step) {
    case IngestPass::IngestSubStep::importingVideo: return 0.1;
    case IngestPass::IngestSubStep::extractingFullAudio: return 0.6;
    case IngestPass::IngestSubStep::writingArtifact: return 0.95;
  }
  return 0;
}

std::vector<AnalysisClip> clipsOf(const std::vector<DiscoverPass::DiscoveredCandidate>& candidates,
                                  const ArtifactStore& store, const VideoID& videoId) {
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
  const std::filesystem::path file = std::filesystem::absolute(videoFile).lexically_normal();
  const ImportedVideo imported = platform::translatingCancellation([&] { return services.videoEngine->importVideo(file); });
  return LibraryStore(services.database).addImportedVideo(file, imported, language);
}

AnalysisResult analyzeVideo(const AnalysisRequest& request, const AnalysisServices& services,
                            const AnalysisProgressHandler& progress) {
  if (request.until != PassType::ingest && request.until != PassType::transcribe && request.until != PassType::discover &&
      request.until != PassType::evaluate) {
    throw std::invalid_argument("analysis ends at ingest, transcribe, discover or evaluate");
  }
  auto report = [&](PassType pass, double fraction, const std::string& detail) {
    if (progress) progress(pass, fraction, detail);
  };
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
  // A fresh analysis: results of an earlier run would otherwise sit beside this run's as if
  // they belonged to it (a later pass's file describing clips this run no longer has). The
  // transcript checkpoint stays, so long audio resumes where it stopped.
  for (const char* name : {ArtifactStore::FileName::pass1Metadata, ArtifactStore::FileName::pass2Transcript,
                           ArtifactStore::FileName::pass3Candidates, ArtifactStore::FileName::pass4Evaluated,
                           ArtifactStore::FileName::pass5CloudEnhanced}) {
    store.remove(name, video.id);
  }

  IngestPass::run(video, *services.videoEngine, store, [&](IngestPass::IngestSubStep step) {
    report(PassType::ingest, ingestFraction(step), std::string(IngestPass::progressLabel(step)));
  });
  result.artifacts.emplace_back(PassType::ingest, store.url(ArtifactStore::FileName::pass1Metadata, video.id));
  if (!reaches(PassType::transcribe)) return result;

  const auto transcript = services.transcribePass.run(video.id, language, request.language.has_value(), *services.mlEngine,
                                                      store, [&](double f) { report(PassType::transcribe, f, ""); });
  result.artifacts.emplace_back(PassType::transcribe, store.url(ArtifactStore::FileName::pass2Transcript, video.id));
  if (!reaches(PassType::discover)) return result;

  const auto llm = services.mlEngine->llmService();
  const std::string runId = JobID::random().uuidString();
  struct Release {
    const std::shared_ptr<LLMServiceProviding>& service;
    const std::string& runId;
    ~Release() {
      if (service && service->isConfigured()) service->releaseJob(runId);
    }
  } release{llm, runId};
  const auto discovered =
      DiscoverPass::run(video, transcript, *services.mlEngine, store, services.memoryTier, request.config, llm, runId,
                        [&](double f, const std::optional<std::string>& m) {
                          report(PassType::discover, f, m.value_or(kDiscoverDefaultDetail));
                        });
  std::set<ClipID> kept;
  for (const auto& c : discovered.candidates) {
    if (const auto id = ClipID::parse(c.clipId)) kept.insert(*id);
  }
  store.pruneCropTracks(kept, video.id);
  result.artifacts.emplace_back(PassType::discover, store.url(ArtifactStore::FileName::pass3Candidates, video.id));
  result.clips = clipsOf(discovered.candidates, store, video.id);
  if (!reaches(PassType::evaluate)) return result;

  const auto evaluated = EvaluatePass::run(video, discovered, store, [&](double f) { report(PassType::evaluate, f, kEvaluateDetail); });
  result.artifacts.emplace_back(PassType::evaluate, store.url(ArtifactStore::FileName::pass4Evaluated, video.id));
  std::vector<AnalysisClip> clips;
  for (const auto& e : evaluated.evaluatedCandidates) {
    const auto id = ClipID::parse(e.clipId);
    clips.push_back({e.clipId, e.startSeconds, e.endSeconds, e.qualityScore, e.rank,
                     id ? store.url(ArtifactStore::FileName::cropTrack(*id), video.id) : std::filesystem::path()});
  }
  result.clips = std::move(clips);
  return result;
}

}  // namespace kelvara
