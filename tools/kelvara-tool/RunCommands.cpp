// The whole pipeline from the command line through the real orchestrator: a run of one video
// from import to its rendered clips, its resume from checkpoints, launch recovery and the job
// rows.
//
// Output: stdout keeps the tool's one JSON value (the run's summary); the run's progress events
// go to stderr, one compact JSON object per line ({"event": "passStarted", …}), as they happen.
//
// Hold points (tests of killed runs): with KELVARA_TOOL_HOLD_AT=<event>[:<pass or clip index>]
// (e.g. "passProgress:transcribe", "clipProcessing:1") the run stops inside the producing thread
// at the first such event, creates the file KELVARA_TOOL_HOLD_FILE and waits there until the
// process is killed.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "PipelineKit/Analysis/AnalyzeVideo.h"
#include "PipelineKit/Analysis/FinishVideo.h"
#include "PipelineKit/Orchestration/PipelineOrchestrator.h"
#include "PipelineKit/Passes/CloudEnhancePass.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/JobRunLock.h"
#include "PipelineKit/Storage/JobStore.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/PipelineJobRecord.h"
#include "tools/kelvara-tool/CloudOptions.h"
#include "tools/kelvara-tool/CoreServices.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/FinishingOptions.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/ToolError.h"
#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

using platform::Json;
namespace fs = std::filesystem;

// The options a run was started with, kept beside its artifacts so that a resume continues
// with them.
constexpr const char* kRunOptionsFile = "tool_run_options.json";

struct RunSettings {
  ContentLanguage language = ContentLanguage::english;
  bool languageConfirmed = false;
  double maxClipDuration = 90;
  std::int64_t clips = 10;
  /// The clips' look; only its caption style is the run's to choose (stored as "style").
  RenderOptions look = RenderOptions::forNewRun();

  Json toJson() const {
    return Json{{"language", std::string(toRaw(language))},
                {"languageConfirmed", languageConfirmed},
                {"maxClipDuration", maxClipDuration},
                {"clips", clips},
                {"style", std::string(toRaw(look.captionStyle))}};
  }
  // Strict, like every stored document: a missing key, a wrong type, a fraction or an integer
  // out of range, or an unknown language or style refuses the whole file.
  static RunSettings fromJson(const Json& j) {
    RunSettings s;
    s.language = platform::json::require<ContentLanguage>(j, "language");
    s.languageConfirmed = platform::json::require<bool>(j, "languageConfirmed");
    s.maxClipDuration = platform::json::require<double>(j, "maxClipDuration");
    s.clips = platform::json::require<std::int64_t>(j, "clips");
    s.look.captionStyle = platform::json::require<CaptionStylePreset>(j, "style");
    return s;
  }

  ProcessingOptions processing() const {
    try {
      return ProcessingOptions{language, languageConfirmed, PipelineConfig(maxClipDuration, clips)};
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
  }
};

// Applies the command line's options over `base`.
RunSettings withOptions(RunSettings base, const Invocation& in) {
  if (const auto l = in.find<ContentLanguage>("--language")) {
    base.language = *l;
    base.languageConfirmed = true;
  }
  if (const auto c = in.find<std::int64_t>("--clips")) base.clips = *c;
  if (const auto d = in.find<double>("--max-clip-duration")) base.maxClipDuration = *d;
  if (const auto s = in.find<CaptionStylePreset>("--style")) base.look.captionStyle = *s;
  return base;
}

std::string holdKey(const PipelineProgress& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, progress::PassStarted>) return "passStarted:" + std::string(toRaw(e.pass));
        if constexpr (std::is_same_v<E, progress::PassProgress>) return "passProgress:" + std::string(toRaw(e.pass));
        if constexpr (std::is_same_v<E, progress::PassCompleted>) return "passCompleted:" + std::string(toRaw(e.pass));
        if constexpr (std::is_same_v<E, progress::PassSkipped>) return "passSkipped:" + std::string(toRaw(e.pass));
        if constexpr (std::is_same_v<E, progress::ClipProcessing>) return "clipProcessing:" + std::to_string(e.clipIndex);
        if constexpr (std::is_same_v<E, progress::ClipRendered>) return "clipRendered:" + std::to_string(e.clipIndex);
        return "";
      },
      event);
}

