#include "PipelineKit/Analysis/AnalyzeVideo.h"

#include <set>
#include <stdexcept>

#include "PipelineKit/Orchestration/PassSteps.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "VideoEngine/VideoEngine.h"

namespace kelvara {

using platform::Json;

namespace {

// The library's video for the file: its existing row (refreshed) or a new one.
LibraryVideo addToLibrary(const std::filesystem::path& file, const ImportedVideo& imported, ContentLanguage language,
                          platform::DatabaseQueue& database) {
  return database.write([&](platform::Database& db) {
    std::optional<LibraryVideo> existing;
    for (const auto& record : LibraryVideoRecord::fetchAll(db)) {
      if (record.filePath != file.string()) continue;
      existing = record.toLibraryVideo();
      if (existing) break;
    }
    LibraryVideo video = existing.value_or(LibraryVideo{});
    if (!existing) {
      video.id = imported.id;
      video.title = file.stem().string();
    }
    video.filePath = file.string();
    video.bookmarkData = imported.bookmarkData;
    video.durationSeconds = imported.metadata.duration;
    video.resolution = imported.metadata.resolution;
    video.contentLanguage = language;
    video.sourceIdentity = imported.sourceIdentity;
    const auto record = LibraryVideoRecord::make(video, Date::now());
    if (existing) {
      auto kept = record;
      kept.importedAt = LibraryVideoRecord::fetchOne(db, record.id)->importedAt;
      kept.update(db);
    } else {
      record.insert(db);
    }
    return video;
  });
}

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
  for (const auto& [pass, path] : artifacts) artifactMap[std::string(toRaw(pass))] = path.string();
  Json out{{"videoId", videoId.uuidString()}, {"artifactFolder", artifactFolder.string()}, {"artifacts", artifactMap}};
  if (clips) {
    Json list = Json::array();
    for (const auto& c : *clips) {
      list.push_back(Json{{"clipId", c.clipId},
                          {"startSeconds", c.startSeconds},
                          {"endSeconds", c.endSeconds},
                          {"qualityScore", c.qualityScore},
                          {"rank", c.rank},
                          {"cropTrack", c.cropTrack.string()}});
    }
    out["clips"] = std::move(list);
  }
  return out;
}

LibraryVideo addVideoToLibrary(const std::filesystem::path& videoFile, ContentLanguage language,
                               const AnalysisServices& services) {
  const std::filesystem::path file = std::filesystem::absolute(videoFile).lexically_normal();
  const ImportedVideo imported = platform::translatingCancellation([&] { return services.videoEngine->importVideo(file); });
  return addToLibrary(file, imported, language, *services.database);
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
  const LibraryVideo video = addToLibrary(file, imported, language, *services.database);
  pipelineLog().info("Analysis of video %s up to %s", video.id.uuidString(), std::string(toRaw(request.until)));

  AnalysisResult result;
  result.videoId = video.id;
  result.artifactFolder = store.directory(video.id);

  PassRunState state;
  state.video = video;
  state.language = language;
  state.languageConfirmed = request.language.has_value();
  state.config = request.config;
  state.artifactStore = store;
  state.videoEngine = services.videoEngine;
  state.mlEngine = services.mlEngine;
  state.memoryTier = services.memoryTier;
  state.transcribePass = services.transcribePass;
  state.emit = [&](const PipelineProgress& event) {
    if (const auto* p = std::get_if<progress::PassProgress>(&event)) report(p->pass, p->fraction, p->detail.value_or(""));
  };
  if (reaches(PassType::discover)) {
    state.llm = services.mlEngine->llmService();
    state.enhancementId = JobID::random().uuidString();
  }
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
      std::set<ClipID> kept;
      for (const auto& c : state.discovered->candidates) {
        if (const auto id = ClipID::parse(c.clipId)) kept.insert(*id);
      }
      store.pruneCropTracks(kept, video.id);
      result.clips = clipsOf(state.discovered->candidates, store, video.id);
    }
    if (pass == PassType::evaluate) result.clips = clipsOf(state.evaluated->evaluatedCandidates, store, video.id);
  };
  runPasses(state, PassType::ingest, request.until, hooks);
  return result;
}

}  // namespace kelvara