Json eventJson(const PipelineProgress& event) {
  return std::visit(
      [](const auto& e) -> Json {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, progress::PassStarted>) {
          return {{"event", "passStarted"}, {"pass", std::string(toRaw(e.pass))}, {"description", e.description}};
        } else if constexpr (std::is_same_v<E, progress::PassProgress>) {
          Json j{{"event", "passProgress"}, {"pass", std::string(toRaw(e.pass))}, {"fraction", e.fraction}};
          j["detail"] = e.detail ? Json(*e.detail) : Json(nullptr);
          return j;
        } else if constexpr (std::is_same_v<E, progress::PassCompleted>) {
          return {{"event", "passCompleted"}, {"pass", std::string(toRaw(e.pass))}};
        } else if constexpr (std::is_same_v<E, progress::PassSkipped>) {
          return {{"event", "passSkipped"}, {"pass", std::string(toRaw(e.pass))}, {"reason", e.reason}};
        } else if constexpr (std::is_same_v<E, progress::CandidateFound>) {
          return {{"event", "candidateFound"}, {"count", e.count}};
        } else if constexpr (std::is_same_v<E, progress::CreditEstimate>) {
          return {{"event", "creditEstimate"}, {"credits", e.estCredits}};
        } else if constexpr (std::is_same_v<E, progress::ClipProcessing>) {
          return {{"event", "clipProcessing"}, {"clipIndex", e.clipIndex}, {"total", e.total}};
        } else if constexpr (std::is_same_v<E, progress::ClipRendered>) {
          return {{"event", "clipRendered"}, {"clipIndex", e.clipIndex}, {"total", e.total}, {"success", e.success}};
        } else if constexpr (std::is_same_v<E, progress::Completed>) {
          return {{"event", "completed"}, {"jobId", e.jobId.uuidString()}};
        } else if constexpr (std::is_same_v<E, progress::CompletedDegraded>) {
          return {{"event", "completedDegraded"}, {"jobId", e.jobId.uuidString()}, {"succeeded", e.succeeded}, {"failed", e.failed}};
        } else if constexpr (std::is_same_v<E, progress::Failed>) {
          return {{"event", "failed"}, {"error", e.description()}};
        } else if constexpr (std::is_same_v<E, progress::CloudError>) {
          return {{"event", "cloudError"}, {"message", e.message}};
        } else {
          return {{"event", "paused"}};
        }
      },
      event);
}

void printEventLine(const PipelineProgress& event) {
  std::string line;
  try {
    line = platform::json::write(eventJson(event), /*pretty=*/false);
  } catch (const std::exception&) {
    line = R"({"event":"unprintable"})";
  }
  printStderrLine(line);
}

// The test hook described at the top of the file.
PipelineOrchestrator::EventObserver holdObserver() {
  const char* at = std::getenv("KELVARA_TOOL_HOLD_AT");
  if (at == nullptr || *at == '\0') return nullptr;
  const std::string key = at;
  const char* file = std::getenv("KELVARA_TOOL_HOLD_FILE");
  const std::string marker = file != nullptr ? file : "";
  return [key, marker](const PipelineProgress& event) {
    if (holdKey(event) != key) return;
    if (!marker.empty()) std::ofstream(marker) << key << "\n";
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  };
}

// A view of the commands' one object graph.
struct Pipeline {
  std::unique_ptr<CoreContainer> core;
  AnalysisServices services;
  std::shared_ptr<JobStore> jobStore;
  std::shared_ptr<PipelineOrchestrator> orchestrator;
};

Pipeline pipeline(const Invocation& in) {
  auto core = coreContainer(in);
  Pipeline p{nullptr, core->analysisServices(), core->jobStore(), core->pipelineOrchestrator()};
  p.core = std::move(core);
  p.orchestrator->setEventObserver(holdObserver());
  return p;
}

// Ctrl-C or a termination request pauses the run (as the processing screen's pause does): the
// job is recorded paused and the run can be resumed. The signals are blocked before any thread
// starts, so only the watcher receives them.
class StopOnSignal {
 public:
  StopOnSignal() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  /// From now on a signal calls `stop` (on the watcher thread).
  void watch(std::function<void()> stop) {
    watcher_ = std::thread([this, stop = std::move(stop)] {
      int signal = 0;
      while (sigwait(&set_, &signal) == 0) {
        if (signal == SIGUSR2) return;  // the command is done
        printStderrLine("Stopping: the job will be paused.");
        stop();
      }
    });
  }
  /// Stops the watcher (before what `stop` uses goes away). Idempotent.
  void end() {
    if (watcher_.joinable()) {
      pthread_kill(watcher_.native_handle(), SIGUSR2);
      watcher_.join();
    }
  }
  ~StopOnSignal() { end(); }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  sigset_t set_{};
  sigset_t previous_{};
  std::thread watcher_;
};

struct FailedClip {
  ClipID clipId;
  std::string reason;
};

// What a run's stream showed: its terminal event and the clips whose render failed.
struct Followed {
  PipelineProgress ending = progress::Paused{};
  std::vector<FailedClip> failedClips;
  std::vector<std::string> cloudErrors;  // what the enhancement's failed cloud requests said
};

// Prints the events as they come.
Followed follow(const platform::AsyncStream<PipelineProgress>& stream) {
  Followed followed;
  while (auto event = stream.next()) {
    printEventLine(*event);
    if (const auto* r = std::get_if<progress::ClipRendered>(&*event); r && !r->success && r->clipId) {
      followed.failedClips.push_back({*r->clipId, r->error.value_or("")});
    }
    if (const auto* c = std::get_if<progress::CloudError>(&*event)) followed.cloudErrors.push_back(c->message);
    followed.ending = std::move(*event);
  }
  return followed;
}

Json clipList(const Pipeline& p, const VideoID& videoId, const std::optional<PipelineJob>& job) {
  std::map<std::string, CandidateRecord> rows;
  for (auto& r : p.services.database->read([](platform::Database& db) { return CandidateRecord::fetchAll(db); })) {
    if (r.videoId == videoId.uuidString()) rows.emplace(r.id, std::move(r));
  }
  Json clips = Json::array();
  if (!job) return clips;
  for (const auto& clipId : job->completedClipIds) {
    const auto found = rows.find(clipId.uuidString());
    const fs::path video = p.services.artifactStore.url(ArtifactStore::FileName::render(clipId), videoId);
    if (!fs::is_regular_file(video)) continue;
    Json clip{{"clipId", clipId.uuidString()}, {"videoPath", platform::files::displayPath(video)}};
    clip["start"] = found != rows.end() ? Json(found->second.startSeconds) : Json(nullptr);
    clip["end"] = found != rows.end() ? Json(found->second.endSeconds) : Json(nullptr);
    Json tagline = nullptr;
    if (found != rows.end() && found->second.taglinesJson) {
      const Json list = platform::json::parse(*found->second.taglinesJson);
      if (list.is_array() && !list.empty()) tagline = list[0].at("text");
    }
    clip["tagline"] = tagline;
    const fs::path still = p.services.artifactStore.url(ArtifactStore::FileName::vstill(clipId), videoId);
    clip["still"] = fs::is_regular_file(still) ? Json(platform::files::displayPath(still)) : Json(nullptr);
    clips.push_back(std::move(clip));
  }
  return clips;
}

// How the clips delivered compare with the `requested` count: null when the count was met,
// else the discovery's own counts (null when its file cannot be read) and why fewer came. The
// discovery's two reasons are the clip list's delivery notes.
Json shortfallOf(const Pipeline& p, const VideoID& videoId, std::int64_t requested, std::int64_t delivered,
                 const std::optional<PipelineJob>& job) {
  if (delivered >= requested) return nullptr;
  std::optional<DiscoverPass::Output> discovered;
  try {
    discovered = p.services.artifactStore.read<DiscoverPass::Output>(ArtifactStore::FileName::pass3Candidates, videoId);
  } catch (const std::exception&) {
  }
  const auto report = discovered ? discovered->shortfall : std::nullopt;
  Json reasons = Json::array();
  if (report && report->located < report->requested) {
    reasons.push_back(report->curateReturned < report->requested
                          ? "Found " + std::to_string(report->located) +
                                " strong moments that met the quality and boundary bar \u2014 you asked for up to " +
                                std::to_string(report->requested) + "."
                          : std::to_string(report->requested - report->located) +
                                " more were found but skipped because their exact wording couldn't be matched to the audio.");
  }
  // A job that reached the render pass and ended there rendered every clip it kept but these.
  const bool ended = job && (job->status == JobStatus::completed || job->status == JobStatus::degraded ||
                             job->status == JobStatus::failed);
  if (ended && job->currentPass == PassType::render) {
    const auto kept = discovered ? std::min(static_cast<std::int64_t>(discovered->candidates.size()), requested) : delivered;
    if (kept > delivered) {
      reasons.push_back(std::to_string(kept - delivered) + (kept - delivered == 1 ? " clip" : " clips") + " failed to render.");
    }
  } else if (!job || (job->status != JobStatus::completed && job->status != JobStatus::degraded)) {
    reasons.push_back("The run ended before all its clips were made (" +
                      (job ? std::string(toRaw(job->status)) : std::string("no job")) + ").");
  }
  Json shortfall{{"delivered", delivered}, {"reasons", reasons}};
  shortfall["curateReturned"] = report ? Json(report->curateReturned) : Json(nullptr);
  shortfall["located"] = report ? Json(report->located) : Json(nullptr);
  return shortfall;
}

std::set<JobID> jobIdsOf(JobStore& store, const VideoID& videoId) {
  std::set<JobID> ids;
  for (const auto& j : store.jobs(videoId)) ids.insert(j.id);
  return ids;
}

// Prints the summary of the run's job (`jobId`, else the video's job not among `before`), which
// aimed at `requested` clips, and gives the exit status of the run's ending.
int finish(Pipeline& p, const LibraryVideo& video, std::int64_t requested, const Followed& followed,
           std::optional<JobID> jobId, const std::set<JobID>& before) {
  const PipelineProgress& ending = followed.ending;
  p.orchestrator->waitForIdle();
  if (!jobId) {
    for (const auto& id : jobIdsOf(*p.jobStore, video.id)) {
      if (!before.contains(id)) jobId = id;
    }
  }
  const auto* failed = std::get_if<progress::Failed>(&ending);
  // Refused before the run began (busy, an unfinished job): nothing to summarise.
  if (failed && !jobId) {
    std::string hint;
    try {
      std::rethrow_exception(failed->error);
    } catch (const PipelineError& e) {
      if (e.kind() == PipelineError::Kind::jobAlreadyExists) {
        hint = " Continue it with `kelvara-tool resume " + video.id.uuidString() + "` (after `kelvara-tool recover` if "
               "the process that ran it was killed).";
      }
    } catch (const std::exception&) {
    }
    throw ToolError(failed->description() + hint);
  }
  const std::optional<PipelineJob> job = jobId ? p.jobStore->fetchJob(*jobId) : std::nullopt;
  Json summary{{"videoId", video.id.uuidString()},
               {"artifactFolder", platform::files::displayPath(p.services.artifactStore.directory(video.id))},
               {"clips", clipList(p, video.id, job)}};
  summary["jobId"] = job ? Json(job->id.uuidString()) : Json(nullptr);
  summary["status"] = job ? Json(std::string(toRaw(job->status))) : Json(nullptr);
  summary["error"] = failed ? Json(failed->description()) : Json(nullptr);
  summary["requested"] = requested;
  summary["shortfall"] = shortfallOf(p, video.id, requested, static_cast<std::int64_t>(summary.at("clips").size()), job);
  Json failedClips = Json::array();
  for (const auto& f : followed.failedClips) failedClips.push_back(Json{{"clipId", f.clipId.uuidString()}, {"reason", f.reason}});
  summary["failedClips"] = failedClips;
  // A cloud error while the clips were enhanced leaves them without taglines and cold opens;
  // the run still ends completed (as the application shows it, with its cloud error banner),
  // but the tool says which clips went without.
  Json unenhanced = Json::array();
  if (!followed.cloudErrors.empty()) {
    try {
      const auto enhanced = p.services.artifactStore.read<CloudEnhancePass::Output>(
          ArtifactStore::FileName::pass5CloudEnhanced, video.id);
      for (const auto& c : enhanced.enhancedCandidates) {
        if (c.improvedTaglines.empty() && !c.coldOpen) unenhanced.push_back(c.clipId);
      }
    } catch (const std::exception&) {
    }
  }
  summary["cloudErrors"] = followed.cloudErrors;
  summary["unenhancedClips"] = unenhanced;
  printJson(summary);
  if (!followed.cloudErrors.empty() && !unenhanced.empty()) {
    std::fprintf(stderr, "The cloud service failed while adding taglines and cold opens (%s); %zu %s without them.\n",
                 followed.cloudErrors.front().c_str(), unenhanced.size(), unenhanced.size() == 1 ? "clip is" : "clips are");
    std::fprintf(stderr, "Ask for them again with `kelvara-tool resume %s`.\n", video.id.uuidString().c_str());
  }
  if (std::holds_alternative<progress::Completed>(ending)) return unenhanced.empty() ? 0 : 1;
  if (const auto* d = std::get_if<progress::CompletedDegraded>(&ending)) {
    std::fprintf(stderr, "%lld of %lld clips failed to render\n", static_cast<long long>(d->failed),
                 static_cast<long long>(d->succeeded + d->failed));
    for (const auto& f : followed.failedClips) {
      std::fprintf(stderr, "Clip %s: %s\n", f.clipId.uuidString().c_str(), f.reason.c_str());
    }
    std::fprintf(stderr, "Render the failed clips again with `kelvara-tool resume %s`.\n", video.id.uuidString().c_str());
    return 1;
  }
  if (failed) {
    reportFailure("job " + jobId->uuidString(), failed->error);
    return 1;
  }
  std::fprintf(stderr, "The run was paused; continue it with `kelvara-tool resume %s`.\n", video.id.uuidString().c_str());
  return 3;
}

// The options stored with the video's run; none when the run stored none. A file that cannot
// be read or decoded refuses the resume, as any damaged checkpoint would.
std::optional<RunSettings> storedSettings(const ArtifactStore& store, const VideoID& videoId) {
  const fs::path file = store.directory(videoId) / kRunOptionsFile;
  std::error_code missing;
  if (!fs::exists(fs::symlink_status(file, missing))) return std::nullopt;
  try {
    return RunSettings::fromJson(platform::json::parse(platform::files::readFile(file, 64 * 1024)));
  } catch (const std::exception& e) {
    throw ToolError("The run's stored options (" + std::string(kRunOptionsFile) + ") cannot be used: " + e.what());
  }
}

void storeSettings(const ArtifactStore& store, const VideoID& videoId, const RunSettings& settings) {
  const fs::path folder = store.directory(videoId);
  platform::files::createPrivateDirectories(folder);
  platform::files::writeFileAtomically(folder / kRunOptionsFile, platform::json::write(settings.toJson(), true));
}

int runCommand(const Invocation& in) {
  const RunSettings settings = withOptions(RunSettings{}, in);
  const ProcessingOptions processing = settings.processing();
  // Signals are blocked before the keyring is asked (its client starts threads of its own).
  StopOnSignal stop;
  // Discover talks to the cloud: refuse before anything is imported.
  requireSignedIn(in, configuredBaseURL());
  Pipeline p = pipeline(in);
  const LibraryVideo video = addVideoToLibrary(in.get<std::string>("video"), settings.language, p.services);
  storeSettings(p.services.artifactStore, video.id, settings);
  const auto before = jobIdsOf(*p.jobStore, video.id);
  const struct EndWatch {
    StopOnSignal& stop;
    ~EndWatch() { stop.end(); }
  } endWatch{stop};  // before `p` goes away
  stop.watch([&p, id = video.id] { p.orchestrator->cancel(id); });
  const Followed followed = follow(p.orchestrator->process(video, processing, settings.look, nullptr));
  stop.end();
  return finish(p, video, settings.clips, followed, std::nullopt, before);
}

// The video's latest job when it completed with clips that the enhancement's checkpoint holds
// without taglines and cold open; none otherwise.
std::optional<PipelineJob> jobAwaitingEnhancement(const Pipeline& p, const VideoID& videoId) {
  auto rows = p.services.database->read([&](platform::Database& db) {
    return PipelineJobRecord::fetchAll(db, "SELECT * FROM pipeline_jobs WHERE video_id = ? ORDER BY started_at, updated_at",
                                       {platform::DatabaseValue(videoId.uuidString())});
  });
  if (rows.empty() || rows.back().status != toRaw(JobStatus::completed)) return std::nullopt;
  const ArtifactStore& store = p.services.artifactStore;
  if (store.schemaVersion(ArtifactStore::FileName::pass5CloudEnhanced, videoId) !=
      CloudEnhancePass::Output::currentSchemaVersion) {
    return std::nullopt;
  }
  const auto enhanced = store.read<CloudEnhancePass::Output>(ArtifactStore::FileName::pass5CloudEnhanced, videoId);
  if (CloudEnhancePass::unenhancedClips(enhanced).empty()) return std::nullopt;
  return JobStore::makeJob(rows.back());
}

int resumeCommand(const Invocation& in) {
  StopOnSignal stop;
  Pipeline p = pipeline(in);
  const std::string text = in.get<std::string>("videoId");
  const auto video = findLibraryVideo(*VideoID::parse(text), *p.services.database);
  if (!video) throw ToolError("No video with the id " + text + " in the library (start it with `kelvara-tool run`).");
  // A run of another process still holds the video: a second run beside it would render and
  // record the same clips twice.
  if (JobRunLock::isHeld(p.services.artifactStore, video->id)) {
    throw ToolError("The video " + text + " is being processed by another Kelvara process; let that run finish (or "
                    "stop it), then resume.");
  }
  // The paused job (a video has at most one unfinished job), else a failed or degraded one (its
  // rendered clips are kept; only the others are rendered again, from the checkpoints).
  std::optional<PipelineJob> job;
  auto endedShort = [](const PipelineJob& j) { return j.status == JobStatus::failed || j.status == JobStatus::degraded; };
  for (const auto& j : p.jobStore->jobs(video->id)) {
    if (j.status == JobStatus::paused || j.status == JobStatus::pending) job = j;
    if (endedShort(j) && (!job || endedShort(*job))) job = j;
    if (j.status == JobStatus::running || j.status == JobStatus::pausing) {
      throw ToolError("The job " + j.id.uuidString() + " of this video is recorded as running; if no run is going on, "
                      "`kelvara-tool recover` makes it resumable.");
    }
  }
  // Else the latest completed job, when a cloud error left clips of it without taglines and cold
  // opens: the resume asks for those again and renders them again, from the checkpoints.
  if (!job) job = jobAwaitingEnhancement(p, video->id);
  if (!job) {
    throw ToolError("The video " + text + " has no paused, failed or degraded job to resume, and no clip of it is "
                    "waiting for its taglines.");
  }
  RunSettings base = storedSettings(p.services.artifactStore, video->id).value_or(RunSettings{video->contentLanguage.value_or(ContentLanguage::english), false});
  const RunSettings settings = withOptions(base, in);
  const ProcessingOptions processing = settings.processing();
  requireSignedIn(in, configuredBaseURL());
  storeSettings(p.services.artifactStore, video->id, settings);
  const struct EndWatch {
    StopOnSignal& stop;
    ~EndWatch() { stop.end(); }
  } endWatch{stop};  // before `p` goes away
  stop.watch([&p, id = video->id] { p.orchestrator->cancel(id); });
  const Followed followed = follow(p.orchestrator->resumeRetryingEnhancement(*job, *video, processing, settings.look));
  stop.end();
  return finish(p, *video, settings.clips, followed, job->id, {});
}

Json jobJson(const PipelineJobRecord& r) {
  Json j{{"id", r.id}, {"videoId", r.videoId}, {"currentPass", r.currentPass}, {"status", r.status},
         {"startedAt", r.startedAt}, {"updatedAt", r.updatedAt}};
  Json clips = Json::array();
  if (r.completedClipIdsJson) {
    try {
      clips = platform::json::parse(*r.completedClipIdsJson);
    } catch (const std::exception&) {
      clips = nullptr;
    }
  }
  j["completedClipIds"] = clips;
  j["errorMessage"] = r.errorMessage ? Json(*r.errorMessage) : Json(nullptr);
  return j;
}

int recoverCommand(const Invocation& in) {
  const auto core = coreContainer(in);
  Json list = Json::array();
  const ArtifactStore artifactStore = core->analysisServices().artifactStore;
  for (const auto& job : CoreContainer::recoverInterruptedJobs(*core->jobStore(), artifactStore)) {
    list.push_back(job.id.uuidString());
  }
  printJson(Json{{"recovered", list}});
  return 0;
}

int jobsCommand(const Invocation& in) {
  const auto core = coreContainer(in);
  const auto services = core->analysisServices();
  const auto filter = in.find<std::string>("--video");
  auto rows = services.database->read([](platform::Database& db) { return PipelineJobRecord::fetchAll(db); });
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.startedAt < b.startedAt; });
  Json list = Json::array();
  for (const auto& r : rows) {
    if (filter && VideoID::parse(r.videoId) != VideoID::parse(*filter)) continue;
    list.push_back(jobJson(r));
  }
  printJson(Json{{"jobs", list}});
  return 0;
}

std::vector<Parameter> runOptions(bool withDefaults) {
  return {option("--clips", integer(1), "N", withDefaults ? "how many clips to aim for (default 10)"
                                                          : "how many clips to aim for (default: the run's)"),
          option("--language", choice<ContentLanguage>(), "LANGUAGE",
                 "the spoken language, taken as confirmed; without it the run is in English and the language probe checks that"),
          option("--max-clip-duration",
                 secondsBetween(PipelineConfig::minClipDuration, PipelineConfig::maxClipDurationLimit), "SECONDS",
                 withDefaults ? "the longest clip (default 90)" : "the longest clip (default: the run's)"),
          option("--style", choice<CaptionStylePreset>(), "STYLE",
                 withDefaults ? "caption style (default boldWord)" : "caption style (default: the run's)"),
          keychainServiceOption()};
}

std::vector<Parameter> withArgument(Parameter first, std::vector<Parameter> rest) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

constexpr const char* kRunOutput =
    R"({"videoId": ID, "jobId": ID, "status": STATUS, "artifactFolder": PATH, "error": TEXT or null, )"
    R"("clips": [{"clipId", "videoPath", "start", "end", "tagline", "still"}, …], "requested": N, )"
    R"("shortfall": null when N clips came, else {"delivered", "curateReturned", "located", "reasons": [TEXT, …]}, )"
    R"("failedClips": [{"clipId", "reason"}, …] (the clips whose render failed in this run), )"
    R"("cloudErrors": [TEXT, …] (the enhancement's failed cloud requests), "unenhancedClips": [ID, …] (the clips )"
    R"(left without taglines and cold opens by those errors)}. )"
    R"(Progress goes to stderr as it happens, one JSON object per line: {"event": "passStarted", "pass", )"
    R"("description"}, {"event": "passProgress", "pass", "fraction", "detail"}, {"event": "passCompleted" | )"
    R"("passSkipped", "pass"[, "reason"]}, {"event": "candidateFound", "count"}, {"event": "creditEstimate", )"
    R"("credits"}, {"event": "cloudError", "message"}, {"event": "clipProcessing" | "clipRendered", "clipIndex", )"
    R"("total"[, "success"]}, then exactly one of {"event": "completed" | "completedDegraded" | "failed" | )"
    R"("paused", …}. Status 0 completed, 1 failed, some clips failed or some clips went unenhanced, )"
    R"(3 paused (Ctrl-C pauses the run; )"
    R"(`kelvara-tool resume` continues it).)";

KELVARA_TOOL_COMMAND({
    .name = "run",
    .summary = "Turn a video into rendered vertical clips: add it to the library and run all six passes (the cloud "
               "service is needed)",
    .parameters = withArgument(argument("video", "the video file"), runOptions(true)),
    .output = kRunOutput,
    .run = runCommand,
});

KELVARA_TOOL_COMMAND({
    .name = "resume",
    .summary = "Continue a video's paused, failed or degraded job from its checkpoints, with the options of its run unless "
               "given again; finished passes and rendered clips are not repeated. Clips a cloud error left without "
               "taglines and cold opens (of such a job, or of the latest completed one) are enhanced again and "
               "rendered again",
    .parameters = withArgument(videoIdArgument(), runOptions(false)),
    .output = kRunOutput,
    .run = resumeCommand,
});

KELVARA_TOOL_COMMAND({
    .name = "recover",
    .summary = "What the application does at launch: jobs left running or pausing by a process that ended become "
               "paused, so they can be resumed (jobs a live process is running are left as they are)",
    .parameters = {keychainServiceOption()},
    .output = R"({"recovered": [JOB ID, …]})",
    .run = recoverCommand,
});

KELVARA_TOOL_COMMAND({
    .name = "jobs",
    .summary = "The library's pipeline jobs, oldest first",
    .parameters = {option("--video", uuid(), "ID", "only this video's jobs"), keychainServiceOption()},
    .output = R"({"jobs": [{"id", "videoId", "status", "currentPass", "completedClipIds", "errorMessage", )"
              R"("startedAt", "updatedAt"}, …]})",
    .run = jobsCommand,
});

}  // namespace
}  // namespace kelvara::tool
